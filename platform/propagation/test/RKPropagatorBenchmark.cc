// Propagations per second of charged particles through the 3.8 T solenoid to a plane at
// z = 320 cm, by transverse momentum (the step count grows as the helix tightens).

#include <benchmark/benchmark.h>

#include "platform/propagation/MagneticField.h"
#include "platform/propagation/RKPropagatorInS.h"

namespace {
  void BM_PropagateToPlane(benchmark::State& state) {
    const SolenoidMagneticField field(3.8f, 300.f, 650.f);
    const defaultRKPropagator::TrivialFieldProvider provider(&field);
    const defaultRKPropagator::RKMagVolume volume(GlobalPoint(0, 0, 0), Eigen::Matrix3d::Identity(), &provider);
    const RKPropagatorInS rk(volume);
    const auto plane = Plane::build(GlobalPoint(0, 0, 320), Eigen::Matrix3d::Identity());
    const float pt = float(state.range(0)) / 10.f;
    const FreeTrajectoryState start(
        GlobalTrajectoryParameters(GlobalPoint(0, 0, 0), GlobalVector(pt, 0, 4 * pt), 1, &field),
        CurvilinearTrajectoryError());
    for (auto _ : state)
      benchmark::DoNotOptimize(rk.propagateWithPath(start, *plane));
    state.SetItemsProcessed(state.iterations());
  }
  BENCHMARK(BM_PropagateToPlane)->Arg(5)->Arg(20)->Arg(100);
}  // namespace
