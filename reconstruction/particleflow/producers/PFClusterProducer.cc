// "PFClusterProducer": particle-flow hits to clusters through a chain of plug-ins, in this order:
// hit cleaners (on the mask), seed cleaners (on a copy of it), the seed finder, the initial
// clustering step, the optional cluster builder, the optional position calculator and the
// optional energy corrector. An optional step is off when its parameter set is empty.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "reconstruction/particleflow/base/InitialClusteringStepBase.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/PFClusterEnergyCorrectorBase.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"
#include "reconstruction/particleflow/base/SeedFinderBase.h"

// As a stream module it has one instance per stream, each with its own plug-ins, so plug-ins can
// keep per-event counters in members without locks.
class PFClusterProducer : public edm::stream::EDProducer<> {
public:
  explicit PFClusterProducer(const edm::ParameterSet& conf);
  void beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup& setup) override;
  void produce(edm::Event& event, const edm::EventSetup& setup) override;

private:
  void makeCleaners(const std::vector<edm::ParameterSet>& psets, edm::ConsumesCollector& cc,
                    std::vector<std::unique_ptr<RecHitTopologicalCleanerBase>>& out);
  static std::string algoName(const edm::ParameterSet& p) { return p.getParameter<std::string>("algoName"); }

  edm::EDGetTokenT<reco::PFRecHitCollection> rechitsToken_;
  // Decides both the declaration in the constructor and the put in produce. The two must agree,
  // since the framework accepts only declared products.
  bool prodInitClusters_;
  std::vector<std::unique_ptr<RecHitTopologicalCleanerBase>> cleaners_;
  std::vector<std::unique_ptr<RecHitTopologicalCleanerBase>> seedCleaners_;
  std::unique_ptr<SeedFinderBase> seedFinder_;
  std::unique_ptr<InitialClusteringStepBase> initialClustering_;
  // This pointer and the two below stay null when their step is off, so each use is guarded. The
  // seed finder and the initial clustering step are required and used without a check.
  std::unique_ptr<PFClusterBuilderBase> pfClusterBuilder_;
  std::unique_ptr<PFCPositionCalculatorBase> positionReCalc_;
  std::unique_ptr<PFClusterEnergyCorrectorBase> energyCorrector_;
};

PFClusterProducer::PFClusterProducer(const edm::ParameterSet& conf)
    : prodInitClusters_(conf.getUntrackedParameter<bool>("prodInitialClusters", false)) {
  rechitsToken_ = consumes<reco::PFRecHitCollection>(conf.getParameter<edm::InputTag>("recHitsSource"));
  // Handed to the plug-ins so that they can declare what they read while the module is being
  // constructed, which is when the framework takes such declarations.
  edm::ConsumesCollector cc = consumesCollector();
  makeCleaners(conf.getParameter<std::vector<edm::ParameterSet>>("recHitCleaners"), cc, cleaners_);
  // The seed cleaner list may be missing altogether. The hit cleaner list has to be present,
  // though it may be empty.
  if (conf.exists("seedCleaners"))
    makeCleaners(conf.getParameter<std::vector<edm::ParameterSet>>("seedCleaners"), cc, seedCleaners_);
  const auto sfConf = conf.getParameter<edm::ParameterSet>("seedFinder");
  seedFinder_ = SeedFinderFactory::get()->create(algoName(sfConf), sfConf);
  const auto initConf = conf.getParameter<edm::ParameterSet>("initialClusteringStep");
  initialClustering_ = InitialClusteringStepFactory::get()->create(algoName(initConf), initConf, cc);
  // An optional step is switched off with an empty set, not by leaving the parameter out, because
  // the set is read before it is tested.
  const auto pfcConf = conf.getParameter<edm::ParameterSet>("pfClusterBuilder");
  if (!pfcConf.empty())
    pfClusterBuilder_ = PFClusterBuilderFactory::get()->create(algoName(pfcConf), pfcConf, cc);
  const auto posConf = conf.getParameter<edm::ParameterSet>("positionReCalc");
  if (!posConf.empty())
    positionReCalc_ = PFCPositionCalculatorFactory::get()->create(algoName(posConf), posConf, cc);
  const auto corrConf = conf.getParameter<edm::ParameterSet>("energyCorrector");
  if (!corrConf.empty())
    energyCorrector_ = PFClusterEnergyCorrectorFactory::get()->create(algoName(corrConf), corrConf);
  if (prodInitClusters_)
    produces<std::vector<reco::PFCluster>>("initialClusters");
  produces<std::vector<reco::PFCluster>>();
}

