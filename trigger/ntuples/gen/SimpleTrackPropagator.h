#ifndef TRIGGER_NTUPLES_GEN_SIMPLETRACKPROPAGATOR_H
#define TRIGGER_NTUPLES_GEN_SIMPLETRACKPROPAGATOR_H

// Carries a particle (momentum, start position in cm, charge) through the magnetic field to a
// plane of fixed |z| and reports where it crosses it. Two target planes, at +|z| (for pz > 0)
// and -|z| (for pz <= 0 and a not-a-number pz), so one object serves both endcaps.
//
//   Vexel_helpers::SimpleTrackPropagator propagator(&field);
//   propagator.setPropagationTargetZ(layerZ);
//   Vexel_helpers::Coordinates at;
//   if (propagator.propagate(momentum, position, charge, at)) ...
//
// The charge is truncated toward zero (|q| < 1 propagates as neutral). A plane that is not
// reached, and a call before the first setPropagationTargetZ, give false with all coordinates 0.

#include "platform/math/LorentzVector.h"
#include "platform/propagation/MagneticField.h"
#include "platform/propagation/Plane.h"
#include "platform/propagation/RKMagVolume.h"
#include "platform/propagation/RKPropagatorInS.h"
#include "platform/propagation/TrajectoryState.h"

namespace Vexel_helpers {

  struct Coordinates {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    float eta = 0.f;  // asinh(z / sqrt(x^2 + y^2))
    float phi = 0.f;  // atan2(y, x) in (-pi, pi]
  };

  class SimpleTrackPropagator {
  public:
    using LorentzVector = math::XYZTLorentzVectorD;

    // The field is borrowed and must outlive the propagator; it must not be null.
    explicit SimpleTrackPropagator(const MagneticField* field);
    // The propagator refers to its own field provider and volume: not copyable.
    SimpleTrackPropagator(const SimpleTrackPropagator&) = delete;
    SimpleTrackPropagator& operator=(const SimpleTrackPropagator&) = delete;

    // New planes at (0, 0, |z|) and (0, 0, -|z|); the sign of z is ignored.
    void setPropagationTargetZ(const float& z);

    bool propagate(double px, double py, double pz, double x, double y, double z, float charge,
                   Coordinates& output) const;
    bool propagate(const LorentzVector& momentum, const LorentzVector& position, float charge,
                   Coordinates& output) const {
      return propagate(momentum.px(), momentum.py(), momentum.pz(), position.Px(), position.Py(), position.Pz(), charge,
                       output);
    }

    const Plane::PlanePointer& forwardPlane() const { return targetPlaneForward_; }
    const Plane::PlanePointer& backwardPlane() const { return targetPlaneBackward_; }

  private:
    Plane::PlanePointer targetPlaneForward_;
    Plane::PlanePointer targetPlaneBackward_;
    const MagneticField* bField_;
    CurvilinearTrajectoryError errorFTS_;
    defaultRKPropagator::TrivialFieldProvider paramField_;
    defaultRKPropagator::RKMagVolume magVolume_;
    RKPropagatorInS propagator_;
  };

}  // namespace Vexel_helpers

#endif
