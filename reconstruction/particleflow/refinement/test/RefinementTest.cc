// Time assignment from value maps, the in-time / out-of-time split and the concatenation of
// cluster collections, run as jobs on clusters made by a small source module.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dataformats/ValueMap.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/particleflow/PFCluster.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {
  // Puts one cluster collection per entry of "collections" (instance label; clusters as
  // a flat list of energy, depth, layer, time) and, for the collection named by "timesFor", two value maps
  // ("time": 10 + i, "reso": 0.5 + i).
  class RefinementSource : public edm::stream::EDProducer<> {
  public:
    // Each instance label is declared here, before any event, because produce puts one collection
    // under each of them.
    explicit RefinementSource(const edm::ParameterSet& p) : timesFor_(p.getParameter<std::string>("timesFor")) {
      for (const auto& c : p.getParameter<std::vector<edm::ParameterSet>>("collections")) {
        instances_.push_back(c.getParameter<std::string>("instance"));
        const auto flat = c.getParameter<std::vector<double>>("clusters");
        // Added even when the cluster list is empty, so that rows_[k] always belongs to
        // instances_[k].
        rows_.emplace_back();
        // Reads whole groups of four and ignores an incomplete tail: six numbers give one cluster.
        for (std::size_t i = 0; i + 3 < flat.size(); i += 4)
          rows_.back().push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
        produces<std::vector<reco::PFCluster>>(instances_.back());
      }
      // Both maps are declared and put whatever "timesFor" says. If it names no instance, they are
      // put without values.
      produces<edm::ValueMap<float>>("time");
      produces<edm::ValueMap<float>>("reso");
    }
    void produce(edm::Event& event, const edm::EventSetup&) override {
      auto times = std::make_unique<edm::ValueMap<float>>();
      auto resos = std::make_unique<edm::ValueMap<float>>();
      edm::ValueMap<float>::Filler ft(*times), fr(*resos);
      for (std::size_t k = 0; k < instances_.size(); ++k) {
        auto out = std::make_unique<std::vector<reco::PFCluster>>();
        for (const auto& r : rows_[k]) {
          // Row order is energy, depth, layer, time, while the constructor takes the layer first.
          // Every cluster gets the same position.
          reco::PFCluster c(PFLayer::Layer(int(r.at(2))), r.at(0), 1., 2., 3.);
          c.setDepth(r.at(1));
          // The error 0.25 differs from every value of the "reso" map, which starts at 0.5, so a
          // copy that kept its original error would be noticed.
          c.setTime(float(r.at(3)), 0.25f);
          out->push_back(c);
        }
        // The size has to be read before the move below, which leaves the pointer null.
        const std::size_t n = out->size();
        // The handle returned by put ties the map values to this very product, so the collection
        // must be in the event before its values are inserted.
        const auto h = event.put(std::move(out), instances_[k]);
        if (instances_[k] == timesFor_) {
          std::vector<float> t, s;
          for (std::size_t i = 0; i < n; ++i) {
            t.push_back(10.f + float(i));
            s.push_back(0.5f + float(i));
          }
          ft.insert(h, t.begin(), t.end());
          fr.insert(h, s.begin(), s.end());
        }
      }
      // Filling comes after the last insert and before the maps are moved into the event, because
      // the fillers work on the objects that the two pointers still own here.
      ft.fill();
      fr.fill();
      event.put(std::move(times), "time");
      event.put(std::move(resos), "reso");
    }

  private:
    std::string timesFor_;
    std::vector<std::string> instances_;
    // Indexed by collection, then cluster, then the four numbers of a cluster.
    std::vector<std::vector<std::vector<double>>> rows_;
  };

  // Builds a two-event job that runs the source and then the module under test, labelled "step".
  // The collections and the module are pasted in as raw JSON, whereas timesFor is put between
  // quotes here.
  std::string job(const std::string& collections, const std::string& timesFor, const std::string& module) {
    return R"({ "process": "TEST", "maxEvents": 2,
      "modules": { "src": { "@type": "RefinementSource", "timesFor": ")" +
           timesFor + R"(", "collections": )" + collections + R"( },
                   "step": )" +
           module + R"( },
      "path": [ "src", "step" ] })";
  }

  using Clusters = std::vector<reco::PFCluster>;

  // Reduces a collection to its energies, which identify the clusters because those made within
  // one job all have different energies.
  std::vector<double> energies(const Clusters& c) {
    std::vector<double> e;
    for (const auto& x : c)
      e.push_back(x.energy());
    return e;
  }

  // Energies 1, 2 and 3 in "a" and 4 in "b"; the time is 0 throughout, so the times that the
  // assigner sets stand out.
  const std::string kThree = R"([{"instance": "a", "clusters": [1, 1, -1, 0, 2, 1, -1, 0, 3, 1, -1, 0]},
                                  {"instance": "b", "clusters": [4, 1, -1, 0]}])";
}  // namespace

