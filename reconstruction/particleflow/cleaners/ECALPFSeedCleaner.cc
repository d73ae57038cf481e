// Removes from the mask the electromagnetic crystal hits whose energy lies below the seeding
// threshold of their crystal (EcalPFSeedingThresholdsRcd). As a seed cleaner of the cluster
// producer it keeps such hits from seeding while they may still join a cluster. Hits of other
// detectors have threshold 0; a crystal the thresholds do not list is left as it is.

#include <vector>

#include "platform/dataformats/EBDetId.h"
#include "platform/dataformats/EcalCondObjectContainer.h"
#include "platform/framework/Records.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"

class ECALPFSeedCleaner : public RecHitTopologicalCleanerBase {
public:
  ECALPFSeedCleaner(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : RecHitTopologicalCleanerBase(conf, cc),
        thresholdToken_(cc.esConsumes<EcalPFSeedingThresholds, EcalPFSeedingThresholdsRcd>()) {}

  void update(const edm::EventSetup& setup) override {
    thresholds_ = setup.getRecordChecked<EcalPFSeedingThresholdsRcd>().getHandle(thresholdToken_);
  }

  void clean(const edm::Handle<reco::PFRecHitCollection>& handle, std::vector<bool>& mask) override {
    const auto& hits = *handle;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (!mask[i])
        continue;
      const DetId id(hits[i].detId());
      if (id.det() != DetId::Ecal || (id.subdetId() != EcalBarrel && id.subdetId() != EcalEndcap)) {
        if (0.f > hits[i].energy())
          mask[i] = false;
        continue;
      }
      const EcalPFSeedingThresholds& t = *thresholds_;  // a failed fetch throws here
      const auto it = t.find(id.rawId());
      if (it != t.end() && it->second > hits[i].energy())
        mask[i] = false;
    }
  }

private:
  edm::ESGetToken<EcalPFSeedingThresholds, EcalPFSeedingThresholdsRcd> thresholdToken_;
  edm::ESHandle<EcalPFSeedingThresholds> thresholds_;
};

EDM_REGISTER_PLUGIN(RecHitTopologicalCleanerFactory, ECALPFSeedCleaner, "ECALPFSeedCleaner");
