// Fuzz target: graph files (serialized GraphDef). Every input must give a session, which then
// runs on a small input when it has a placeholder "x", or a vyr::Exception naming the graph.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/nn/TensorFlow.h"

namespace {
  // Elements the graph's constants declare; large graphs are only built, not run, so that an
  // input is about faults and not about how long a big product takes.
  long double constantElements(const tensorflow::GraphDef& graph) {
    long double total = 0;
    for (const auto& node : graph.node()) {
      auto it = node.attr().find("value");
      if (it == node.attr().end() || !it->second.has_tensor())
        continue;
      long double n = 1;
      for (const auto& d : it->second.tensor().tensor_shape().dim())
        n *= d.size() > 0 ? (long double)d.size() : 1.0L;
      total += n;
    }
    return total;
  }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tensorflow::GraphDef graph;
  if (!graph.ParseFromArray(data, static_cast<int>(size)))
    return 0;  // not a graph file: the loader reports this, the session never sees it
  try {
    auto session = tensorflow::createSession(graph);
    if (constantElements(graph) > 1e5L)
      return 0;
    for (int i = 0; i < session->nodeCount(); ++i) {
      if (session->nodeName(i) != "x")
        continue;
      tensorflow::Tensor x(tensorflow::DT_FLOAT, tensorflow::TensorShape({1, 4, 4, 1}));
      auto flat = x.flat<float>();
      for (int k = 0; k < 16; ++k)
        flat(k) = float(k);
      std::vector<tensorflow::Tensor> out;
      session->run({{"x", x}}, {session->nodeName(session->nodeCount() - 1)}, &out);
    }
  } catch (const vyr::Exception&) {
  }
  return 0;
}
