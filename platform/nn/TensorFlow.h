#ifndef PLATFORM_NN_TENSORFLOW_H
#define PLATFORM_NN_TENSORFLOW_H

// The calls of the neural-network layer: frozen graph files are read into a GraphDef, a session
// is created from a GraphDef, and run with named input tensors.
//
//   tensorflow::setLogging("0");
//   std::unique_ptr<tensorflow::GraphDef> graph = tensorflow::loadGraphDef(path);
//   std::unique_ptr<tensorflow::Session> session = tensorflow::createSession(graph.get(), 1);
//   tensorflow::Tensor input(tensorflow::DT_FLOAT, tensorflow::TensorShape({1, 4, 4, 3}));
//   std::vector<tensorflow::Tensor> outputs;
//   tensorflow::run(session.get(), {{"encoder_input", input}}, {"encoded"}, &outputs, "no_threads");
//
// Errors are vyr::Exception: "InvalidGraph" for a file or graph that cannot be read or evaluated,
// "InvalidArgument" for a call with unsuitable arguments (unknown names, wrong element types or
// shapes of the inputs).

#include "platform/nn/GraphDef.pb.h"
#include "platform/nn/Session.h"
#include "platform/nn/Tensor.h"
#include "platform/nn/TensorShape.h"

#include <memory>
#include <string>
#include <vector>

namespace tensorflow {

  // Sets the least severity of the messages the layer (and the protobuf parser under it) prints
  // on the standard error: "0" everything, "1" warnings and errors, "2" errors, "3" nothing.
  void setLogging(const std::string& level = "3");

  // Reads a binary GraphDef file and checks it as createSession does, so that a graph that
  // cannot be evaluated (no node, an op the evaluator does not provide, ...) fails here with an
  // error naming the file.
  std::unique_ptr<GraphDef> loadGraphDef(const std::string& path);

  // Prepares a graph for evaluation (see Session). The evaluation always runs on the calling
  // thread; nThreads must be at least 1.
  std::unique_ptr<Session> createSession(const GraphDef* graphDef, int nThreads = 1);
  std::unique_ptr<Session> createSession(const GraphDef& graphDef, int nThreads = 1);

  // Runs the session. The thread-pool option selects where the evaluation runs; "no_threads"
  // (on the calling thread) is the one there is.
  void run(Session* session, const NamedTensorList& inputs, const std::vector<std::string>& outputNames,
           std::vector<Tensor>* outputs, const std::string& threadPoolName = "no_threads");

}  // namespace tensorflow

#endif
