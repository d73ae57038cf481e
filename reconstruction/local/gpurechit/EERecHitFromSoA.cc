// "EERecHitFromSoA": an EE host calibrated block (made outside this system) as calibrated hits.

#include "reconstruction/local/gpurechit/VexelRecHitFromSoA.h"

class EERecHitFromSoA : public vexelgpu::VexelRecHitFromSoABase {
public:
  explicit EERecHitFromSoA(const edm::ParameterSet& ps) : VexelRecHitFromSoABase(ps, "EERecHitSoATok") {}
};

EDM_REGISTER_MODULE(EERecHitFromSoA);
