// Removes from the mask the hits that carry any of the configured flags
// ("RecHitFlagsToBeExcluded", names of EcalRecHit::Flags). An unknown name is refused at
// construction, as is a flag number outside the 32-bit flags word.

#include <string>
#include <vector>

#include "platform/dataformats/EcalRecHit.h"
#include "platform/dataformats/StringToEnumValue.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/cleaners/FlagNumbers.h"

class FlagsCleanerECAL : public RecHitTopologicalCleanerBase {
public:
  FlagsCleanerECAL(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : RecHitTopologicalCleanerBase(conf, cc),
        v_chstatus_excl_(pfclustering::checkedFlagNumbers(StringToEnumValue<EcalRecHit::Flags>(
            conf.getParameter<std::vector<std::string>>("RecHitFlagsToBeExcluded")))) {}

  bool checkFlags(const reco::PFRecHit& hit) const {
    for (int f : v_chstatus_excl_)
      if (hit.flags() & (1u << f))
        return true;
    return false;
  }

  void clean(const edm::Handle<reco::PFRecHitCollection>& handle, std::vector<bool>& mask) override {
    const auto& hits = *handle;
    for (std::size_t i = 0; i < hits.size(); ++i)
      if (mask[i] && checkFlags(hits[i]))
        mask[i] = false;
  }

private:
  std::vector<int> v_chstatus_excl_;
};

EDM_REGISTER_PLUGIN(RecHitTopologicalCleanerFactory, FlagsCleanerECAL, "FlagsCleanerECAL");
