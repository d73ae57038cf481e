/*
 * Appends nodes to one TensorFlow GraphDef and turns it into bytes or a file. The placeholder and
 * constant methods go through node() for name and op, then add their own attributes; inputs are
 * recorded by name, without a look at whether such a node exists. Each of these returns a
 * reference into the graph, which later additions leave valid, so the caller can go on with
 * setAttr. Serialising takes the graph as it stands at that moment.
 */
#include "platform/nn/GraphBuilder.h"

#include "platform/framework/Exception.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstring>
#include <fstream>

namespace vyr::nn {

  namespace {
    void setShape(tensorflow::TensorShapeProto* proto, const std::vector<int64_t>& shape) {
      for (int64_t size : shape)
        proto->add_dim()->set_size(size);
    }
  }  // namespace

  tensorflow::NodeDef& GraphBuilder::placeholder(const std::string& name, const std::vector<int64_t>& shape,
                                                 tensorflow::DataType dtype) {
    // DT_INVALID keeps node() from adding a "T" attribute, since this op carries its type under
    // "dtype".
    tensorflow::NodeDef& n = node("Placeholder", name, {}, tensorflow::DT_INVALID);
    setAttr(n, "dtype", dtype);
    setShape((*n.mutable_attr())["shape"].mutable_shape(), shape);
    return n;
  }

  tensorflow::NodeDef& GraphBuilder::constant(const std::string& name, const std::vector<int64_t>& shape,
                                              const std::vector<float>& values, Encoding encoding) {
    tensorflow::NodeDef& n = node("Const", name, {}, tensorflow::DT_INVALID);
    setAttr(n, "dtype", tensorflow::DT_FLOAT);
    tensorflow::TensorProto* t = (*n.mutable_attr())["value"].mutable_tensor();
    t->set_dtype(tensorflow::DT_FLOAT);
    setShape(t->mutable_tensor_shape(), shape);
    // The values are not compared with the shape here; six values for shape {3, 2} give the 24
    // bytes that readConstant in SessionChecker.cc asks for.
    if (encoding == Encoding::Content) {
      // Raw bytes in the machine's (little-endian) order, as the format stores them.
      std::string bytes(values.size() * sizeof(float), '\0');
      if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
      t->set_tensor_content(bytes);
    } else {
      for (float v : values)
        t->add_float_val(v);
    }
    return n;
  }

  tensorflow::NodeDef& GraphBuilder::constantInt32(const std::string& name, const std::vector<int64_t>& shape,
                                                   const std::vector<int32_t>& values) {
    tensorflow::NodeDef& n = node("Const", name, {}, tensorflow::DT_INVALID);
    setAttr(n, "dtype", tensorflow::DT_INT32);
    tensorflow::TensorProto* t = (*n.mutable_attr())["value"].mutable_tensor();
    t->set_dtype(tensorflow::DT_INT32);
    setShape(t->mutable_tensor_shape(), shape);
    for (int32_t v : values)
      t->add_int_val(v);
    return n;
  }

  tensorflow::NodeDef& GraphBuilder::node(const std::string& op, const std::string& name,
                                          const std::vector<std::string>& inputs, tensorflow::DataType type) {
    tensorflow::NodeDef* n = graph_.add_node();
    n->set_name(name);
    n->set_op(op);
    for (const std::string& input : inputs)
      n->add_input(input);
    if (type != tensorflow::DT_INVALID)
      setAttr(*n, "T", type);
    return *n;
  }

  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, bool value) {
    (*node.mutable_attr())[key].set_b(value);
  }
  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, int64_t value) {
    (*node.mutable_attr())[key].set_i(value);
  }
  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, const std::string& value) {
    (*node.mutable_attr())[key].set_s(value);
  }
  // Without this overload a string literal would pick the bool one, because pointer to bool is a
  // standard conversion and ranks above the one to std::string.
  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, const char* value) {
    (*node.mutable_attr())[key].set_s(value);
  }
  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, const std::vector<int64_t>& values) {
    tensorflow::AttrValue::ListValue* list = (*node.mutable_attr())[key].mutable_list();
    // A second call for the same key replaces the integers instead of adding to them.
    list->clear_i();
    for (int64_t v : values)
      list->add_i(v);
  }
  void GraphBuilder::setAttr(tensorflow::NodeDef& node, const std::string& key, tensorflow::DataType value) {
    (*node.mutable_attr())[key].set_type(value);
  }

  std::string GraphBuilder::serialize() const {
    std::string bytes;
    {
      // The inner scope matters: both streams must be destroyed before bytes is used, as they
      // flush and trim the string on the way out.
      google::protobuf::io::StringOutputStream stream(&bytes);
      google::protobuf::io::CodedOutputStream coded(&stream);
      coded.SetSerializationDeterministic(true);
      if (!graph_.SerializeToCodedStream(&coded))
        throw vyr::Exception("InvalidGraph") << "the graph could not be serialised";
    }
    return bytes;
  }

  void GraphBuilder::write(const std::string& path) const {
    // Serialised before the file is opened, so a failure there leaves an existing file untouched.
    const std::string bytes = serialize();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // A failed open sets the stream's fail state too, so it ends up in the same exception.
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      throw vyr::Exception("FileWriteError") << "cannot write graph file '" << path << "'";
  }

}  // namespace vyr::nn
