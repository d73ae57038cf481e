#ifndef PLATFORM_NN_SESSIONINTERNALS_H
#define PLATFORM_NN_SESSIONINTERNALS_H

// Internals of the graph session, shared by its parts: the checker (Session::Impl::checkNode
// and the constants), the planner (build, topological order, plans of a run) and the operators
// (the kernels and Session::Impl::evaluate). Not for use outside platform/nn.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/nn/Session.h"

namespace tensorflow::detail {

  constexpr int kMaxRank = 8;
  // Largest constant the reader accepts (elements), so that a corrupt shape cannot make it
  // try to allocate without bound.
  constexpr int64_t kMaxConstElements = int64_t(1) << 28;
  // The most all constants of one graph may hold together: a small file can declare huge
  // shapes without content, and each would be filled with zeros.
  constexpr std::size_t kMaxGraphConstantBytes = std::size_t(1) << 28;
  // The most elements one node's output may have, and the largest window, stride, dilation and
  // padding: with these every size computed from shapes stays exact in 64 bits.
  constexpr int64_t kMaxOutputElements = int64_t(1) << 31;
  constexpr int64_t kMaxWindow = int64_t(1) << 20;

  struct Shape {
    int rank = 0;
    std::array<int64_t, kMaxRank> dim{};

    int64_t size() const {
      int64_t n = 1;
      for (int d = 0; d < rank; ++d)
        n *= dim[d];
      return n;
    }
    bool operator==(const Shape& o) const {
      return rank == o.rank && std::equal(dim.begin(), dim.begin() + rank, o.dim.begin());
    }
    std::string str() const {
      std::string s = "[";
      for (int d = 0; d < rank; ++d) {
        if (d)
          s += ',';
        s += std::to_string(dim[d]);
      }
      return s + "]";
    }
  };

  // A node's output: element type, shape and the elements (owned by a node, a constant, or a
  // fed tensor).
  struct Value {
    DataType dtype = DT_INVALID;
    Shape shape;
    const void* data = nullptr;

    const float* f() const { return static_cast<const float*>(data); }
    int64_t intAt(int64_t i) const {
      return dtype == DT_INT32 ? static_cast<const int32_t*>(data)[i] : static_cast<const int64_t*>(data)[i];
    }
  };

  enum class Op {
    Placeholder,
    Const,
    Identity,
    NoOp,
    MatMul,
    BiasAdd,
    Add,
    Relu,
    Sigmoid,
    Tanh,
    Reshape,
    Conv2D,
    MaxPool,
    Squeeze,
    ConcatV2
  };

  inline const std::unordered_map<std::string, Op>& opTable() {
    static const std::unordered_map<std::string, Op> table = {{"Placeholder", Op::Placeholder},
                                                              {"Const", Op::Const},
                                                              {"Identity", Op::Identity},
                                                              {"NoOp", Op::NoOp},
                                                              {"MatMul", Op::MatMul},
                                                              {"BiasAdd", Op::BiasAdd},
                                                              {"Add", Op::Add},
                                                              {"AddV2", Op::Add},
                                                              {"Relu", Op::Relu},
                                                              {"Sigmoid", Op::Sigmoid},
                                                              {"Tanh", Op::Tanh},
                                                              {"Reshape", Op::Reshape},
                                                              {"Conv2D", Op::Conv2D},
                                                              {"MaxPool", Op::MaxPool},
                                                              {"Squeeze", Op::Squeeze},
                                                              {"ConcatV2", Op::ConcatV2}};
    return table;
  }

  enum class Padding { Valid, Same, Explicit };

  struct Node {
    std::string name;
    std::string opName;
    Op op = Op::NoOp;
    std::vector<int> inputs;  // data inputs, by node index
    DataType dtype = DT_INVALID;

