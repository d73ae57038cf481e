#ifndef PLATFORM_NN_GRAPHBUILDER_H
#define PLATFORM_NN_GRAPHBUILDER_H

// Builds GraphDefs in code, in the form the usual freezing tools write them: nodes in order,
// element types in "dtype"/"T" attributes, weights as raw little-endian tensor content and
// scalars as typed values. Used by the graph-writing tool and by tests.
//
//   vyr::nn::GraphBuilder g;
//   g.placeholder("x", {-1, 3});
//   g.constant("w", {3, 2}, {1, 2, 3, 4, 5, 6});
//   g.node("MatMul", "y", {"x", "w"});
//   g.write("graph.pb");

#include "platform/nn/GraphDef.pb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::nn {

  class GraphBuilder {
  public:
    // How a float constant carries its values.
    enum class Encoding { Content, Values };

    tensorflow::NodeDef& placeholder(const std::string& name, const std::vector<int64_t>& shape,
                                     tensorflow::DataType dtype = tensorflow::DT_FLOAT);
    // `values` may be shorter than the shape with Encoding::Values (the last one fills the rest).
    tensorflow::NodeDef& constant(const std::string& name, const std::vector<int64_t>& shape,
                                  const std::vector<float>& values, Encoding encoding = Encoding::Content);
    tensorflow::NodeDef& constantInt32(const std::string& name, const std::vector<int64_t>& shape,
                                       const std::vector<int32_t>& values);
    // Any op, with attribute "T" set to `type` unless it is DT_INVALID.
    tensorflow::NodeDef& node(const std::string& op, const std::string& name, const std::vector<std::string>& inputs,
                              tensorflow::DataType type = tensorflow::DT_FLOAT);

    static void setAttr(tensorflow::NodeDef& node, const std::string& key, bool value);
    static void setAttr(tensorflow::NodeDef& node, const std::string& key, int64_t value);
    static void setAttr(tensorflow::NodeDef& node, const std::string& key, const std::string& value);
    static void setAttr(tensorflow::NodeDef& node, const std::string& key, const char* value);
    static void setAttr(tensorflow::NodeDef& node, const std::string& key, const std::vector<int64_t>& values);
    static void setAttr(tensorflow::NodeDef& node, const std::string& key, tensorflow::DataType value);

    tensorflow::GraphDef& graph() { return graph_; }
    const tensorflow::GraphDef& graph() const { return graph_; }

    // The serialised graph; the same graph gives the same bytes (attributes in key order).
    std::string serialize() const;
    void write(const std::string& path) const;

  private:
    tensorflow::GraphDef graph_;
  };

}  // namespace vyr::nn

#endif
