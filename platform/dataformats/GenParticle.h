/*
 * Holds one particle as plain values fixed at construction; the accessors read from two small
 * arrays, and a default-constructed particle is all zeros.
 */
#ifndef PLATFORM_DATAFORMATS_GENPARTICLE_H
#define PLATFORM_DATAFORMATS_GENPARTICLE_H

// A generator-level particle: identity, status, charge, four-momentum (GeV) and production
// vertex (cm).

namespace reco {

  class GenParticle {
  public:
    GenParticle() = default;
    // Leaving out the vertex places the particle at the origin.
    GenParticle(int pdgId, int status, int charge, double px, double py, double pz, double energy, double vx = 0,
                double vy = 0, double vz = 0)
        : pdgId_(pdgId), status_(status), charge_(charge), p4_{px, py, pz, energy}, vertex_{vx, vy, vz} {}

    int pdgId() const { return pdgId_; }
    int status() const { return status_; }
    int charge() const { return charge_; }
    double px() const { return p4_[0]; }
    double py() const { return p4_[1]; }
    double pz() const { return p4_[2]; }
    double energy() const { return p4_[3]; }
    double vx() const { return vertex_[0]; }
    double vy() const { return vertex_[1]; }
    double vz() const { return vertex_[2]; }

    // Compares every field exactly, with no tolerance on the doubles, so a particle holding a NaN
    // is unequal even to itself.
    bool operator==(const GenParticle&) const = default;

  private:
    int pdgId_ = 0;
    int status_ = 0;
    int charge_ = 0;
    // Index order is px, py, pz, energy; the accessors depend on it.
    double p4_[4] = {0, 0, 0, 0};
    double vertex_[3] = {0, 0, 0};
  };

}  // namespace reco

#endif
