/*
 * Nodes are handled by their position in the GraphDef: index maps a name to that position, and
 * node inputs, topoOrder and a plan's feeds, fetches and order all hold positions. build fills
 * these tables in a fixed sequence, where each step reads what the one before it left. planFor
 * then works on the finished tables: it cuts topoOrder down to the nodes one request needs and
 * keeps the result in plans, so that repeating the request skips the graph walk.
 */
#include <algorithm>
#include <string>

#include "platform/nn/SessionInternals.h"

// Builds the node table of a graph (names, inputs, topological order) and plans the runs: which
// nodes a set of fed inputs and fetched outputs needs, in order.

namespace tensorflow {

  using namespace detail;

  // Expects an empty index, since a name already in it counts as a duplicate. The order of steps
  // matters: resolveInputs looks names up in index, sortTopologically counts the inputs found
  // there, and checkNode runs along topoOrder, so a node's inputs are checked before the node
  // itself.
  void Session::Impl::build(const GraphDef& graph) {
    if (graph.node_size() == 0)
      throw vyr::Exception("InvalidGraph") << graphName << " has no node";
    nodes = readNodes(graph, graphName);
    index.reserve(nodes.size());
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
      if (!index.emplace(nodes[i].name, i).second)
        throw vyr::Exception("InvalidGraph") << graphName << ": two nodes are named '" << nodes[i].name << "'";
    resolveInputs(graph);
    sortTopologically();
    for (int i : topoOrder)
      checkNode(graph.node(i), nodes[i]);
  }

