/*
 * Turns the nodes of a GraphDef into checked Node records, and throws on the first thing the
 * evaluator cannot handle. readNodes fills names and ops by graph position; checkNode then
 * validates one node, copies its attributes into typed fields and works out its element type. That
 * type often comes from the input nodes, so a node has to be checked after the nodes it takes data
 * from, with its input indices already resolved. Constants are read along the way, their bytes
 * counted against one limit for the graph.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/nn/SessionInternals.h"

// Checks every node of a graph when the session is created: its inputs, types and attributes,
// and reads the constants.

namespace tensorflow {

  using namespace detail;

  namespace {

    // ---- attributes ----

    const AttrValue* findAttr(const NodeDef& def, const char* key) {
      // The pointer leads into def, so it is valid as long as the definition is; null means the
      // attribute is absent.
      auto it = def.attr().find(key);
      return it == def.attr().end() ? nullptr : &it->second;
    }

    // Reads attributes by one rule: an absent one yields a fallback or an error, while a present
    // one of another kind is an error even where a fallback exists.
    struct AttrReader {
      const std::string& graph;
      const Node& node;
      const NodeDef& def;

      vyr::Exception error(const char* key, const char* expected) const {
        return std::move(graphError(graph, node) << "attribute '" << key << "' must be " << expected);
      }
      bool boolean(const char* key, bool fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a)
          return fallback;
        if (a->value_case() != AttrValue::kB)
          throw error(key, "a bool");
        return a->b();
      }
      // A null fallback makes the attribute mandatory, as readPadding does for "padding".
      std::string string(const char* key, const char* fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a) {
          if (!fallback)
            throw std::move(graphError(graph, node) << "attribute '" << key << "' is missing");
          return fallback;
        }
        if (a->value_case() != AttrValue::kS)
          throw error(key, "a string");
        return a->s();
      }
      // A list of integers; `count` values when count > 0. Missing: the fallback, or an error if
      // there is none.
      std::vector<int64_t> ints(const char* key, int count, const std::vector<int64_t>* fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a) {
          if (!fallback)
            throw std::move(graphError(graph, node) << "attribute '" << key << "' is missing");
          return *fallback;
        }
        if (a->value_case() != AttrValue::kList)
          throw error(key, "a list of integers");
        std::vector<int64_t> v(a->list().i().begin(), a->list().i().end());
        if (count > 0 && static_cast<int>(v.size()) != count)
          throw std::move(graphError(graph, node)
                          << "attribute '" << key << "' has " << v.size() << " values, " << count << " expected");
        return v;
      }
      // The element type attribute, or DT_INVALID when it is absent.
      DataType type(const char* key) const {
        // Leaves the decision on an absent type to the caller: placeholder() refuses it,
        // expectFloat() and identity() let it pass.
        const AttrValue* a = findAttr(def, key);
        if (!a)
          return DT_INVALID;
        if (a->value_case() != AttrValue::kType)
          throw error(key, "a data type");
        return a->type();
      }
    };

    // ---- constants ----

    template <typename T, typename Field>
    void fillFromField(T* out, int64_t n, const Field& field) {
      // The last given value fills the rest, and no value at all gives zeros: {1, 2} for 6
      // elements becomes 1, 2, 2, 2, 2, 2. The callers make sure that no more than n values are
      // given.
      const int64_t given = field.size();
      for (int64_t i = 0; i < n; ++i)
        out[i] = given == 0 ? T(0) : static_cast<T>(field.Get(static_cast<int>(std::min(i, given - 1))));
    }

    // Weights that are not numbers turn every output into NaN, which users of a graph then drop
    // as no output at all: such a graph is refused when it is read.
    void refuseNaN(const std::string& graph, const Node& node, const float* values, int64_t n) {
      int64_t nan = 0;
      // Infinities are not counted and pass.
      for (int64_t i = 0; i < n; ++i)
        nan += std::isnan(values[i]);
      if (nan)
        throw graphError(graph, node) << "the constant holds " << nan << " of " << n << " values that are not a number";
    }

    // Works out shape and size, checks the limits, and only then allocates the buffer and fills it
    // from raw content or typed values. graphBytes is the running total over the constants read so
    // far and is raised before the allocation.
    void readConstant(const std::string& graph, Node& node, const TensorProto& proto, std::size_t& graphBytes) {
      const DataType dtype = proto.dtype();
      // A size of 0 marks a type the evaluator does not handle.
      if (dataTypeSize(dtype) == 0)
        throw graphError(graph, node) << "constants of type " << dataTypeName(dtype)
                                      << " are not provided (DT_FLOAT, DT_INT32 and DT_INT64 are)";
      const TensorShapeProto& sp = proto.tensor_shape();
      if (sp.unknown_rank())
        throw graphError(graph, node) << "the constant has no known shape";
      if (sp.dim_size() > kMaxRank)
        throw graphError(graph, node) << "the constant has " << sp.dim_size() << " dimensions, at most " << kMaxRank
                                      << " are provided";
      Shape s;
      s.rank = sp.dim_size();
      // Starting at 1 gives a scalar, which has no dimensions, one element; a dimension of 0 makes
      // the total 0 for good.
      int64_t total = 1;
      for (int d = 0; d < s.rank; ++d) {
        const int64_t size = sp.dim(d).size();
        if (size < 0)
          throw graphError(graph, node) << "the constant has a dimension of size " << size;
        s.dim[d] = size;
        // Divides instead of multiplying, so the test itself cannot overflow. With a limit of 100,
        // for instance, a total of 30 and a size of 4 are refused because 30 > 25. The test size >
        // 0 guards the division.
        if (size > 0 && total > kMaxConstElements / size)
          throw graphError(graph, node) << "the constant is too large";
        total *= size;
      }
      const std::size_t bytes = static_cast<std::size_t>(total) * dataTypeSize(dtype);
      // Subtracting from the limit avoids an overflowing sum. graphBytes is raised only after
      // passing this test, so from a start within the limit it stays there and the difference does
      // not wrap below 0.
      if (bytes > kMaxGraphConstantBytes - graphBytes)
        throw graphError(graph, node) << "the constants of the graph would hold more than " << kMaxGraphConstantBytes
                                      << " bytes";
      graphBytes += bytes;
      void* out = nullptr;
      try {
        out = allocate(node, dtype, s);
      } catch (const vyr::Exception& e) {
        // Adds the graph's name and keeps the category.
        throw vyr::Exception(e.category()) << graph << ": " << e.message();
      }
      if (!proto.tensor_content().empty()) {
        // Raw content has to match exactly; there is no filling up as with typed values. Its bytes
        // are taken as they are, in the machine's order.
        if (proto.tensor_content().size() != bytes)
          throw graphError(graph, node) << "the constant's content has " << proto.tensor_content().size()
                                        << " bytes, its shape " << s.str() << " of " << dataTypeName(dtype) << " needs "
                                        << bytes;
        if (bytes)
          std::memcpy(out, proto.tensor_content().data(), bytes);
      } else {
        int64_t given = 0;
        switch (dtype) {
          case DT_FLOAT:
            given = proto.float_val_size();
            // Too many values skip the filling, which leaves the error to the shared check after
            // the switch.
            if (given <= total)
              fillFromField(static_cast<float*>(out), total, proto.float_val());
            break;
          case DT_INT32:
            given = proto.int_val_size();
            if (given <= total)
              fillFromField(static_cast<int32_t*>(out), total, proto.int_val());
            break;
          // DT_INT64: the types not provided were refused above by their size.
          default:
            given = proto.int64_val_size();
            if (given <= total)
              fillFromField(static_cast<int64_t*>(out), total, proto.int64_val());
            break;
        }
        if (given > total)
          throw graphError(graph, node) << "the constant has " << given << " values for its shape " << s.str();
      }
      if (dtype == DT_FLOAT)
        refuseNaN(graph, node, static_cast<const float*>(out), total);
      // Session::run overwrites out when a node is fed; this second record is not touched there.
      node.constant = node.out;
    }

  }  // namespace

  namespace detail {

    std::vector<Node> readNodes(const GraphDef& graph, const std::string& name) {
      // Sized once, so a node's index here is its position in the graph, and inputs can refer to
      // nodes by index.
      std::vector<Node> nodes(graph.node_size());
      for (int i = 0; i < graph.node_size(); ++i) {
        const NodeDef& def = graph.node(i);
        Node& node = nodes[i];
        node.name = def.name();
        node.opName = def.op();
        if (node.name.empty())
          throw vyr::Exception("InvalidGraph") << name << ": node " << i << " has no name";
        if (node.opName.empty())
          throw vyr::Exception("InvalidGraph") << name << ": node '" << node.name << "' has no op";
        auto op = opTable().find(node.opName);
        if (op == opTable().end())
          throw vyr::Exception("InvalidGraph") << name << ": node '" << node.name << "' has op '" << node.opName
                                               << "', which the evaluator does not provide";
        node.op = op->second;
      }
      return nodes;
    }

  }  // namespace detail

  namespace {

    // The checks of one node, in named phases: inputs and types, then the attributes of its op.
    class NodeChecker {
    public:
      // node.inputs must be resolved by now, since arity_ is taken from it. The checker keeps
      // references to everything it is given and is built anew for each node.
      NodeChecker(const std::string& graph, const std::vector<Node>& nodes, const NodeDef& def, Node& node,
                  std::size_t& constantBytes)
          : graph_(graph),
            nodes_(nodes),
            def_(def),
            node_(node),
            constantBytes_(constantBytes),
            attrs_{graph, node, def},
            arity_(static_cast<int>(node.inputs.size())) {}

      // Each branch sets node_.dtype, which the checks of later nodes read through inputType().
      void check() {
        switch (node_.op) {
          case Op::Placeholder:
            return placeholder();
          case Op::Const:
            return constant();
          case Op::Identity:
            return identity();
          case Op::NoOp:
            // It has no data to give; a node that takes it as a float input is refused by
            // expectFloat().
            node_.dtype = DT_INVALID;
            return;
          case Op::MatMul:
            expectInputs(2);
            expectFloat();
            node_.transposeA = attrs_.boolean("transpose_a", false);
            node_.transposeB = attrs_.boolean("transpose_b", false);
            return;
          case Op::BiasAdd:
            return biasAdd();
          case Op::Add:
            expectInputs(2);
            return expectFloat();
          case Op::Relu:
          case Op::Sigmoid:
          case Op::Tanh:
            expectInputs(1);
            return expectFloat();
          case Op::Reshape:
            expectInputs(2);
            expectIndexType(1, "shape");
            node_.dtype = inputType(0);
            return;
          case Op::Squeeze:
            return squeeze();
          case Op::ConcatV2:
            return concat();
          case Op::Conv2D:
            return conv2D();
          case Op::MaxPool:
            return maxPool();
        }
      }

    private:
      vyr::Exception error() const { return graphError(graph_, node_); }
      DataType inputType(int i) const { return nodes_[node_.inputs[i]].dtype; }

      // Comes before any inputType(i) with a fixed index, which could otherwise read past the end
      // of node_.inputs.
      void expectInputs(int count) const {
        if (arity_ != count)
          throw error() << "has " << arity_ << " data inputs, " << count << " expected";
      }
      // A missing T is accepted because the inputs are tested themselves.
      void expectFloat() {
        const DataType t = attrs_.type("T");
        if (t != DT_INVALID && t != DT_FLOAT)
          throw error() << "type " << dataTypeName(t) << " is not provided, only DT_FLOAT";
        for (int i = 0; i < arity_; ++i)
          if (inputType(i) != DT_FLOAT)
            throw error() << "input " << i << " ('" << nodes_[node_.inputs[i]].name << "') is of type "
                          << dataTypeName(inputType(i)) << ", DT_FLOAT expected";
        node_.dtype = DT_FLOAT;
      }
      void expectIndexType(int i, const char* what) const {
        if (inputType(i) != DT_INT32 && inputType(i) != DT_INT64)
          throw error() << "the " << what << " input ('" << nodes_[node_.inputs[i]].name << "') is of type "
                        << dataTypeName(inputType(i)) << ", DT_INT32 or DT_INT64 expected";
      }
      void expectNHWC() const {
        const std::string format = attrs_.string("data_format", "NHWC");
        if (format != "NHWC")
          throw error() << "data_format '" << format << "' is not provided, only NHWC";
      }

      // Window sizes, strides, dilations and paddings are bounded so that every size computed
      // from them (and from a tensor's dimensions) stays exact in 64 bits.
      void readPadding() {
        const std::string padding = attrs_.string("padding", nullptr);
        if (padding == "VALID") {
          node_.padding = Padding::Valid;
        } else if (padding == "SAME") {
          node_.padding = Padding::Same;
        } else if (padding == "EXPLICIT") {
          node_.padding = Padding::Explicit;
          // Eight values, a before/after pair for each of batch, height, width and channels:
          // [0,0,1,2,3,4,0,0] gives explicitPad {1, 2, 3, 4}, that is top, bottom, left, right.
          const std::vector<int64_t> p = attrs_.ints("explicit_paddings", 8, nullptr);
          if (p[0] || p[1] || p[6] || p[7])
            throw error() << "explicit padding of the batch or channel dimension is not provided";
          for (int k = 0; k < 4; ++k) {
            if (p[2 + k] < 0 || p[2 + k] > kMaxWindow)
              throw error() << "explicit padding " << p[2 + k] << " is not in 0.." << kMaxWindow;
            node_.explicitPad[k] = p[2 + k];
          }
        } else {
          throw error() << "padding '" << padding << "' is not one of VALID, SAME, EXPLICIT";
        }
      }
      // Takes the height and width entries of an NHWC list: [1, 2, 3, 1] gives target {2, 3}. A
      // null fallback makes the attribute mandatory.
      void readSpatial(const char* key, int64_t (&target)[2], const std::vector<int64_t>* fallback) {
        const std::vector<int64_t> v = attrs_.ints(key, 4, fallback);
        if (v[0] != 1 || v[3] != 1)
          throw error() << "attribute '" << key << "' must be 1 along the batch and channel dimensions, got [" << v[0]
                        << "," << v[1] << "," << v[2] << "," << v[3] << "]";
        if (v[1] < 1 || v[2] < 1 || v[1] > kMaxWindow || v[2] > kMaxWindow)
          throw error() << "attribute '" << key << "' must lie in 1.." << kMaxWindow << ", got [" << v[0] << "," << v[1]
                        << "," << v[2] << "," << v[3] << "]";
        target[0] = v[1];
        target[1] = v[2];
      }

      void placeholder() {
        expectInputs(0);
        node_.dtype = attrs_.type("dtype");
        if (node_.dtype == DT_INVALID)
          throw error() << "attribute 'dtype' is missing";
        if (dataTypeSize(node_.dtype) == 0)
          throw error() << "inputs of type " << dataTypeName(node_.dtype)
                        << " are not provided (DT_FLOAT, DT_INT32 and DT_INT64 are)";
        // The shape is optional. Without one, or with one of unknown rank, hasDeclaredShape is not
        // set here, and Session::run compares shapes only where it is set.
        const AttrValue* a = findAttr(def_, "shape");
        if (!a)
          return;
        if (a->value_case() != AttrValue::kShape)
          throw attrs_.error("shape", "a tensor shape");
        if (a->shape().unknown_rank())
          return;
        if (a->shape().dim_size() > kMaxRank)
          throw error() << "more than " << kMaxRank << " dimensions are not provided";
        node_.hasDeclaredShape = true;
        node_.declaredShape.rank = a->shape().dim_size();
        // Negative sizes are kept; Session::run lets them match any size.
        for (int d = 0; d < node_.declaredShape.rank; ++d)
          node_.declaredShape.dim[d] = a->shape().dim(d).size();
      }
      void constant() {
        expectInputs(0);
        const AttrValue* value = findAttr(def_, "value");
        if (!value)
          throw error() << "attribute 'value' is missing";
        if (value->value_case() != AttrValue::kTensor)
          throw attrs_.error("value", "a tensor");
        // Compared before the value is read, so a contradiction is reported without allocating
        // anything.
        const DataType declared = attrs_.type("dtype");
        if (declared != DT_INVALID && declared != value->tensor().dtype())
          throw error() << "attribute 'dtype' is " << dataTypeName(declared) << " but the value is "
                        << dataTypeName(value->tensor().dtype());
        readConstant(graph_, node_, value->tensor(), constantBytes_);
        node_.dtype = node_.constant.dtype;
      }
      void identity() {
        expectInputs(1);
        node_.dtype = inputType(0);
        const DataType t = attrs_.type("T");
        if (t != DT_INVALID && t != node_.dtype)
          throw error() << "attribute 'T' is " << dataTypeName(t) << " but the input is " << dataTypeName(node_.dtype);
      }
      void biasAdd() {
        expectInputs(2);
        expectFloat();
        const std::string format = attrs_.string("data_format", "NHWC");
        if (format != "NHWC" && format != "NCHW")
          throw error() << "data_format '" << format << "' is not one of NHWC, NCHW";
        node_.channelsFirst = format == "NCHW";
      }
      void squeeze() {
        expectInputs(1);
        node_.dtype = inputType(0);
        // An absent attribute reads like an empty list, and the count of 0 allows any length.
        // ints() copies the list, so one static can serve all nodes.
        static const std::vector<int64_t> none;
        node_.squeezeDims = attrs_.ints("squeeze_dims", 0, &none);
      }
      void concat() {
        // The last input is the axis, so 2 inputs mean a single tensor.
        if (arity_ < 2)
          throw error() << "has " << arity_ << " data inputs, at least 2 expected";
        if (const AttrValue* a = findAttr(def_, "N")) {
          if (a->value_case() != AttrValue::kI)
            throw attrs_.error("N", "an integer");
          // N counts the tensors without the axis: with three tensors arity_ is 4 and N must be 3.
          if (a->i() != arity_ - 1)
            throw error() << "attribute 'N' is " << a->i() << " but there are " << arity_ - 1
                          << " inputs to concatenate";
        }
        expectIndexType(arity_ - 1, "axis");
        node_.dtype = inputType(0);
        // Input 0 sets the type that the others must share; float is not required.
        for (int i = 1; i < arity_ - 1; ++i)
          if (inputType(i) != node_.dtype)
            throw error() << "input " << i << " is of type " << dataTypeName(inputType(i)) << ", input 0 of "
                          << dataTypeName(node_.dtype);
      }
      void conv2D() {
        expectInputs(2);
        expectFloat();
        expectNHWC();
        readSpatial("strides", node_.stride, nullptr);
        // Strides are mandatory, while missing dilations mean 1, no spacing.
        static const std::vector<int64_t> ones = {1, 1, 1, 1};
        readSpatial("dilations", node_.dilation, &ones);
        readPadding();
      }
      void maxPool() {
        expectInputs(1);
        expectFloat();
        expectNHWC();
        readSpatial("ksize", node_.window, nullptr);
        readSpatial("strides", node_.stride, nullptr);
        readPadding();
        const int64_t* p = node_.explicitPad;
        // A padding as large as the window would allow a window made up of padding alone, with no
        // element to take the maximum of. p[0] and p[1] belong to the height, p[2] and p[3] to the
        // width.
        if (node_.padding == Padding::Explicit &&
            (p[0] >= node_.window[0] || p[1] >= node_.window[0] || p[2] >= node_.window[1] || p[3] >= node_.window[1]))
          throw error() << "explicit padding must be smaller than the window";
      }

      const std::string& graph_;
      const std::vector<Node>& nodes_;
      const NodeDef& def_;
      Node& node_;
      std::size_t& constantBytes_;
      const AttrReader attrs_;
      const int arity_;
    };
  }  // namespace

  // constantBytes belongs to the session's Impl, so it adds up over the nodes and the limit holds
  // for the graph as a whole.
  void Session::Impl::checkNode(const NodeDef& def, Node& node) {
    NodeChecker(graphName, nodes, def, node, constantBytes).check();
  }

}  // namespace tensorflow
