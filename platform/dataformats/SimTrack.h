#ifndef PLATFORM_DATAFORMATS_SIMTRACK_H
#define PLATFORM_DATAFORMATS_SIMTRACK_H

// A simulated track: its id, particle type (PDG id), four-momentum at creation (GeV), charge, the
// index of its start vertex in the event's vertex list (-1: none), the index of the generator
// particle it comes from (-1: made in the simulation) and the origin of its event. The fast
// simulation also records where the track meets the calorimeter front face.

#include <cstdint>
#include <vector>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/math/LorentzVector.h"
#include "platform/math/Point3D.h"

class SimTrack {
public:
  SimTrack() = default;
  SimTrack(int particleType, const math::XYZTLorentzVectorD& momentum, int vertexIndex, int genParticleIndex,
           float charge = 0.f)
      : momentum_(momentum),
        charge_(charge),
        particleType_(particleType),
        ivert_(vertexIndex),
        igenpart_(genParticleIndex) {}

  int type() const { return particleType_; }
  const math::XYZTLorentzVectorD& momentum() const { return momentum_; }
  float charge() const { return charge_; }
  unsigned int trackId() const { return trackId_; }
  int vertIndex() const { return ivert_; }
  bool noVertex() const { return ivert_ == -1; }
  int genpartIndex() const { return igenpart_; }
  bool noGenpart() const { return igenpart_ == -1; }
  EncodedEventId eventId() const { return theEventId_; }

  // Position (cm) and momentum where the track reaches the calorimeter front face, when known.
  bool crossedBoundary() const { return crossedBoundary_; }
  const math::XYZPointD& getPositionAtBoundary() const { return positionAtBoundary_; }
  const math::XYZTLorentzVectorD& getMomentumAtBoundary() const { return momentumAtBoundary_; }

  void setTrackId(unsigned int id) { trackId_ = id; }
  void setVertexIndex(int v) { ivert_ = v; }
  void setEventId(EncodedEventId e) { theEventId_ = e; }
  void setCrossedBoundaryPosMom(int id, const math::XYZPointD& position, const math::XYZTLorentzVectorD& momentum) {
    crossedBoundary_ = true;
    idAtBoundary_ = id;
    positionAtBoundary_ = position;
    momentumAtBoundary_ = momentum;
  }
  int getIDAtBoundary() const { return idAtBoundary_; }

private:
  math::XYZTLorentzVectorD momentum_;
  float charge_ = 0.f;
  int particleType_ = 0;
  unsigned int trackId_ = 0;
  int ivert_ = -1;
  int igenpart_ = -1;
  EncodedEventId theEventId_;
  bool crossedBoundary_ = false;
  int idAtBoundary_ = -1;
  math::XYZPointD positionAtBoundary_;
  math::XYZTLorentzVectorD momentumAtBoundary_;
};

using SimTrackContainer = std::vector<SimTrack>;

#endif
