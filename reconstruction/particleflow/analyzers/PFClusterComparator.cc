// "PFClusterComparator": compares an old and a new cluster collection of the same events,
// matching clusters by seed id. Fills histograms of energies, positions and relative
// differences through the file service and prints every difference above a relative tolerance
// of 1e-5, and every seed found in only one of the collections, to standard output.

#include <cmath>
#include <iostream>
#include <map>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "reconstruction/particleflow/analyzers/FetchClusters.h"

// Compares two cluster collections event by event in two passes that share seedCounts_. The first
// pass walks the old clusters, counts their seeds, fills the old histograms and hands each pair
// with equal seeds to compareMatch, which fills the relative differences and reports the large
// ones through difference. The second pass walks the new clusters, fills their histograms and
// looks their seeds up in those counts. It therefore has to run after the first, and the counts
// have to be emptied before each event.
class PFClusterComparator : public edm::EDAnalyzer {
public:
  explicit PFClusterComparator(const edm::ParameterSet& conf);
  void beginRun(const edm::Run&, const edm::EventSetup&) override {}
  void analyze(const edm::Event& event, const edm::EventSetup&) override;

private:
  void compareOldToNew(const std::vector<reco::PFCluster>& olds, const std::vector<reco::PFCluster>& news);
  void compareNewToOld(const std::vector<reco::PFCluster>& news);
  void compareMatch(const reco::PFCluster& p, const reco::PFCluster& q, unsigned count);
  static void difference(const char* marker, uint32_t seed, const char* what, double a, double b, unsigned count,
                         const char* unit);

  // Both tags are declared before the tokens because the constructor builds each token from its
  // tag, and members initialise in declaration order.
  edm::InputTag inputTagPFClusters_, inputTagPFClustersCompare_;
  edm::EDGetTokenT<std::vector<reco::PFCluster>> tokenOld_, tokenNew_;
  bool verbose_, printBlocks_;
  // Set once in the constructor from what the file service's make returns, then filled in every
  // event; this class never deletes them.
  TH1F *log10E_old, *log10E_new, *deltaEnergy;
  TH1F *posX_old, *posX_new, *deltaX;
  TH1F *posY_old, *posY_new, *deltaY;
  TH1F *posZ_old, *posZ_new, *deltaZ;
  std::map<uint32_t, unsigned> seedCounts_;  // per event
};

PFClusterComparator::PFClusterComparator(const edm::ParameterSet& conf)
    : inputTagPFClusters_(conf.getParameter<edm::InputTag>("PFClusters")),
      inputTagPFClustersCompare_(conf.getParameter<edm::InputTag>("PFClustersCompare")),
      tokenOld_(consumes<std::vector<reco::PFCluster>>(inputTagPFClusters_)),
      tokenNew_(consumes<std::vector<reco::PFCluster>>(inputTagPFClustersCompare_)),
      verbose_(conf.getUntrackedParameter<bool>("verbose", false)),
      printBlocks_(conf.getUntrackedParameter<bool>("printBlocks", false)) {
  edm::Service<TFileService> fs;
  // 500 bins over ten decades make each bin 0.02 wide in log10(E), so 10 GeV enters at 1.
  log10E_old = fs->make<TH1F>("log10E_old", "log10(E cluster)", 500, -5, 5);
  log10E_new = fs->make<TH1F>("log10E_new", "log10(E cluster)", 500, -5, 5);
  // The delta histograms receive (old - new) / old, signed, in bins 0.002 wide.
  deltaEnergy = fs->make<TH1F>("delta_energy", "E_{old} - E_{new}", 5000, -5, 5);
  // Positions are filled as absolute values, so the axis starts at 0; 50000 bins up to 500 give a
  // bin width of 0.01.
  posX_old = fs->make<TH1F>("posX_old", "log10(E cluster)", 50000, 0, 500);
  posX_new = fs->make<TH1F>("posX_new", "log10(E cluster)", 50000, 0, 500);
  deltaX = fs->make<TH1F>("delta_X", "X_{old} - X_{new}", 5000, -5, 5);
  posY_old = fs->make<TH1F>("posY_old", "log10(E cluster)", 50000, 0, 500);
  posY_new = fs->make<TH1F>("posY_new", "log10(E cluster)", 50000, 0, 500);
  deltaY = fs->make<TH1F>("delta_Y", "Y_{old} - Y_{new}", 5000, -5, 5);
  posZ_old = fs->make<TH1F>("posZ_old", "log10(E cluster)", 50000, 0, 500);
  posZ_new = fs->make<TH1F>("posZ_new", "log10(E cluster)", 50000, 0, 500);
  deltaZ = fs->make<TH1F>("delta_Z", "Z_{old} - Z_{new}", 5000, -5, 5);
}

