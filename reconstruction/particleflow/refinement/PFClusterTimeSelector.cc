// "PFClusterTimeSelector": splits a cluster collection into in-time clusters (empty instance)
// and out-of-time clusters ("OOT"). The first cut whose energy and depth windows and detector
// region hold a cluster decides by its time window (bounds excluded); a cluster no cut applies to
// goes nowhere.

#include <memory>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"

// Splits clusters by time into two collections, with limits that depend on energy, depth and
// region. The constructor loads the cuts in configuration order, and they stay unchanged
// afterwards. For each cluster, produce asks firstCut for the deciding cut and then lets inTime_
// pick the output. Since the search stops at the first match, a broad cut placed early hides the
// later ones.
class PFClusterTimeSelector : public edm::stream::EDProducer<> {
public:
  // Filled by position in the constructor, so the order of the five doubles must match there; a
  // swap would still compile.
  struct CutInfo {
    double depth;
    double minE;
    double maxE;
    double minTime;
    double maxTime;
    bool endcap;
  };

  explicit PFClusterTimeSelector(const edm::ParameterSet& conf)
      : clustersTok_(consumes<std::vector<reco::PFCluster>>(conf.getParameter<edm::InputTag>("src"))) {
    for (const auto& c : conf.getParameter<std::vector<edm::ParameterSet>>("cuts"))
      cutInfo_.push_back({c.getParameter<double>("depth"), c.getParameter<double>("minEnergy"),
                          c.getParameter<double>("maxEnergy"), c.getParameter<double>("minTime"),
                          c.getParameter<double>("maxTime"), c.getParameter<bool>("endcap")});
    produces<std::vector<reco::PFCluster>>();
    produces<std::vector<reco::PFCluster>>("OOT");
  }

  void beginRun(const edm::Run&, const edm::EventSetup&) override {}

  void produce(edm::Event& event, const edm::EventSetup&) override {
    const auto& clusters = event.get(clustersTok_);
    auto inTime = std::make_unique<std::vector<reco::PFCluster>>();
    auto outOfTime = std::make_unique<std::vector<reco::PFCluster>>();
    for (const auto& c : clusters)
      if (const CutInfo* cut = firstCut(c))
        (inTime_(c, *cut) ? inTime : outOfTime)->push_back(c);
    // Both collections are put for every event, even when empty.
    event.put(std::move(inTime));
    event.put(std::move(outOfTime), "OOT");
  }

private:
  static bool inTime_(const reco::PFCluster& c, const CutInfo& cut) {
    const double t = c.time();
    // A NaN time fails both comparisons and counts as out of time.
    return cut.minTime < t && t < cut.maxTime;
  }

  // The returned pointer refers to an element of cutInfo_, which stays valid because the vector
  // grows only in the constructor.
  const CutInfo* firstCut(const reco::PFCluster& c) const {
    const double e = c.energy(), d = c.depth();
    const PFLayer::Layer l = c.layer();
    for (const auto& cut : cutInfo_) {
      // Energy limits are inclusive, and depth may differ from the nominal value by ten percent: a
      // cut at depth 2 takes 1.8 to 2.2. A cut at depth 0 takes exactly 0, and one at a negative
      // depth matches nothing.
      if (e < cut.minE || e > cut.maxE || d < 0.9 * cut.depth || d > 1.1 * cut.depth)
        continue;
      // The region is tested by ruling out the layers of the opposite region, so a layer that is
      // none of these five passes for either value of endcap.
      const bool region = cut.endcap
                              ? (l != PFLayer::ECAL_BARREL && l != PFLayer::HCAL_BARREL1 && l != PFLayer::HCAL_BARREL2)
                              : (l != PFLayer::ECAL_ENDCAP && l != PFLayer::HCAL_ENDCAP);
      if (region)
        return &cut;
    }
    return nullptr;
  }

  edm::EDGetTokenT<std::vector<reco::PFCluster>> clustersTok_;
  std::vector<CutInfo> cutInfo_;
};

EDM_REGISTER_MODULE(PFClusterTimeSelector);
