// One BDT evaluation: through the reader's bound variables, through the evaluator's map of
// named inputs (as the identification calls it), and on a large forest.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/mva/BDTForest.h"
#include "platform/mva/Reader.h"
#include "platform/mva/TMVAEvaluator.h"

namespace {

  // The order matters: booking refuses a file whose variables are not these names in this
  // sequence.
  const std::vector<std::string> kInputs = {
      "cl3d_showerlength", "cl3d_coreshowerlength", "cl3d_firstlayer", "cl3d_maxlayer", "cl3d_seetot", "cl3d_seemax",
      "cl3d_spptot",       "cl3d_sppmax",           "cl3d_szz",        "cl3d_srrtot",   "cl3d_srrmax", "cl3d_srrmean"};
  // One value per name of kInputs, matched by position; the cuts and events generated below are
  // scaled from these.
  const std::vector<float> kEm = {17, 10, 1, 9, 0.006f, 0.008f, 0.025f, 0.03f, 18, 0.0035f, 0.0045f, 0.0025f};

  std::string dataFile(const char* name) { return std::string(VEXEL_SOURCE_DIR) + "/platform/mva/data/" + name; }

  void readerEvaluate(benchmark::State& state, const char* file) {
    // A mutable copy, since the reader binds non-const floats. It is not resized afterwards, so
    // the bound addresses hold.
    std::vector<float> values = kEm;
    TMVA::Reader reader("!Color:Silent:!Error");
    for (std::size_t i = 0; i < kInputs.size(); ++i)
      reader.AddVariable(kInputs[i], &values[i]);
    reader.BookMVA("BDT::bdt", dataFile(file));
    for (auto _ : state)
      benchmark::DoNotOptimize(reader.EvaluateMVA("BDT::bdt"));
  }

  // The map is filled once before the timed loop, so the loop measures the merge by name and the
  // forest walk but not the building of the map.
  void evaluatorByName(benchmark::State& state, const char* file) {
    TMVAEvaluator bdt;
    bdt.initialize("!Color:Silent:!Error", "BDT::bdt", dataFile(file), kInputs, {}, false, false);
    std::map<std::string, float> in;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
      in[kInputs[i]] = kEm[i];
    for (auto _ : state)
      benchmark::DoNotOptimize(bdt.evaluate(in, false));
  }

  // The identification's whole call: build the map of the twelve inputs, then evaluate.
  void evaluatorWithMapBuilding(benchmark::State& state) {
    // Loaded outside the loop: only the map building and the evaluation are timed, and the
    // difference from evaluatorByName is the cost of the map.
    TMVAEvaluator bdt;
    bdt.initialize("!Color:Silent:!Error", "BDT::bdt", dataFile("egid_bdt_eta1p5to2p1.xml"), kInputs, {}, false, false);
    for (auto _ : state) {
      std::map<std::string, float> in;
      for (std::size_t i = 0; i < kInputs.size(); ++i)
        in[kInputs[i]] = kEm[i];
      benchmark::DoNotOptimize(bdt.evaluate(in, false));
    }
  }

  // A forest of `trees` full trees of depth `depth` over the twelve inputs, random cuts.
  std::string largeForest(int trees, int depth, bool grad) {
    // A fixed seed, so repeated runs of one build measure the same forest.
    std::mt19937 rng(12345);
    std::string s = "<?xml version=\"1.0\"?><MethodSetup Method=\"BDT::bdt\"><Options><Option name=\"BoostType\">";
    s += grad ? "Grad" : "AdaBoost";
    s += "</Option></Options><Variables NVar=\"12\">";
    for (std::size_t i = 0; i < kInputs.size(); ++i)
      s += "<Variable VarIndex=\"" + std::to_string(i) + "\" Expression=\"" + kInputs[i] + "\"/>";
    s += "</Variables><Transformations NTransformations=\"0\"/><Weights NTrees=\"" + std::to_string(trees) +
         "\" AnalysisType=\"" + (grad ? "1" : "0") + "\">";
    // Writes a subtree in preorder. A lambda cannot name itself, so it receives itself as `self`.
    // Depth 3 gives 8 leaves and 15 nodes per tree; 1000 trees of depth 6 give 127000 nodes.
    auto emit = [&](auto&& self, char pos, int d) -> void {
      if (d == depth) {
        // Leaves carry res, purity and nType together, so the same tree text serves both boost
        // types. res runs from -0.1 to 0.099.
        s += std::string("<Node pos=\"") + pos + "\" IVar=\"-1\" Cut=\"0\" cType=\"1\" res=\"" +
             std::to_string((rng() % 200) / 1000.0 - 0.1) + "\" purity=\"0.5\" nType=\"" + (rng() % 2 ? "1" : "-1") +
             "\"/>";
        return;
      }
      const std::size_t v = rng() % kInputs.size();
      // The cut is 0.5 to 1.499 times the typical value, for example 8.5 to about 25.5 for the
      // first input, so that events scaled over the same range fall on both sides.
      const float cut = kEm[v] * (0.5f + (rng() % 1000) / 1000.f);
      s += std::string("<Node pos=\"") + pos + "\" IVar=\"" + std::to_string(v) + "\" Cut=\"" + std::to_string(cut) +
           "\" cType=\"" + (rng() % 2 ? "1" : "0") + "\" nType=\"0\">";
      self(self, 'l', d + 1);
      self(self, 'r', d + 1);
      s += "</Node>";
    };
    for (int t = 0; t < trees; ++t) {
      // Weights run from 0.1 to 1.09; none is zero, so the weighted mean has a usable norm.
      s += "<BinaryTree type=\"DecisionTree\" boostWeight=\"" + std::to_string(0.1 + (rng() % 100) / 100.0) + "\">";
      emit(emit, 's', 0);
      s += "</BinaryTree>";
    }
    return s + "</Weights></MethodSetup>";
  }

  void forestEvaluate(benchmark::State& state) {
    const int trees = static_cast<int>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    // Generating and parsing the text happens once, before the timed loop.
    const auto forest = vyr::mva::BDTForest::parse(largeForest(trees, depth, false), "generated");
    // Vary the input a little so that the walk is not one memorised path.
    std::vector<std::vector<float>> events;
    std::mt19937 rng(7);
    for (int e = 0; e < 64; ++e) {
      std::vector<float> v = kEm;
      // The same factor range as the cuts, drawn separately for each input.
      for (auto& x : v)
        x *= 0.5f + (rng() % 1000) / 1000.f;
      events.push_back(v);
    }
    std::size_t k = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(forest.evaluate(events[k].data()));
      // Wraps at the 64 events: 63 + 1 = 64, and 64 & 63 = 0. The mask works only while the event
      // count is a power of two.
      k = (k + 1) & 63;
    }
    state.counters["trees"] = trees;
    state.counters["depth"] = depth;
  }

}  // namespace

BENCHMARK_CAPTURE(readerEvaluate, adaboost_8_trees, "egid_bdt_eta1p5to2p1.xml");
BENCHMARK_CAPTURE(readerEvaluate, grad_10_trees, "egid_bdt_eta2p7to3p0.xml");
BENCHMARK_CAPTURE(evaluatorByName, adaboost_8_trees, "egid_bdt_eta1p5to2p1.xml");
BENCHMARK(evaluatorWithMapBuilding);
// Each pair is the number of trees, then the depth, read back through range(0) and range(1).
BENCHMARK(forestEvaluate)->Args({100, 3})->Args({500, 4})->Args({1000, 6});
