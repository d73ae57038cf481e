#ifndef PLATFORM_DATAFORMATS_PASSIVEHIT_H
#define PLATFORM_DATAFORMATS_PASSIVEHIT_H

// Energy recorded in one passive (non-sensitive) volume copy during a simulated event: the volume
// name, the copy id, the energy deposited in the volume itself and in it with its daughters (GeV),
// the time of the first deposit (ns), and optionally the track and position of that deposit.

#include <cstdint>
#include <string>
#include <vector>

class PassiveHit {
public:
  PassiveHit() = default;
  PassiveHit(std::string vname, unsigned int id, float e = 0, float etot = 0, float t = 0, int it = 0, int ip = 0,
             float x = 0, float y = 0, float z = 0)
      : vname_(std::move(vname)), id_(id), energy_(e), etotal_(etot), time_(t), it_(it), ip_(ip), x_(x), y_(y), z_(z) {}

  const std::string& vname() const { return vname_; }
  unsigned int id() const { return id_; }
  float energy() const { return energy_; }
  float energyTotal() const { return etotal_; }
  float time() const { return time_; }
  int trackId() const { return it_; }
  int pdgId() const { return ip_; }
  float x() const { return x_; }
  float y() const { return y_; }
  float z() const { return z_; }

  void setEnergy(float e) { energy_ = e; }
  void addEnergy(float e) { energy_ += e; }

  bool operator<(const PassiveHit& o) const { return vname_ < o.vname_ || (vname_ == o.vname_ && id_ < o.id_); }

private:
  std::string vname_;
  unsigned int id_ = 0;
  float energy_ = 0, etotal_ = 0, time_ = 0;
  int it_ = 0, ip_ = 0;
  float x_ = 0, y_ = 0, z_ = 0;
};

using PassiveHits = std::vector<PassiveHit>;

#endif