EDM_REGISTER_MODULE(RefinementSource);

TEST(PFClusterTimeAssigner, TimesFromValueMaps) {
  const std::string assigner =
      R"({"@type": "PFClusterTimeAssigner", "src": "src:a", "timeSrc": "src:time", "timeResoSrc": "src:reso"})";
  auto h = edm::test::JobHarness(job(kThree, "a", assigner));
  h.record<Clusters>("step").record<Clusters>("src:a");
  const auto r = h.run();
  for (auto e : r.products.events()) {
    const auto& out = r.products.get<Clusters>(e, "step");
    const auto& in = r.products.get<Clusters>(e, "src:a");
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The original time is 0, so these values can come only from the maps: the cluster at index
      // 2 must get time 12 and error 2.5.
      EXPECT_EQ(out[i].time(), 10.f + float(i));
      EXPECT_EQ(out[i].timeError(), 0.5f + float(i));
      EXPECT_EQ(out[i].energy(), in[i].energy());
      EXPECT_EQ(out[i].position(), in[i].position());
    }
  }
  // an empty input: the maps are not consulted
  auto empty = edm::test::JobHarness(job(R"([{"instance": "a", "clusters": []}])", "none", assigner));
  // "none" matches no instance, so the maps hold no values at all, and the job must still finish
  // and put an empty collection.
  EXPECT_TRUE(empty.record<Clusters>("step").run().products.get<Clusters>(1, "step").empty());
  // maps made for another collection: the first lookup fails
  EXPECT_THROW_CATEGORY(edm::test::JobHarness(job(kThree, "b", assigner)).run(), "InvalidReference",
                        "ValueMap: no associated value for given product and index");
}

// One cluster, the cuts it meets as the text of a JSON array, and the output it should reach.
struct SelectorCase {
  const char* name;
  std::string cuts;
  std::vector<double> cluster;  // energy, depth, layer, time
  int expected;                 // 1 in time, 0 out of time, -1 neither
};

class TimeSelector : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(TimeSelector, FirstApplicableCut) {
  const auto& k = GetParam();
  std::string row = "[";
  // The row holds more than its opening bracket from the second number on, so the separator is
  // written only between numbers: 5 and 1 give "[5.000000, 1.000000".
  for (double v : k.cluster)
    row += (row.size() > 1 ? ", " : "") + std::to_string(v);
  const auto collections = R"([{"instance": "a", "clusters": )" + row + "]}]";
  auto h = edm::test::JobHarness(
      job(collections, "none", R"({"@type": "PFClusterTimeSelector", "src": "src:a", "cuts": )" + k.cuts + "}"));
  const auto r = h.record<Clusters>("step").record<Clusters>("step:OOT").run();
  const auto n = r.products.get<Clusters>(1, "step").size(), oot = r.products.get<Clusters>(1, "step:OOT").size();
  // A single cluster goes in, so the two sizes must add up to one, or to zero if no cut applies.
  // This also catches a cluster put into both outputs.
  EXPECT_EQ(n + oot, k.expected < 0 ? 0u : 1u);
  if (k.expected >= 0) {
    // With the total already checked to be one, a count of 0 here means that the cluster is in the
    // "OOT" collection.
    EXPECT_EQ(n, unsigned(k.expected));
  }
}

namespace {
  // Numbers are written with the six decimals of std::to_string, enough for the limits used here,
  // and the flag as a JSON word.
  std::string cut(double depth, double minE, double maxE, double minT, double maxT, bool endcap) {
    return R"({"depth": )" + std::to_string(depth) + R"(, "minEnergy": )" + std::to_string(minE) +
           R"(, "maxEnergy": )" + std::to_string(maxE) + R"(, "minTime": )" + std::to_string(minT) +
           R"(, "maxTime": )" + std::to_string(maxT) + R"(, "endcap": )" + (endcap ? "true" : "false") + "}";
  }
  // Accepts depth 0.9 to 1.1 and energy 1 to 10, bounds included, in the barrel; in time means
  // strictly between -5 and 5.
  const std::string kBarrel = "[" + cut(1.0, 1.0, 10.0, -5.0, 5.0, false) + "]";
}  // namespace

