#ifndef PLATFORM_NN_SESSION_H
#define PLATFORM_NN_SESSION_H

// A graph prepared for evaluation on the CPU.
//
// Construction checks the whole graph once: every op is one the evaluator provides, every input
// names an existing node, the graph has no cycle, element types fit the ops, attributes have the
// right kinds. It fixes the evaluation order and evaluates the constants. The session keeps all
// it needs, so the graph definition may be released afterwards.
//
// run() evaluates only the nodes that the requested outputs depend on, stopping at the fed
// nodes; the order for a given set of input and output names is worked out on the first run
// with those names and kept. Every node keeps its output buffer from one run to the next.
// Runs of one session are serialised, each on the calling thread.

#include "platform/nn/GraphDef.pb.h"
#include "platform/nn/Tensor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tensorflow {

  using NamedTensor = std::pair<std::string, Tensor>;
  using NamedTensorList = std::vector<NamedTensor>;

  class Session {
  public:
    // `name` identifies the graph in error messages (its file, for a loaded graph).
    explicit Session(const GraphDef& graph, std::string name = "graph");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Feeds the named inputs ("node" or "node:0"), evaluates and puts the named outputs into
    // *outputs, in the order of outputNames. Tensors already in *outputs are reused when their
    // buffer is theirs alone and large enough.
    void run(const NamedTensorList& inputs, const std::vector<std::string>& outputNames, std::vector<Tensor>* outputs);

    // Whether the evaluator provides an op ("MatMul", "Conv2D", ...).
    static bool providesOp(const std::string& op);

    // Number of nodes in the graph, and a node's name by index (in graph order).
    int nodeCount() const;
    const std::string& nodeName(int index) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };

}  // namespace tensorflow

#endif
