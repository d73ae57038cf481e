// "PFMultiDepthClusterProducer": re-clusters a cluster collection with a cluster builder (for
// example the multi-depth builder, which merges clusters found at different depths) and an
// optional energy corrector. The builder is required; it is given an empty seedable mask.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/PFClusterEnergyCorrectorBase.h"

// Each stream owns an instance, so the builder can keep per-call working data in its members. Each
// luminosity block updates the builder, and each event then passes through builder, optional
// corrector and put, in that order.
class PFMultiDepthClusterProducer : public edm::stream::EDProducer<> {
public:
  explicit PFMultiDepthClusterProducer(const edm::ParameterSet& conf)
      : clustersToken_(consumes<std::vector<reco::PFCluster>>(conf.getParameter<edm::InputTag>("clustersSource"))) {
    const auto builderConf = conf.getParameter<edm::ParameterSet>("pfClusterBuilder");
    edm::ConsumesCollector cc = consumesCollector();
    // Checked before algoName is read, so that an empty set is refused with a message naming the
    // parameter. update and produce rely on this and use the builder without a null check.
    if (builderConf.empty())
      throw vyr::Exception("BadConfiguration") << "PFMultiDepthClusterProducer needs a \"pfClusterBuilder\"";
    pfClusterBuilder_ = PFClusterBuilderFactory::get()->create(builderConf.getParameter<std::string>("algoName"),
                                                               builderConf, cc);
    // An empty set is accepted here and leaves the corrector null, which switches the correction
    // off.
    const auto corrConf = conf.getParameter<edm::ParameterSet>("energyCorrector");
    if (!corrConf.empty())
      energyCorrector_ = PFClusterEnergyCorrectorFactory::get()->create(corrConf.getParameter<std::string>("algoName"),
                                                                        corrConf);
    produces<std::vector<reco::PFCluster>>();
  }

  void beginLuminosityBlock(const edm::LuminosityBlock&, const edm::EventSetup& setup) override {
    // produce ignores its event setup, so whatever the builder needs from it has to be fetched
    // here.
    pfClusterBuilder_->update(setup);
  }

  void produce(edm::Event& event, const edm::EventSetup&) override {
    pfClusterBuilder_->reset();
    edm::Handle<std::vector<reco::PFCluster>> input;
    event.getByToken(clustersToken_, input);
    auto output = std::make_unique<std::vector<reco::PFCluster>>();
    const std::vector<bool> seedable;
    pfClusterBuilder_->buildClusters(*input, seedable, *output);
    // The correction works in place on the output, so it must come before put gives the collection
    // away.
    if (energyCorrector_)
      energyCorrector_->correctClusterEnergies(*output);
    event.put(std::move(output));
  }

private:
  edm::EDGetTokenT<std::vector<reco::PFCluster>> clustersToken_;
  std::unique_ptr<PFClusterBuilderBase> pfClusterBuilder_;
  std::unique_ptr<PFClusterEnergyCorrectorBase> energyCorrector_;
};

EDM_REGISTER_MODULE(PFMultiDepthClusterProducer);
