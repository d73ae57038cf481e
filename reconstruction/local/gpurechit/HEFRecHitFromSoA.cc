// "HEFRecHitFromSoA": the front hadronic host calibrated block as calibrated hits.

#include "reconstruction/local/gpurechit/VexelRecHitFromSoA.h"

class HEFRecHitFromSoA : public vexelgpu::VexelRecHitFromSoABase {
public:
  explicit HEFRecHitFromSoA(const edm::ParameterSet& ps) : VexelRecHitFromSoABase(ps, "HEFRecHitSoATok") {}
};

EDM_REGISTER_MODULE(HEFRecHitFromSoA);