void PFClusterComparator::analyze(const edm::Event& event, const edm::EventSetup&) {
  edm::Handle<std::vector<reco::PFCluster>> olds, news;
  pfclustering::fetchCandidateCollection(olds, tokenOld_, inputTagPFClusters_, event);
  pfclustering::fetchCandidateCollection(news, tokenNew_, inputTagPFClustersCompare_, event);
  // Seeds left from an earlier event would start the counts too high and hide new clusters whose
  // seed is absent from this event's old collection.
  seedCounts_.clear();
  std::cout << "There are " << olds->size() << " PFClusters in the original cluster collection." << std::endl;
  std::cout << "There are " << news->size() << " PFClusters in the new cluster collection." << std::endl;
  // This pass fills seedCounts_, which the next one reads, so the two calls cannot be swapped.
  compareOldToNew(*olds, *news);
  compareNewToOld(*news);
}

void PFClusterComparator::compareOldToNew(const std::vector<reco::PFCluster>& olds,
                                          const std::vector<reco::PFCluster>& news) {
  std::cout << "---- COMPARING OLD TO NEW ----" << std::endl;
  for (const auto& p : olds) {
    const uint32_t seed = p.seed().rawId();
    // Numbers the old clusters that share a seed: the first gets 1, the second 2. The number is
    // printed in brackets with each difference and tells such clusters apart.
    const unsigned count = ++seedCounts_[seed];
    log10E_old->Fill(std::log10(p.energy()));
    posX_old->Fill(std::fabs(p.position().x()));
    posY_old->Fill(std::fabs(p.position().y()));
    posZ_old->Fill(std::fabs(p.position().z()));
    bool matched = false;
    // The loop does not stop at the first match, so every new cluster with this seed is compared.
    // Two old and two new clusters of one seed give four comparisons, and each adds an entry to
    // every delta histogram.
    for (const auto& q : news)
      if (q.seed().rawId() == seed) {
        matched = true;
        compareMatch(p, q, count);
      }
    if (!matched)
      std::cout << "Seed in old clusters and not new: " << p << std::endl;
  }
}

void PFClusterComparator::compareMatch(const reco::PFCluster& p, const reco::PFCluster& q, unsigned count) {
  const uint32_t seed = p.seed().rawId();
  // Differences are taken relative to the old value and keep their sign: an old energy of 10 and a
  // new one of 10.001 fill -0.0001. These fills happen for every matched pair, whether or not the
  // tolerance is exceeded.
  deltaEnergy->Fill((p.energy() - q.energy()) / p.energy());
  deltaX->Fill((p.position().x() - q.position().x()) / p.position().x());
  deltaY->Fill((p.position().y() - q.position().y()) / p.position().y());
  deltaZ->Fill((p.position().z() - q.position().z()) / p.position().z());
  difference("   ", seed, " Energies different by larger than tolerance! ", p.energy(), q.energy(), count, " GeV");
  difference("   ", seed, " Corrected energies different by larger than tolerance! ", p.correctedEnergy(),
             q.correctedEnergy(), count, " GeV");
  difference("***", seed, " X's different by larger than tolerance! ", p.position().x(), q.position().x(), count, "");
  difference("---", seed, " Y's different by larger than tolerance! ", p.position().y(), q.position().y(), count, "");
  difference("+++", seed, " Z's different by larger than tolerance! ", p.position().z(), q.position().z(), count, "");
}

// Prints a relative difference above 1e-5; from the first one on, standard output shows seven
// significant digits.
void PFClusterComparator::difference(const char* marker, uint32_t seed, const char* what, double a, double b,
                                     unsigned count, const char* unit) {
  // The negated test also returns when the ratio is NaN, so two zero values print nothing. An old
  // zero against a nonzero new value gives infinity and is printed. With an old value of 10, a new
  // 10.00005 gives 5e-6 and stays silent, while 10.001 gives 1e-4 and is reported.
  if (!(std::fabs(a - b) / std::fabs(a) > 1e-5))
    return;
  std::cout.precision(7);
  std::cout << marker << seed << what << "( " << std::fabs(a - b) << " )"
            << "[ " << count << " ]"
            << " Old: " << a << unit << " , New: " << b << unit << std::endl;
}

// The old collection's seeds are those counted while comparing old to new.
void PFClusterComparator::compareNewToOld(const std::vector<reco::PFCluster>& news) {
  std::cout << "---- COMPARING NEW TO OLD ----" << std::endl;
  for (const auto& q : news) {
    // Filled for every new cluster, matched or not, just as the first pass does for the old ones.
    log10E_new->Fill(std::log10(q.energy()));
    posX_new->Fill(std::fabs(q.position().x()));
    posY_new->Fill(std::fabs(q.position().y()));
    posZ_new->Fill(std::fabs(q.position().z()));
    // Looks the key up without inserting it. Two new clusters sharing a seed that the old
    // collection lacks are both printed.
    if (!seedCounts_.count(q.seed().rawId()))
      std::cout << "Seed in new clusters and not old: " << q << std::endl;
  }
}

EDM_REGISTER_MODULE(PFClusterComparator);
