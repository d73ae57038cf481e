/*
 * These free functions check their arguments and then hand the work to Session. Loading a graph
 * builds a throwaway session just for its checks, so a graph that passes loadGraphDef is examined
 * again when createSession builds the one to be run. Protobuf messages go through one handler for
 * the whole process, filtered by the shared logLevel, which is atomic because messages may come
 * from several threads.
 */
#include "platform/nn/TensorFlow.h"

#include "platform/framework/Exception.h"

#include <google/protobuf/stubs/logging.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

namespace tensorflow {

  namespace {

    // Least severity printed: 0 information, 1 warnings, 2 errors, 3 nothing.
    std::atomic<int> logLevel{0};

    // Prints a message when its severity reaches logLevel: at 1, warnings and errors pass and
    // information is dropped. Fatal messages are printed even at 3, where all others are silent.
    void protobufLogHandler(google::protobuf::LogLevel level, const char* filename, int line,
                            const std::string& message) {
      int severity = 0;
      switch (level) {
        case google::protobuf::LOGLEVEL_INFO:
          severity = 0;
          break;
        case google::protobuf::LOGLEVEL_WARNING:
          severity = 1;
          break;
        default:
          severity = 2;
          break;
      }
      if (severity >= logLevel.load() || level == google::protobuf::LOGLEVEL_FATAL)
        std::cerr << "[nn "
                  << (severity == 0   ? "info"
                      : severity == 1 ? "warning"
                                      : "error")
                  << "] " << filename << ":" << line << ": " << message << std::endl;
    }

    // The static's initialiser runs once even with concurrent callers, so repeated calls cost
    // little and do not set the handler again.
    void installLogHandler() {
      static const bool installed = [] {
        google::protobuf::SetLogHandler(&protobufLogHandler);
        return true;
      }();
      (void)installed;
    }

  }  // namespace

  // Takes exactly one character, so "" and "10" are refused, and a refused level leaves the
  // present one in force.
  void setLogging(const std::string& level) {
    if (level.size() != 1 || level[0] < '0' || level[0] > '3')
      throw vyr::Exception("InvalidArgument") << "logging level '" << level << "' is not one of \"0\" to \"3\"";
    installLogHandler();
    logLevel = level[0] - '0';
  }

  std::unique_ptr<GraphDef> loadGraphDef(const std::string& path) {
    // Done before parsing, so that parser messages take this layer's format even if setLogging was
    // never called.
    installLogHandler();
    std::ifstream file(path, std::ios::binary);
    if (!file)
      throw vyr::Exception("InvalidGraph") << "cannot open graph file '" << path << "'";
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
      throw vyr::Exception("InvalidGraph") << "cannot read graph file '" << path << "'";
    // Protobuf takes message sizes as int, so a longer file has to be refused before the parse.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw vyr::Exception("InvalidGraph") << "graph file '" << path << "' is too large (" << bytes.size() << " bytes)";

    auto graph = std::make_unique<GraphDef>();
    if (!graph->ParseFromString(bytes))
      throw vyr::Exception("InvalidGraph") << "graph file '" << path << "' (" << bytes.size()
                                           << " bytes) is not a valid graph definition: it is truncated, or not "
                                              "a binary GraphDef, or has fields of the wrong types";
    // The whole check of a session, so that every fault of the graph (an op the evaluator does
    // not provide, inputs naming no node, attributes of the wrong kind, ...) is reported here,
    // naming the file.
    Session check(*graph, "graph file '" + path + "'");
    return graph;
  }

  // Only adds the null check; the overload for a reference does the rest.
  std::unique_ptr<Session> createSession(const GraphDef* graphDef, int nThreads) {
    if (!graphDef)
      throw vyr::Exception("InvalidArgument") << "no graph definition given to create a session";
    return createSession(*graphDef, nThreads);
  }

  // nThreads is validated but not passed on, so a larger number changes nothing in the session.
  // Faults of the graph come out of the Session constructor.
  std::unique_ptr<Session> createSession(const GraphDef& graphDef, int nThreads) {
    if (nThreads < 1)
      throw vyr::Exception("InvalidArgument") << "a session needs at least 1 thread, " << nThreads << " requested";
    return std::make_unique<Session>(graphDef);
  }

  // Rejects a null session and any pool name but "no_threads" before anything is evaluated, then
  // forwards the other arguments unchanged.
  void run(Session* session, const NamedTensorList& inputs, const std::vector<std::string>& outputNames,
           std::vector<Tensor>* outputs, const std::string& threadPoolName) {
    if (!session)
      throw vyr::Exception("InvalidArgument") << "no session given to run";
    if (threadPoolName != "no_threads")
      throw vyr::Exception("InvalidArgument")
          << "thread pool '" << threadPoolName << "' is not available; \"no_threads\" runs on the calling thread";
    session->run(inputs, outputNames, outputs);
  }

}  // namespace tensorflow
