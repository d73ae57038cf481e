#ifndef PLATFORM_DATAFORMATS_PSIMHIT_H
#define PLATFORM_DATAFORMATS_PSIMHIT_H

// A simulated tracking hit: entry and exit points in the local frame of the detector unit (cm),
// the momentum at entry (GeV), the time of flight (ns), the energy loss (GeV), the particle type
// (PDG id), the detector unit, the track and the origin of its event.

#include <cstdint>
#include <vector>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/dataformats/Point3DBase.h"
#include "platform/dataformats/Vector3DBase.h"

using Local3DPoint = Point3DBase<float, LocalTag>;
using Local3DVector = Vector3DBase<float, LocalTag>;

class PSimHit {
public:
  PSimHit() = default;
  PSimHit(const Local3DPoint& entry, const Local3DPoint& exit, float pabs, float tof, float eloss, int particleType,
          std::uint32_t detId, std::uint32_t trackId, float theta, float phi, unsigned short processType = 0)
      : entryPoint_(entry),
        exitPoint_(exit),
        pabs_(pabs),
        tof_(tof),
        eloss_(eloss),
        thetaAtEntry_(theta),
        phiAtEntry_(phi),
        particleType_(particleType),
        detId_(detId),
        trackId_(trackId),
        processType_(processType) {}

  const Local3DPoint& entryPoint() const { return entryPoint_; }
  const Local3DPoint& exitPoint() const { return exitPoint_; }
  Local3DPoint localPosition() const {
    return Local3DPoint(0.5f * (entryPoint_.x() + exitPoint_.x()), 0.5f * (entryPoint_.y() + exitPoint_.y()),
                        0.5f * (entryPoint_.z() + exitPoint_.z()));
  }
  float pabs() const { return pabs_; }
  float timeOfFlight() const { return tof_; }
  float tof() const { return tof_; }
  float energyLoss() const { return eloss_; }
  float thetaAtEntry() const { return thetaAtEntry_; }
  float phiAtEntry() const { return phiAtEntry_; }
  int particleType() const { return particleType_; }
  std::uint32_t detUnitId() const { return detId_; }
  unsigned int trackId() const { return trackId_; }
  unsigned short processType() const { return processType_; }
  EncodedEventId eventId() const { return theEventId_; }

  void setTof(float tof) { tof_ = tof; }
  void setEventId(EncodedEventId e) { theEventId_ = e; }

private:
  Local3DPoint entryPoint_;
  Local3DPoint exitPoint_;
  float pabs_ = 0.f;
  float tof_ = 0.f;
  float eloss_ = 0.f;
  float thetaAtEntry_ = 0.f;
  float phiAtEntry_ = 0.f;
  int particleType_ = 0;
  std::uint32_t detId_ = 0;
  std::uint32_t trackId_ = 0;
  unsigned short processType_ = 0;
  EncodedEventId theEventId_;
};

using PSimHitContainer = std::vector<PSimHit>;

#endif
