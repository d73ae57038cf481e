// "PFClusterAnalyzer": with "verbose", prints every cluster of a collection to standard output,
// in its particle-flow and its calorimeter-cluster forms.

#include <iostream>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "reconstruction/particleflow/analyzers/FetchClusters.h"

// Prints the clusters of one configured collection when asked to. The collection is fetched before
// the verbose flag is looked at, so a missing product throws even in a job that would print
// nothing. With the flag off, an event costs just that fetch.
class PFClusterAnalyzer : public edm::EDAnalyzer {
public:
  explicit PFClusterAnalyzer(const edm::ParameterSet& conf)
      : inputTagPFClusters_(conf.getParameter<edm::InputTag>("PFClusters")),
        token_(consumes<std::vector<reco::PFCluster>>(inputTagPFClusters_)),
        verbose_(conf.getUntrackedParameter<bool>("verbose", false)),
        printBlocks_(conf.getUntrackedParameter<bool>("printBlocks", false)) {}

  void beginRun(const edm::Run&, const edm::EventSetup&) override {}

  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    edm::Handle<std::vector<reco::PFCluster>> clusters;
    pfclustering::fetchCandidateCollection(clusters, token_, inputTagPFClusters_, event);
    if (!verbose_)
      return;
    for (const auto& c : *clusters) {
      std::cout << "PFCluster " << std::endl;
      std::cout << c << std::endl;
      std::cout << "CaloCluster " << std::endl;
      // The cast to a base reference selects the CaloCluster output operator for the same object,
      // without copying or slicing it.
      std::cout << static_cast<const reco::CaloCluster&>(c) << std::endl;
      std::cout << std::endl;
    }
  }

private:
  // Must stay declared ahead of token_: members initialise in declaration order, and consumes
  // reads this tag.
  edm::InputTag inputTagPFClusters_;
  edm::EDGetTokenT<std::vector<reco::PFCluster>> token_;
  bool verbose_, printBlocks_;
};

EDM_REGISTER_MODULE(PFClusterAnalyzer);