  // Turns input strings into positions in node.inputs, keeping their order and any repeats. For
  // example "a" and "a:0" both give the position of a, "a:1" is refused because a node has one
  // output, and "^a" must name a node but adds no input.
  void Session::Impl::resolveInputs(const GraphDef& graph) {
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
      Node& node = nodes[i];
      for (const std::string& input : graph.node(i).input()) {
        const bool control = !input.empty() && input[0] == '^';
        std::string target = control ? input.substr(1) : input;
        int64_t output = 0;
        const auto colon = target.rfind(':');
        if (!control && colon != std::string::npos) {
          const std::string suffix = target.substr(colon + 1);
          // Fewer than 10 digits keeps std::stoll within range, so an overlong index gives the
          // graph error below instead of a standard library exception.
          const bool digits = !suffix.empty() && suffix.size() < 10 &&
                              std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
          if (!digits)
            throw graphError(graphName, node) << "input '" << input << "' is not of the form node or node:index";
          output = std::stoll(suffix);
          target.resize(colon);
        }
        auto it = index.find(target);
        if (it == index.end())
          throw graphError(graphName, node) << "input '" << input << "' names no node of the graph";
        if (control)
          continue;  // order-only dependencies do not matter for evaluation
        const Node& source = nodes[it->second];
        if (source.op == Op::NoOp)
          throw graphError(graphName, node)
              << "input '" << input << "' is node '" << source.name << "' (NoOp), which has no output";
        if (output != 0)
          throw graphError(graphName, node) << "input '" << input << "' asks for output " << output << " of node '"
                                            << source.name << "' (" << source.opName << "), which has one output";
        node.inputs.push_back(it->second);
      }
    }
  }

  // Counts the unmet inputs of each node and releases a node when its count reaches zero. A node
  // that uses the same input twice is counted twice and also listed twice in users, so the two
  // decrements still bring it to zero.
  void Session::Impl::sortTopologically() {
    const int n = static_cast<int>(nodes.size());
    std::vector<int> pending(n, 0);
    std::vector<std::vector<int>> users(n);
    for (int i = 0; i < n; ++i)
      for (int input : nodes[i].inputs) {
        ++pending[i];
        users[input].push_back(i);
      }
    topoOrder.clear();
    topoOrder.reserve(n);
    // Ready nodes are taken in graph order, so a graph already in order keeps it.
    for (int i = 0; i < n; ++i)
      if (pending[i] == 0)
        topoOrder.push_back(i);
    // topoOrder serves as the work queue while it grows, so the loop must go by index and read
    // size() afresh each time.
    for (std::size_t k = 0; k < topoOrder.size(); ++k)
      for (int user : users[topoOrder[k]])
        if (--pending[user] == 0)
          topoOrder.push_back(user);
    // Nodes on a cycle wait for each other and never reach zero, so a short order is the sign of a
    // cycle.
    if (static_cast<int>(topoOrder.size()) != n) {
      for (int i = 0; i < n; ++i)
        if (pending[i] > 0)
          throw graphError(graphName, nodes[i]) << "the node depends on its own output (the graph has a cycle)";
    }
  }

  // Accepts "x" and "x:0" for the same node. Another suffix, as in "x:1", stays part of the name
  // looked up. The size test leaves a bare ":0" whole, so the base never becomes empty.
  int Session::Impl::resolveName(const std::string& name, const char* what) const {
    std::string_view base = name;
    if (base.size() > 2 && base.substr(base.size() - 2) == ":0")
      base.remove_suffix(2);
    auto it = index.find(std::string(base));
    if (it == index.end())
      throw vyr::Exception("InvalidArgument") << what << " '" << name << "' names no node of " << graphName;
    return it->second;
  }

  // The names are compared as spelled and in order, so "x" and "x:0" get separate plans, as do the
  // same feeds in another order. This keeps feeds[i] in step with inputs[i]. Use the returned
  // reference only until the next call, which may add or drop plans.
  const Session::Impl::Plan& Session::Impl::planFor(const NamedTensorList& inputs,
                                                    const std::vector<std::string>& outputNames) {
    for (const Plan& plan : plans) {
      if (plan.fetchNames != outputNames || plan.feedNames.size() != inputs.size())
        continue;
      bool same = true;
      for (std::size_t i = 0; same && i < inputs.size(); ++i)
        same = plan.feedNames[i] == inputs[i].first;
      if (same)
        return plan;
    }

    Plan plan;
    plan.fetchNames = outputNames;
    std::vector<char> fed(nodes.size(), 0);
    for (const NamedTensor& input : inputs) {
      const int i = resolveName(input.first, "input");
      // Marking by node rather than by name also catches "x" and "x:0" given together.
      if (fed[i])
        throw vyr::Exception("InvalidArgument") << "node '" << nodes[i].name << "' is fed more than once";
      fed[i] = 1;
      if (nodes[i].op == Op::NoOp)
        throw vyr::Exception("InvalidArgument") << "input '" << input.first << "' is a NoOp node, which has no value";
      plan.feedNames.push_back(input.first);
      plan.feeds.push_back(i);
    }
    std::vector<char> needed(nodes.size(), 0);
    std::vector<int> stack;
    for (const std::string& name : outputNames) {
      const int i = resolveName(name, "output");
      if (nodes[i].op == Op::NoOp)
        throw vyr::Exception("InvalidArgument") << "output '" << name << "' is a NoOp node, which has no value";
      plan.fetches.push_back(i);
      stack.push_back(i);
    }
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (needed[i])
        continue;
      needed[i] = 1;
      // A fed node ends the walk, since its value is given. With x -> a -> b, feeding a and
      // fetching b leaves order with b alone, and x may stay unfed.
      if (fed[i])
        continue;
      for (int input : nodes[i].inputs)
        stack.push_back(input);
    }
    // Filtering topoOrder keeps inputs ahead of their users. A placeholder is an error only when
    // this request reaches it.
    for (int i : topoOrder) {
      if (!needed[i] || fed[i])
        continue;
      if (nodes[i].op == Op::Placeholder)
        throw vyr::Exception("InvalidArgument") << "placeholder '" << nodes[i].name << "' of " << graphName
                                                << " is needed for the requested outputs but no input tensor was given";
      plan.order.push_back(i);
    }
    // A few sets of names are typical; keep the latest ones.
    if (plans.size() >= 16)
      plans.erase(plans.begin());
    plans.push_back(std::move(plan));
    return plans.back();
  }

}  // namespace tensorflow
