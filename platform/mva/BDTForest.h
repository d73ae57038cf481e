#ifndef PLATFORM_MVA_BDTFOREST_H
#define PLATFORM_MVA_BDTFOREST_H

// A boosted decision forest read from a TMVA BDT weight file (XML, plain or gzip-compressed).
//
// Loading checks the whole file and refuses, with a vyr::Exception of category "MVAWeightFile"
// naming the file and the fault, whatever the evaluator could not reproduce exactly: variable
// transformations, preselection cuts, other methods than BDT, non-classification analyses,
// unknown boost types and malformed trees. The trees are then flattened into one node array so
// that an evaluation is a few tight loops over contiguous memory, with no allocation.
//
// The response is the one TMVA's reader gives:
//   - Grad:       sum = sum over trees of the leaf response; MVA = 2 / (1 + exp(-2 sum)) - 1;
//   - otherwise:  MVA = sum_i w_i leaf_i / sum_i w_i (0 when sum_i w_i <= DBL_EPSILON), where the
//                 leaf value is the node type (+1 / -1) with yes/no leaves, else the leaf purity.
// A regression tree (Weights AnalysisType 1, as Grad writes) answers with its leaf "res".
// Cuts are compared in single precision: right when (x >= cut) == cType.

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::mva {

  class BDTForest {
  public:
    enum class Response { WeightedMean, Gradient };

    // The most a weight file may hold once inflated.
    static constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

    // Reads the weight file at `path`.
    static BDTForest load(const std::string& path);
    // Reads a weight file's text; `origin` names it in error messages.
    static BDTForest parse(const std::string& xml, const std::string& origin);

    const std::string& origin() const { return origin_; }
    const std::string& methodTitle() const { return title_; }
    // The input variables (their expressions) and the spectators, in file order.
    const std::vector<std::string>& variables() const { return variables_; }
    const std::vector<std::string>& spectators() const { return spectators_; }
    Response response() const { return response_; }
    std::size_t nTrees() const { return roots_.size(); }
    std::size_t nNodes() const { return nodes_.size(); }

    // The classifier output for one event; `values` holds one float per variable, in file order.
    double evaluate(const float* values) const;

  private:
    BDTForest() = default;

    // A flattened node. next[r] is the node to go to, where r is the outcome of the comparison
    // (x >= cut, or fisher > cut): the daughters are stored already swapped for cType 0, so the
    // walk needs no test of cType. A leaf links to itself both ways, so a walk can take a fixed
    // number of steps (the tree's depth) and several trees can be walked side by side.
    struct Node {
      float cut;
      std::int32_t var;  // variable index; negative: ~index of the node's Fisher coefficients
      std::uint32_t next[2];
    };

    friend class ForestBuilder;

    std::string origin_;
    std::string title_;
    std::vector<std::string> variables_;
    std::vector<std::string> spectators_;
    Response response_ = Response::WeightedMean;

    std::vector<Node> nodes_;
    // Per node: for a leaf, the tree's boost weight times the leaf value (weighted mean) or
    // the leaf value (Grad); 0 for internal nodes. The product is the one the reader forms per
    // tree, and the sum is taken in tree order, so results are identical to the bit.
    std::vector<double> values_;
    std::vector<std::uint32_t> roots_;   // per tree: its root node
    std::vector<std::uint32_t> depths_;  // per tree: the longest path from root to leaf
    double norm_ = 0.;                   // sum of the boost weights, in tree order
    // Fisher discriminants: per Fisher node, where its coefficients start in coefficients_ and
    // how many there are (one per variable it uses, then the constant term last).
    struct Fisher {
      std::uint32_t offset;
      std::uint32_t count;
    };
    std::vector<Fisher> fishers_;
    std::vector<double> coefficients_;

    double walkWithFisher(const float* values) const;
  };

}  // namespace vyr::mva

#endif
