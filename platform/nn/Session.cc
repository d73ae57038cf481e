/*
 * Evaluates a prepared graph on fed tensors. The constructor has Impl build the nodes; run() then
 * asks for a plan matching the input and output names, points the fed nodes at the caller's data,
 * evaluates the planned nodes in order and copies the results out. The nodes hold the intermediate
 * values between these steps, so the lock covers the whole run.
 */
#include "platform/nn/Session.h"

#include <cstring>

#include "platform/nn/SessionInternals.h"

namespace tensorflow {

  using namespace detail;

  bool Session::providesOp(const std::string& op) { return opTable().count(op) != 0; }

  Session::Session(const GraphDef& graph, std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->graphName = std::move(name);
    impl_->build(graph);
  }

  Session::~Session() = default;

  int Session::nodeCount() const { return static_cast<int>(impl_->nodes.size()); }

  const std::string& Session::nodeName(int index) const { return impl_->nodes.at(index).name; }

  void Session::run(const NamedTensorList& inputs, const std::vector<std::string>& outputNames,
                    std::vector<Tensor>* outputs) {
    if (!outputs)
      throw vyr::Exception("InvalidArgument") << "no output list given to the run of " << impl_->graphName;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const Impl::Plan& plan = impl_->planFor(inputs, outputNames);
    std::vector<Node>& nodes = impl_->nodes;

    for (std::size_t k = 0; k < inputs.size(); ++k) {
      Node& node = nodes[plan.feeds[k]];
      const Tensor& t = inputs[k].second;
      if (!t.IsInitialized())
        throw vyr::Exception("InvalidArgument") << "input '" << inputs[k].first << "' is an empty tensor";
      if (t.dtype() != node.dtype)
        throw runError(node) << "input tensor of type " << dataTypeName(t.dtype()) << " given, "
                             << dataTypeName(node.dtype) << " expected";
      if (t.dims() > kMaxRank)
        throw runError(node) << "input tensors of more than " << kMaxRank << " dimensions are not provided";
      const Shape s = shapeOf(t.shape());
      if (node.hasDeclaredShape) {
        bool fits = s.rank == node.declaredShape.rank;
        // A negative declared size fits any size: [-1, 3] accepts [5, 3] and refuses [5, 4].
        for (int d = 0; fits && d < s.rank; ++d)
          fits = node.declaredShape.dim[d] < 0 || node.declaredShape.dim[d] == s.dim[d];
        if (!fits)
          throw runError(node) << "input tensor of shape " << s.str() << " does not fit the declared shape "
                               << node.declaredShape.str();
      }
      node.out.dtype = t.dtype();
      node.out.shape = s;
      // Borrowed, not copied: the caller's tensors have to stay in place until the outputs are
      // copied.
      node.out.data = t.rawData();
    }

    try {
      for (int i : plan.order)
        impl_->evaluate(nodes[i]);
    } catch (const vyr::Exception& e) {
      // This category alone gets the graph's name prepended; others pass on unchanged.
      if (e.category() != "ResourceExhausted")
        throw;
      throw vyr::Exception(e.category()) << impl_->graphName << ": " << e.message();
    }

    outputs->resize(plan.fetches.size());
    for (std::size_t k = 0; k < plan.fetches.size(); ++k) {
      const Value& v = nodes[plan.fetches[k]].out;
      Tensor& t = (*outputs)[k];
      // Outputs are copied because v.data belongs to a node or to an input and may change with the
      // next run.
      void* dst = t.reuseOrAllocate(v.dtype, v.shape.dim.data(), v.shape.rank);
      const std::size_t bytes = static_cast<std::size_t>(v.shape.size()) * dataTypeSize(v.dtype);
      // An empty tensor has nothing to copy, and its pointers may be null.
      if (bytes)
        std::memcpy(dst, v.data, bytes);
    }
  }

}  // namespace tensorflow