    // Attributes of the ops that have them.
    bool transposeA = false, transposeB = false;
    bool channelsFirst = false;    // BiasAdd "NCHW"
    int64_t window[2] = {1, 1};    // MaxPool ksize (h, w)
    int64_t stride[2] = {1, 1};    // (h, w)
    int64_t dilation[2] = {1, 1};  // (h, w)
    Padding padding = Padding::Valid;
    int64_t explicitPad[4] = {0, 0, 0, 0};  // top, bottom, left, right
    std::vector<int64_t> squeezeDims;
    bool hasDeclaredShape = false;  // Placeholder
    Shape declaredShape;            // -1 for an unknown size

    // Output storage, kept from run to run.
    std::unique_ptr<std::byte[]> storage;
    std::size_t capacity = 0;
    Value constant;  // a Const's value (in storage)
    Value out;
  };

  inline vyr::Exception graphError(const std::string& graph, const Node& node) {
    return std::move(vyr::Exception("InvalidGraph")
                     << graph << ": node '" << node.name << "' (" << node.opName << "): ");
  }

  inline vyr::Exception runError(const Node& node) {
    return std::move(vyr::Exception("InvalidArgument") << "node '" << node.name << "' (" << node.opName << "): ");
  }

  // Elements of a shape, or -1 when they exceed kMaxOutputElements (or a dimension is negative).
  inline int64_t checkedElements(const Shape& shape) {
    int64_t n = 1;
    for (int d = 0; d < shape.rank; ++d)
      if (shape.dim[d] < 0 || __builtin_mul_overflow(n, shape.dim[d], &n) || n > kMaxOutputElements)
        return -1;
    return n;
  }

  // The node's output storage for a shape; a shape too large, or memory that cannot be had,
  // is a "ResourceExhausted" error naming the node (the session adds the graph).
  inline void* allocate(Node& node, DataType dtype, const Shape& shape) {
    const int64_t elements = checkedElements(shape);
    if (elements < 0)
      throw vyr::Exception("ResourceExhausted")
          << "node '" << node.name << "' (" << node.opName << "): an output of shape " << shape.str()
          << " has more than " << kMaxOutputElements << " elements";
    const std::size_t bytes = static_cast<std::size_t>(elements) * dataTypeSize(dtype);
    if (bytes > node.capacity) {
      try {
        node.storage.reset(new std::byte[bytes]);
      } catch (const std::bad_alloc&) {
        throw vyr::Exception("ResourceExhausted")
            << "node '" << node.name << "' (" << node.opName << "): cannot allocate " << bytes << " bytes";
      }
      node.capacity = bytes;
    }
    node.out.dtype = dtype;
    node.out.shape = shape;
    node.out.data = node.storage.get();
    return node.storage.get();
  }

  inline float* allocateFloat(Node& node, const Shape& shape) {
    return static_cast<float*>(allocate(node, DT_FLOAT, shape));
  }

  inline Shape shapeOf(const TensorShape& s) {
    Shape r;
    r.rank = s.dims();
    for (int d = 0; d < r.rank; ++d)
      r.dim[d] = s.dim_size(d);
    return r;
  }

  std::vector<Node> readNodes(const GraphDef& graph, const std::string& name);

}  // namespace tensorflow::detail

namespace tensorflow {

  struct Session::Impl {
    std::string graphName;
    std::vector<detail::Node> nodes;
    std::unordered_map<std::string, int> index;
    std::vector<int> topoOrder;

    struct Plan {
      std::vector<std::string> feedNames, fetchNames;
      std::vector<int> feeds, fetches;
      std::vector<int> order;  // nodes to evaluate, inputs before their users
    };
    std::vector<Plan> plans;
    std::mutex mutex;
    std::size_t constantBytes = 0;  // held by all constants, at most kMaxGraphConstantBytes

    void build(const GraphDef& graph);
    void resolveInputs(const GraphDef& graph);
    void sortTopologically();
    void checkNode(const NodeDef& def, detail::Node& node);
    int resolveName(const std::string& name, const char* what) const;
    const Plan& planFor(const NamedTensorList& inputs, const std::vector<std::string>& outputNames);
    void evaluate(detail::Node& node);
  };

}  // namespace tensorflow

#endif