// Most cases change one property of the cluster {5, 1, -1, 0}, which passes the barrel cut in
// time. In the negative depth case the window would run from -0.9 down to -1.1, so even a cluster
// at exactly -1 is rejected. The last argument turns the case name into the test name, so names
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSelector,
    ::testing::Values(
        SelectorCase{"InTime", kBarrel, {5, 1, -1, 0}, 1}, SelectorCase{"Late", kBarrel, {5, 1, -1, 7}, 0},
        SelectorCase{"TimeOnMinimumIsOut", kBarrel, {5, 1, -1, -5}, 0},
        SelectorCase{"TimeOnMaximumIsOut", kBarrel, {5, 1, -1, 5}, 0},
        SelectorCase{"EnergyOnMinimum", kBarrel, {1, 1, -1, 0}, 1},
        SelectorCase{"EnergyOnMaximum", kBarrel, {10, 1, -1, 0}, 1},
        SelectorCase{"EnergyAbove", kBarrel, {10.5, 1, -1, 0}, -1},
        SelectorCase{"DepthAtNinetyPercent", kBarrel, {5, 0.9, -1, 0}, 1},
        SelectorCase{"DepthAtHundredTenPercent", kBarrel, {5, 1.1, -1, 0}, 1},
        SelectorCase{"DepthOutside", kBarrel, {5, 1.2, -1, 0}, -1},
        SelectorCase{"EndcapClusterNotForBarrelCut", kBarrel, {5, 1, -2, 0}, -1},
        SelectorCase{"NoCuts", "[]", {5, 1, -1, 0}, -1},
        // both cuts apply: only the first decides
        SelectorCase{"FirstCutDecides",
                     "[" + cut(1.0, 1.0, 10.0, -5.0, 5.0, false) + "," + cut(1.0, 1.0, 10.0, -50.0, 50.0, false) + "]",
                     {5, 1, -1, 7},
                     0},
        // an endcap cluster skips the barrel cut and is decided by the endcap one
        SelectorCase{"EndcapAfterBarrel",
                     "[" + cut(1.0, 1.0, 10.0, -50.0, 50.0, false) + "," + cut(1.0, 1.0, 10.0, -5.0, 5.0, true) + "]",
                     {5, 1, -2, 7},
                     0},
        // a layer outside the five passes both kinds of cut
        SelectorCase{"ForwardPassesEndcapCut", "[" + cut(1.0, 1.0, 10.0, -5.0, 5.0, true) + "]", {5, 1, 11, 0}, 1},
        SelectorCase{"DepthZeroCut", "[" + cut(0.0, 1.0, 10.0, -5.0, 5.0, false) + "]", {5, 0, -1, 0}, 1},
        SelectorCase{"NegativeDepthCut", "[" + cut(-1.0, 1.0, 10.0, -5.0, 5.0, false) + "]", {5, -1, -1, 0}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PFClusterTimeSelector, OrderKeptInBothProducts) {
  // Late (9) and in-time (0) clusters alternate, so each output has to skip over clusters of the
  // other and still keep the input order.
  const auto collections = R"([{"instance": "a", "clusters": [1, 1, -1, 9, 2, 1, -1, 0, 3, 1, -1, 9,
                                                               4, 1, -1, 0]}])";
  auto h = edm::test::JobHarness(
      job(collections, "none", R"({"@type": "PFClusterTimeSelector", "src": "src:a", "cuts": )" + kBarrel + "}"));
  const auto r = h.record<Clusters>("step").record<Clusters>("step:OOT").run();
  EXPECT_EQ(energies(r.products.get<Clusters>(1, "step")), (std::vector<double>{2, 4}));
  EXPECT_EQ(energies(r.products.get<Clusters>(1, "step:OOT")), (std::vector<double>{1, 3}));
}

TEST(PFClusterCollectionMerger, ConcatenatesInOrder) {
  const auto collections = R"([{"instance": "a", "clusters": [1, 1, -1, 0, 2, 1, -1, 0]},
                                {"instance": "b", "clusters": []},
                                {"instance": "c", "clusters": [3, 1, -1, 0, 4, 1, -1, 0, 5, 1, -1, 0]}])";
  // Reads the second event, so clusters carried over from the first would show up as extra
  // entries.
  auto merged = [&](const std::string& inputs) {
    auto h = edm::test::JobHarness(
        job(collections, "none", R"({"@type": "PFClusterCollectionMerger", "inputs": )" + inputs + "}"));
    return energies(h.record<Clusters>("step").run().products.get<Clusters>(2, "step"));
  };
  EXPECT_EQ(merged(R"(["src:a", "src:b", "src:c"])"), (std::vector<double>{1, 2, 3, 4, 5}));
  // The order follows "inputs" and not the source, and a collection listed twice is copied twice.
  EXPECT_EQ(merged(R"(["src:c", "src:a", "src:a"])"), (std::vector<double>{3, 4, 5, 1, 2, 1, 2}));
  // With no inputs a collection is still put, just an empty one.
  EXPECT_TRUE(merged("[]").empty());
  // The source declares no instance "x", so the merger has to fail and not treat the missing input
  // as empty.
  EXPECT_THROW_CATEGORY(
      edm::test::JobHarness(job(collections, "none", R"({"@type": "PFClusterCollectionMerger", "inputs": ["src:x"]})"))
          .run(),
      "ProductNotFound");
}
