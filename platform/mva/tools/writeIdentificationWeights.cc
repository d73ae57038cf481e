// Writes the BDT weight files of the electron/photon identification, one per category, in the
// TMVA BDT XML format that platform/mva reads:
//
//   vexel-bdt-weights-writer OUTPUT_FOLDER
//
// The forests are trained here on a synthetic sample of the twelve shower-shape inputs (compact,
// early electromagnetic showers against longer, wider hadronic ones), drawn from a fixed seed,
// so the files are small, plausible and reproducible byte for byte. The three categories use the
// three responses the evaluator offers: AdaBoost with yes/no leaves, AdaBoost with purity
// leaves, and gradient boosting.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

  // The position in the two tables below is the index used by Event, TreeNode::var and the written
  // VarIndex, so drawEvent has to fill its slots in the same order.
  constexpr std::size_t kNVar = 12;
  const std::array<const char*, kNVar> kVariables = {
      "cl3d_showerlength", "cl3d_coreshowerlength", "cl3d_firstlayer", "cl3d_maxlayer", "cl3d_seetot", "cl3d_seemax",
      "cl3d_spptot",       "cl3d_sppmax",           "cl3d_szz",        "cl3d_srrtot",   "cl3d_srrmax", "cl3d_srrmean"};
  const std::array<bool, kNVar> kInteger = {true,  true,  true,  true,  false, false,
                                            false, false, false, false, false, false};

  using Event = std::array<float, kNVar>;

  // A fixed-seed generator whose sequence does not depend on the standard library's
  // distribution implementations.
  class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // Keeps the top 53 bits, the precision of a double, and adds one half, so the result is at
    // least 2^-54 and never 0, which gauss needs for its logarithm.
    double uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53; }
    // Box-Muller transform. Each call consumes two numbers and uses the cosine value alone, so no
    // state is carried between calls. The separate declarators fix which draw is u1 and which is
    // u2, and the reproducible output depends on that.
    double gauss(double mean, double sigma) {
      const double u1 = uniform(), u2 = uniform();
      return mean + sigma * std::sqrt(-2. * std::log(u1)) * std::cos(2. * M_PI * u2);
    }

  private:
    std::mt19937_64 engine_;
  };

  // One cluster's shower shapes; `k` widens the transverse shapes with abs(eta).
  Event drawEvent(Random& rnd, bool em, double k) {
    auto clampInt = [](double v, int lo, int hi) {
      return static_cast<float>(std::clamp(static_cast<int>(std::lround(v)), lo, hi));
    };
    auto positive = [](double v) { return static_cast<float>(std::max(v, 0.)); };
    Event e{};
    e[0] = clampInt(em ? rnd.gauss(18, 4) : rnd.gauss(26, 6), 1, 50);
    // Needs e[0] first: the core length is capped by the total length, which is at least 1, so the
    // range is never empty.
    e[1] = clampInt(em ? rnd.gauss(10, 2.5) : rnd.gauss(6, 3), 1, static_cast<int>(e[0]));
    // The draw is folded to positive and truncated before 1 is added: -2.7 gives 1 + 2 = 3, and
    // the smallest layer is 1.
    e[2] = static_cast<float>(1 + static_cast<int>(std::fabs(em ? rnd.gauss(0, 1.2) : rnd.gauss(0, 5))));
    // Starts from e[2], so the maximum cannot lie before the first layer. The smallest u1 of 2^-54
    // limits a draw to about 8.7 sigma, hence e[2] to 1 + 43 = 44, and the range up to 50 stays
    // valid.
    e[3] = clampInt(e[2] + (em ? rnd.gauss(8, 2) : rnd.gauss(12, 5)), static_cast<int>(e[2]), 50);
    e[4] = positive(k * (em ? rnd.gauss(0.006, 0.0015) : rnd.gauss(0.011, 0.004)));
    e[5] = positive(k * (em ? rnd.gauss(0.008, 0.002) : rnd.gauss(0.012, 0.004)));
    e[6] = positive(k * (em ? rnd.gauss(0.025, 0.006) : rnd.gauss(0.045, 0.015)));
    e[7] = positive(k * (em ? rnd.gauss(0.030, 0.008) : rnd.gauss(0.048, 0.016)));
    e[8] = positive(em ? rnd.gauss(18, 5) : rnd.gauss(40, 12));
    e[9] = positive(k * (em ? rnd.gauss(0.0035, 0.0008) : rnd.gauss(0.0065, 0.0020)));
    e[10] = positive(k * (em ? rnd.gauss(0.0045, 0.0010) : rnd.gauss(0.0070, 0.0022)));
    e[11] = positive(k * (em ? rnd.gauss(0.0025, 0.0006) : rnd.gauss(0.0045, 0.0015)));
    return e;
  }

  struct Sample {
    std::vector<Event> x;
    std::vector<int> y;  // +1 signal, -1 background
  };

  // An inner node has nType 0 and both children, and sends an event right when its variable is >=
  // cut. A leaf has nType +1 or -1 and no children, and its var and cut stay at their defaults.
  struct TreeNode {
    int var = -1;
    float cut = 0;
    double purity = 0.5;
    double res = 0;
    int nType = 0;
    std::unique_ptr<TreeNode> left, right;
  };

  // Training of one tree: classification trees split on the Gini index of the weighted
  // signal/background sums, regression trees on the squared error of the targets. Leaves
  // (nType +1 or -1) come at the maximum depth or below the minimum node size.
  class TreeTrainer {
  public:
    // A null target selects classification. The sample, weights and targets are not copied, so
    // they must outlive the trainer.
    TreeTrainer(const Sample& s, const std::vector<double>& w, const std::vector<double>* target)
        : s_(s), w_(w), target_(target) {}

    // Takes the index list by value so that each child's list can be moved into the recursion. The
    // root is depth 0, so splits happen at depths 0, 1 and 2 and a tree has at most 8 leaves.
    std::unique_ptr<TreeNode> grow(std::vector<std::size_t> idx, int depth) {
      auto node = std::make_unique<TreeNode>();
      double sw = 0, bw = 0;
      for (auto i : idx)
        (s_.y[i] > 0 ? sw : bw) += w_[i];
      node->purity = sw + bw > 0 ? sw / (sw + bw) : 0.5;
      if (depth < kMaxDepth && idx.size() >= 2 * kMinNode && findSplit(idx, *node)) {
        std::vector<std::size_t> l, r;
        // The same >= test as in findSplit and leafOf. If one of them differed, events equal to
        // the cut would land on another side than the one the gain was computed for.
        for (auto i : idx)
          (s_.x[i][node->var] >= node->cut ? r : l).push_back(i);
        node->left = grow(std::move(l), depth + 1);
        node->right = grow(std::move(r), depth + 1);
        return node;
      }
      node->nType = node->purity > 0.5 ? 1 : -1;
      if (target_) {
        // Newton step of the binomial log-likelihood for targets r = 2y / (1 + exp(2yF)).
        double num = 0, den = 0;
        for (auto i : idx) {
          const double r = (*target_)[i];
          num += r;
          den += std::fabs(r) * (2 - std::fabs(r));
        }
        node->res = den > 0 ? kShrinkage * num / den : 0;
      }
      return node;
    }

  private:
    static constexpr int kMaxDepth = 3;
    static constexpr std::size_t kMinNode = 40;
    static constexpr int kNCuts = 20;
    static constexpr double kShrinkage = 0.5;

    // Both measures are totals over the node rather than averages, so a parent's value minus those
    // of its children is the gain. For weights 30 and 10 the Gini form gives 300 / 40 = 7.5, for a
    // pure node 0.
    double impurity(double a, double b, double n, double sum, double sum2) const {
      if (target_)
        return n > 0 ? sum2 - sum * sum / n : 0;
      return a + b > 0 ? a * b / (a + b) : 0;
    }

    bool findSplit(const std::vector<std::size_t>& idx, TreeNode& node) const {
      double best = 0;
      bool found = false;
      std::vector<float> values(idx.size());
      for (std::size_t v = 0; v < kNVar; ++v) {
        for (std::size_t k = 0; k < idx.size(); ++k)
          values[k] = s_.x[idx[k]][v];
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (int c = 1; c < kNCuts; ++c) {
          // Cuts are quantiles of the node's own values: with 4000 events, c = 1 takes sorted[200]
          // and c = 19 takes sorted[3800]. Variables with few distinct values repeat a cut, but an
          // equal gain does not replace the best.
          const float cut = sorted[sorted.size() * c / kNCuts];
          double ls = 0, lb = 0, rs = 0, rb = 0, ln = 0, rn = 0, lsum = 0, lsum2 = 0, rsum = 0, rsum2 = 0;
          for (std::size_t k = 0; k < idx.size(); ++k) {
            const std::size_t i = idx[k];
            const bool right = values[k] >= cut;
            const double t = target_ ? (*target_)[i] : 0;
            if (right) {
              (s_.y[i] > 0 ? rs : rb) += w_[i];
              rn += 1, rsum += t, rsum2 += t * t;
            } else {
              (s_.y[i] > 0 ? ls : lb) += w_[i];
              ln += 1, lsum += t, lsum2 += t * t;
            }
          }
          // Counts events, not weights. A cut equal to the smallest value sends nothing left and
          // is dropped here.
          if (ln < kMinNode || rn < kMinNode)
            continue;
          const double parent = impurity(ls + rs, lb + rb, ln + rn, lsum + rsum, lsum2 + rsum2);
          const double gain = parent - impurity(ls, lb, ln, lsum, lsum2) - impurity(rs, rb, rn, rsum, rsum2);
          // The margins make a new cut beat the best by more than rounding noise, so ties go to
          // the earlier variable and cut. The absolute part also asks a positive gain of the first
          // candidate.
          if (gain > best * (1 + 1e-12) + 1e-15) {
            best = gain;
            node.var = static_cast<int>(v);
            node.cut = cut;
            found = true;
          }
        }
      }
      return found;
    }

    const Sample& s_;
    const std::vector<double>& w_;
    const std::vector<double>* target_;
  };

  double leafOf(const TreeNode* n, const Event& e, bool regression) {
    while (n->nType == 0)
      n = e[n->var] >= n->cut ? n->right.get() : n->left.get();
    return regression ? n->res : n->nType;
  }

  // The two AdaBoost kinds are trained alike and differ in the UseYesNoLeaf option of the header;
  // Grad changes the training, the leaf values and the AnalysisType.
  enum class Kind { AdaBoostYesNo, AdaBoostPurity, Grad };

  struct Category {
    const char* file;
    double etaMin, etaMax;
    Kind kind;
    int nTrees;
    std::uint64_t seed;
  };

  const std::array<Category, 3> kCategories = {{
      {"egid_bdt_eta1p5to2p1.xml", 1.5, 2.1, Kind::AdaBoostYesNo, 8, 20261201},
      {"egid_bdt_eta2p1to2p7.xml", 2.1, 2.7, Kind::AdaBoostPurity, 8, 20261202},
      {"egid_bdt_eta2p7to3p0.xml", 2.7, 3.0, Kind::Grad, 10, 20261203},
  }};

  std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9e", v);
    return buf;
  }

  void writeNode(std::FILE* out, const TreeNode& n, char pos, int depth, bool regression) {
    // Leaves get a cut of 0, and res is -99 except in regression leaves. The strings from number()
    // live until the call ends, so their c_str() pointers are valid here.
    std::fprintf(out,
                 "%*s<Node pos=\"%c\" depth=\"%d\" NCoef=\"0\" IVar=\"%d\" Cut=\"%s\" cType=\"1\" res=\"%s\" "
                 "rms=\"0.000000000e+00\" purity=\"%s\" nType=\"%d\"",
                 2 * depth + 6, "", pos, depth, n.var, number(n.nType == 0 ? n.cut : 0.f).c_str(),
                 number(regression && n.nType != 0 ? n.res : -99.).c_str(), number(n.purity).c_str(), n.nType);
    if (n.nType != 0) {
      std::fprintf(out, "/>\n");
      return;
    }
    std::fprintf(out, ">\n");
    writeNode(out, *n.left, 'l', depth + 1, regression);
    writeNode(out, *n.right, 'r', depth + 1, regression);
    std::fprintf(out, "%*s</Node>\n", 2 * depth + 6, "");
  }

  // The boosted forest of one category: its trees and their boost weights.
  struct Forest {
    std::vector<std::unique_ptr<TreeNode>> trees;
    std::vector<double> boostWeights;
  };

  // One AdaBoost step (beta 0.5): the tree's boost weight from its weighted error; the weights of
  // the events it misclassifies grow, then all are renormalised to the sample size.
  double adaBoostStep(const Sample& s, const TreeNode& tree, std::vector<double>& w) {
    const std::size_t n = s.x.size();
    double wrong = 0, total = 0;
    std::vector<bool> miss(n);
    for (std::size_t i = 0; i < n; ++i) {
      miss[i] = leafOf(&tree, s.x[i], false) != s.y[i];
      total += w[i];
      if (miss[i])
        wrong += w[i];
    }
    // Keeps err off 0, where the logarithm would be infinite, and below 0.5, so boost stays
    // positive and missed events gain weight.
    const double err = std::clamp(wrong / total, 1e-6, 0.5 - 1e-6);
    // An err of 0.2 gives 0.5 * ln(4) = 0.693, so the missed events double in weight. With 4000
    // events of weight 1 the sum becomes 3200 + 1600 = 4800, and the scaling leaves weights of
    // 0.83 and 1.67.
    const double boost = 0.5 * std::log((1 - err) / err);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (miss[i])
        w[i] *= std::exp(boost);
      sum += w[i];
    }
    for (auto& wi : w)
      wi *= static_cast<double>(n) / sum;
    return boost;
  }

  // Each tree depends on those before it: in gradient boosting through the running score f, with
  // all weights left at 1, and in AdaBoost through the weights w that adaBoostStep changes after
  // each tree.
  Forest train(const Category& cat, const Sample& s) {
    const std::size_t n = s.x.size();
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), std::size_t{0});
    const bool grad = cat.kind == Kind::Grad;
    Forest forest;
    std::vector<double> w(n, 1.0), f(n, 0.0), target(n);
    for (int t = 0; t < cat.nTrees; ++t) {
      if (grad) {
        // The target shrinks as the score moves towards the event's class: for y = +1, f = 0 gives
        // 2 / 2 = 1, and f = 1 gives 2 / (1 + e^2) = 0.24.
        for (std::size_t i = 0; i < n; ++i)
          target[i] = 2. * s.y[i] / (1. + std::exp(2. * s.y[i] * f[i]));
        forest.trees.push_back(TreeTrainer(s, w, &target).grow(all, 0));
        // The leaf values already contain the shrinkage, so they are added as they are and the
        // tree's boost weight is 1.
        for (std::size_t i = 0; i < n; ++i)
          f[i] += leafOf(forest.trees.back().get(), s.x[i], true);
        forest.boostWeights.push_back(1.0);
      } else {
        forest.trees.push_back(TreeTrainer(s, w, nullptr).grow(all, 0));
        forest.boostWeights.push_back(adaBoostStep(s, *forest.trees.back(), w));
      }
    }
    return forest;
  }

  // Everything of the weight file before the trees: method, options, variables with their ranges.
  void writeHeader(std::FILE* out, const Category& cat, const Sample& s) {
    std::array<float, kNVar> lo, hi;
    lo.fill(1e30f);
    hi.fill(-1e30f);
    for (const auto& e : s.x)
      for (std::size_t v = 0; v < kNVar; ++v)
        lo[v] = std::min(lo[v], e[v]), hi[v] = std::max(hi[v], e[v]);
    const bool grad = cat.kind == Kind::Grad;
    const char* boostType = grad ? "Grad" : "AdaBoost";
    const char* yesNo = cat.kind == Kind::AdaBoostPurity ? "False" : "True";
    std::fprintf(out, "<?xml version=\"1.0\"?>\n<MethodSetup Method=\"BDT::bdt\">\n");
    std::fprintf(out, "  <GeneralInfo>\n    <Info name=\"Creator\" value=\"vexel-bdt-weights-writer\"/>\n");
    std::fprintf(out, "    <Info name=\"AnalysisType\" value=\"Classification\"/>\n");
    std::fprintf(out, "    <Info name=\"Category\" value=\"%.1f &lt;= abs(eta) &lt; %.1f\"/>\n  </GeneralInfo>\n",
                 cat.etaMin, cat.etaMax);
    std::fprintf(out, "  <Options>\n");
    std::fprintf(out, "    <Option name=\"NTrees\" modified=\"Yes\">%d</Option>\n", cat.nTrees);
    // This depth, the nCuts and Shrinkage values and AdaBoostBeta are literals that repeat
    // kMaxDepth, kNCuts, kShrinkage and the 0.5 in adaBoostStep; change them together.
    std::fprintf(out, "    <Option name=\"MaxDepth\" modified=\"Yes\">3</Option>\n");
    std::fprintf(out, "    <Option name=\"BoostType\" modified=\"Yes\">%s</Option>\n", boostType);
    if (!grad)
      std::fprintf(out, "    <Option name=\"AdaBoostBeta\" modified=\"Yes\">5.000000e-01</Option>\n");
    else
      std::fprintf(out, "    <Option name=\"Shrinkage\" modified=\"Yes\">5.000000e-01</Option>\n");
    std::fprintf(out, "    <Option name=\"UseYesNoLeaf\" modified=\"%s\">%s</Option>\n",
                 cat.kind == Kind::AdaBoostPurity ? "Yes" : "No", yesNo);
    std::fprintf(out, "    <Option name=\"nCuts\" modified=\"Yes\">20</Option>\n");
    std::fprintf(out, "    <Option name=\"DoPreselection\" modified=\"No\">False</Option>\n  </Options>\n");
    std::fprintf(out, "  <Variables NVar=\"%zu\">\n", kNVar);
    for (std::size_t v = 0; v < kNVar; ++v)
      std::fprintf(
          out,
          "    <Variable VarIndex=\"%zu\" Expression=\"%s\" Label=\"%s\" Title=\"%s\" Unit=\"\" Internal=\"%s\" "
          "Type=\"%s\" Min=\"%s\" Max=\"%s\"/>\n",
          v, kVariables[v], kVariables[v], kVariables[v], kVariables[v], kInteger[v] ? "I" : "F", number(lo[v]).c_str(),
          number(hi[v]).c_str());
    std::fprintf(out, "  </Variables>\n  <Spectators NSpec=\"0\"/>\n");
    std::fprintf(out,
                 "  <Classes NClass=\"2\">\n    <Class Name=\"Signal\" Index=\"0\"/>\n"
                 "    <Class Name=\"Background\" Index=\"1\"/>\n  </Classes>\n");
    std::fprintf(out, "  <Transformations NTransformations=\"0\"/>\n  <MVAPdfs/>\n");
  }

  void writeCategory(const Category& cat, const std::filesystem::path& folder) {
    // The sample: 2000 clusters of each kind.
    Random rnd(cat.seed);
    // Grows with the centre of the eta range: 1.8 gives 1.15, 2.4 gives 1.45 and 2.85 gives 1.675.
    const double k = 1 + 0.5 * (0.5 * (cat.etaMin + cat.etaMax) - 1.5);
    Sample s;
    for (int i = 0; i < 4000; ++i) {
      const bool em = i % 2 == 0;
      s.x.push_back(drawEvent(rnd, em, k));
      s.y.push_back(em ? 1 : -1);
    }
    const Forest forest = train(cat, s);

    const auto path = folder / cat.file;
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
      std::fprintf(stderr, "vexel-bdt-weights-writer: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    const bool grad = cat.kind == Kind::Grad;
    writeHeader(out, cat, s);
    std::fprintf(out, "  <Weights NTrees=\"%d\" AnalysisType=\"%d\">\n", cat.nTrees, grad ? 1 : 0);
    for (std::size_t t = 0; t < forest.trees.size(); ++t) {
      std::fprintf(out, "    <BinaryTree type=\"DecisionTree\" boostWeight=\"%s\" itree=\"%zu\">\n",
                   number(forest.boostWeights[t]).c_str(), t);
      writeNode(out, *forest.trees[t], 's', 0, grad);
      std::fprintf(out, "    </BinaryTree>\n");
    }
    std::fprintf(out, "  </Weights>\n</MethodSetup>\n");
    std::fclose(out);
  }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexel-bdt-weights-writer OUTPUT_FOLDER\n");
    return 2;
  }
  std::error_code ec;
  // An error is not reported here; it shows when writeCategory cannot open its file in the folder.
  std::filesystem::create_directories(argv[1], ec);
  for (const auto& cat : kCategories)
    writeCategory(cat, argv[1]);
  return 0;
}