void PFClusterProducer::makeCleaners(const std::vector<edm::ParameterSet>& psets, edm::ConsumesCollector& cc,
                                     std::vector<std::unique_ptr<RecHitTopologicalCleanerBase>>& out) {
  // Configuration order becomes execution order, and it matters because each cleaner sees the mask
  // left by the ones before it.
  for (const auto& p : psets)
    out.push_back(RecHitTopologicalCleanerFactory::get()->create(algoName(p), p, cc));
}

// Conditions reach the plug-ins here and not in produce, which ignores its setup argument. The
// seed finder and the energy corrector take no update.
void PFClusterProducer::beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup& setup) {
  initialClustering_->update(setup);
  if (pfClusterBuilder_)
    pfClusterBuilder_->update(setup);
  if (positionReCalc_)
    positionReCalc_->update(setup);
  for (const auto& c : cleaners_)
    c->update(setup);
  for (const auto& c : seedCleaners_)
    c->update(setup);
}

void PFClusterProducer::produce(edm::Event& event, const edm::EventSetup&) {
  // Resets come before any other work, so counters kept by the clustering step and the builder
  // start afresh for each event.
  initialClustering_->reset();
  if (pfClusterBuilder_)
    pfClusterBuilder_->reset();
  edm::Handle<reco::PFRecHitCollection> rechits;
  event.getByToken(rechitsToken_, rechits);
  initialClustering_->updateEvent(event);

  // One flag per hit, at the same index as in the collection; true means usable. With four hits, a
  // cleaner that rejects hit 0 leaves 0111, and the next cleaner starts from that.
  std::vector<bool> mask(rechits->size(), true);
  for (const auto& cleaner : cleaners_)
    cleaner->clean(rechits, mask);
  // Working on a copy keeps the two kinds of rejection apart: a hit refused by a seed cleaner
  // cannot start a cluster, but mask still offers it to the clustering step.
  std::vector<bool> seedmask = mask;
  for (const auto& cleaner : seedCleaners_)
    cleaner->clean(rechits, seedmask);

  std::vector<bool> seedable(rechits->size(), false);
  seedFinder_->findSeeds(rechits, seedmask, seedable);

  auto initialClusters = std::make_unique<std::vector<reco::PFCluster>>();
  // Takes mask and not seedmask. Passing the seed mask would also drop hits that are only barred
  // from seeding.
  initialClustering_->buildClusters(rechits, mask, seedable, *initialClusters);

  auto pfClusters = std::make_unique<std::vector<reco::PFCluster>>();
  // Without a builder the clusters are copied rather than moved, because initialClusters may still
  // be put into the event below.
  if (pfClusterBuilder_)
    pfClusterBuilder_->buildClusters(*initialClusters, seedable, *pfClusters);
  else
    pfClusters->insert(pfClusters->end(), initialClusters->begin(), initialClusters->end());

  // This step and the corrector change pfClusters in place, so the corrector sees recalculated
  // positions and the initial clusters keep their original values.
  if (positionReCalc_)
    positionReCalc_->calculateAndSetPositions(*pfClusters);
  if (energyCorrector_)
    energyCorrector_->correctClusterEnergies(*pfClusters);

  if (prodInitClusters_)
    event.put(std::move(initialClusters), "initialClusters");
  event.put(std::move(pfClusters));
}

EDM_REGISTER_MODULE(PFClusterProducer);
