#ifndef PLATFORM_DATAFORMATS_SIMVERTEX_H
#define PLATFORM_DATAFORMATS_SIMVERTEX_H

// A simulated vertex: position (cm) and time (ns), the id of the parent track (-1: a primary
// vertex), its own id, the process that made it and the origin of its event.

#include <cstdint>
#include <vector>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/math/LorentzVector.h"

class SimVertex {
public:
  SimVertex() = default;
  SimVertex(const math::XYZVectorD& position, float time, int parentIndex = -1, unsigned int vertexId = 0)
      : position_(position.X(), position.Y(), position.Z(), time), itrack_(parentIndex), vtxId_(vertexId) {}

  // x, y, z in cm and t in ns.
  const math::XYZTLorentzVectorD& position() const { return position_; }
  int parentIndex() const { return itrack_; }
  bool noParent() const { return itrack_ == -1; }
  unsigned int vertexId() const { return vtxId_; }
  unsigned int processType() const { return procType_; }
  EncodedEventId eventId() const { return theEventId_; }

  // Times are kept in single precision.
  void setTof(float time) {
    position_ = math::XYZTLorentzVectorD(position_.Px(), position_.Py(), position_.Pz(), time);
  }
  void setEventId(EncodedEventId e) { theEventId_ = e; }
  void setVertexId(unsigned int id) { vtxId_ = id; }
  void setProcessType(unsigned int p) { procType_ = p; }

private:
  math::XYZTLorentzVectorD position_;
  int itrack_ = -1;
  unsigned int vtxId_ = 0;
  unsigned int procType_ = 0;
  EncodedEventId theEventId_;
};

using SimVertexContainer = std::vector<SimVertex>;

#endif
