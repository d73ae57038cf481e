// Reading graph files, checking graphs at session creation, and the errors of the session calls.

#include "platform/framework/Exception.h"
#include "platform/nn/GraphBuilder.h"
#include "platform/nn/TensorFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

  using tensorflow::DT_FLOAT;
  using testing::AllOf;
  using testing::HasSubstr;
  using vyr::nn::GraphBuilder;

  // Each test picks its own name, because a second use of the same name in the directory opens the
  // same file.
  std::string tempPath(const std::string& name) { return testing::TempDir() + "nn-graph-test-" + name; }

  // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
  // closed before the path is returned and a reader sees all the bytes. Binary mode keeps
  // line-feed bytes as they are, and truncation drops the rest of a longer earlier file. The
  // explicit length keeps zero bytes inside the string.
  std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }

  // Runs f and gives back the text of the vyr::Exception it throws. An exception of another type
  // is not caught and fails the test. When nothing is thrown the result is "no error", so a
  // substring check on it fails with a readable text instead of passing.
  template <typename F>
  std::string errorOf(F&& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "no error";
  }

  // x [-1,3] -> relu(x W + b) with W = [[1,0],[0,1],[1,1]], b = [0.5,-10].
  GraphBuilder denseGraph() {
    // The order of the calls fixes the node indices: x 0, w 1, b 2, mm 3, ba 4, y 5. Tests below
    // reach mm as node(3) and y as node(5), so a node inserted here shifts what they change or
    // check.
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    g.constant("w", {3, 2}, {1, 0, 0, 1, 1, 1});
    // This constant goes through the typed value field, so that a run of this graph also depends
    // on that encoding being read.
    g.constant("b", {2}, {0.5f, -10.f}, GraphBuilder::Encoding::Values);
    GraphBuilder::setAttr(g.node("MatMul", "mm", {"x", "w"}), "transpose_b", false);
    g.node("BiasAdd", "ba", {"mm", "b"});
    g.node("Relu", "y", {"ba"});
    return g;
  }

  // Evaluates denseGraph for one row; x must hold exactly 3 values, since a longer one would be
  // copied past the end of the input tensor. For (1,2,3), mm is (1+3, 2+3) = (4,5), the bias makes
  // it (4.5,-5), and Relu leaves (4.5,0). The values are copied into a vector, so the result
  // outlives the output tensors.
  std::vector<float> runDense(tensorflow::Session* session, const std::vector<float>& x) {
    tensorflow::Tensor input(DT_FLOAT, tensorflow::TensorShape({1, 3}));
    std::copy(x.begin(), x.end(), input.flat<float>().data());
    std::vector<tensorflow::Tensor> outputs;
    tensorflow::run(session, {{"x", input}}, {"y"}, &outputs, "no_threads");
    auto flat = outputs.at(0).flat<float>();
    return std::vector<float>(flat.begin(), flat.end());
  }

  TEST(GraphFile, RoundTripKeepsNodesAndEvaluates) {
    const GraphBuilder g = denseGraph();
    const std::string path = tempPath("dense.pb");
    g.write(path);
    std::unique_ptr<tensorflow::GraphDef> loaded = tensorflow::loadGraphDef(path);
    ASSERT_EQ(loaded->node_size(), 6);
    EXPECT_EQ(loaded->node(0).name(), "x");
    EXPECT_EQ(loaded->node(5).name(), "y");
    EXPECT_EQ(loaded->node(3).op(), "MatMul");
    EXPECT_EQ(loaded->node(3).input(1), "w");
    // The same message, field for field.
    GraphBuilder reloaded;
    reloaded.graph() = *loaded;
    // Bytes are compared, so this needs serialize() to write the attributes of two equal graphs in
    // the same order.
    EXPECT_EQ(reloaded.serialize(), g.serialize());

    auto session = tensorflow::createSession(loaded.get(), 1);
    loaded.reset();  // the session keeps what it needs
    EXPECT_EQ(runDense(session.get(), {1, 2, 3}), (std::vector<float>{4.5f, 0.f}));
    // mm is (-1+3, 20+3) = (2,23), and with the bias (2.5,13). Both stay positive, so this row
    // shows the second column passing Relu, which the row before cut to 0.
    EXPECT_EQ(runDense(session.get(), {-1, 20, 3}), (std::vector<float>{2.5f, 13.f}));
  }

  // Files of the training tools carry fields the reader does not know (the function library,
  // versions, per-node debug information); they are skipped.
  TEST(GraphFile, FieldsOutsideTheReadSubsetAreSkipped) {
    // A serialized message can be extended by appending further fields, so the extra bytes need no
    // change to what the builder wrote.
    std::string bytes = denseGraph().serialize();
    // The length is given because the bytes end in a zero, which a string made from the bare
    // literal would lose.
    bytes += std::string("\x12\x04\x0a\x02\x0a\x00", 6);  // library { function { } }
    bytes += std::string("\x22\x02\x08\x1b", 4);          // versions { producer: 27 }
    // A last node "z" = Identity(y) with experimental_debug_info (field 6) and an unknown field 99.
    const std::string node = std::string("\x0a\x01z\x12\x08Identity\x1a\x01y\x32\x02\x0a\x00\x9a\x06\x01q", 24);
    // The length prefix fits in one byte only for nodes under 128 bytes; this one has 24. A longer
    // node would need a prefix of several bytes.
    bytes += std::string("\x0a") + char(node.size()) + node;
    const std::string path = writeFile("extra-fields.pb", bytes);
    auto graph = tensorflow::loadGraphDef(path);
    ASSERT_EQ(graph->node_size(), 7);
    // The producer number does come back in the loaded definition, while the graph still loads and
    // runs with the other extra fields present.
    EXPECT_EQ(graph->versions().producer(), 27);
    EXPECT_EQ(graph->node(6).op(), "Identity");
    auto session = tensorflow::createSession(graph.get());
    tensorflow::Tensor x(DT_FLOAT, tensorflow::TensorShape({1, 3}));
    // Only the third element is set, so the expected result counts on a new tensor holding zeros.
    // With x = (0,0,1), mm is (1,1), the bias gives (1.5,-9) and Relu (1.5,0).
    x.flat<float>()(2) = 1.f;
    std::vector<tensorflow::Tensor> out;
    // Asking for "z" shows that the node appended by hand is wired to y and not merely listed.
    tensorflow::run(session.get(), {{"x", x}}, {"z"}, &out);
    EXPECT_EQ(std::vector<float>(out[0].flat<float>().begin(), out[0].flat<float>().end()),
              (std::vector<float>{1.5f, 0.f}));
  }

  // The same op is refused on both paths: loadGraphDef adds the file's path to the message, while
  // createSession, given a graph from memory, has only the node to name.
  TEST(GraphFile, UnknownOpIsNamedWithItsNodeAtLoadAndAtSessionCreation) {
    GraphBuilder g = denseGraph();
    g.node("Softmax", "dense/Softmax", {"y"});
    const std::string path = tempPath("softmax.pb");
    g.write(path);
    EXPECT_THAT(errorOf([&] { tensorflow::loadGraphDef(path); }),
                AllOf(HasSubstr("InvalidGraph"), HasSubstr(path), HasSubstr("node 'dense/Softmax' has op 'Softmax'")));
    EXPECT_THAT(errorOf([&] { tensorflow::createSession(g.graph()); }),
                AllOf(HasSubstr("InvalidGraph"), HasSubstr("node 'dense/Softmax' has op 'Softmax'")));
  }

  // Tries each proper prefix of the file, from 0 bytes to one byte short of the whole. Only
  // vyr::Exception is counted, so another exception type ends the test at once.
  TEST(GraphFile, EveryTruncationIsAnErrorOrAGraphNeverACrash) {
    const std::string bytes = denseGraph().serialize();
    int errors = 0;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      // The same file is overwritten in each round; the truncation in writeFile keeps bytes of an
      // earlier round from remaining.
      const std::string path = writeFile("cut.pb", bytes.substr(0, cut));
      try {
        auto graph = tensorflow::loadGraphDef(path);
        auto session = tensorflow::createSession(graph.get());
        // The run is needed for cuts that fall between nodes. A file ending after "ba", for
        // example, is a whole graph that loads and gets a session, and it fails only here, because
        // "y" names no node.
        runDense(session.get(), {1, 2, 3});
      } catch (const vyr::Exception&) {
        ++errors;
      }
    }
    // Only a cut between whole nodes leaves a readable graph, and none of those has "y".
    EXPECT_EQ(errors, int(bytes.size()));
    // Without its last byte the file ends inside node y, so it is the parsing that must fail, not
    // a later check.
    EXPECT_THAT(errorOf([&] { tensorflow::loadGraphDef(writeFile("cut.pb", bytes.substr(0, bytes.size() - 1))); }),
                HasSubstr("is not a valid graph definition"));
  }

  struct MalformedCase {
    // Serves as the test's suffix and as the file name, so it must be unique among the cases and
    // made of letters and digits, as GoogleTest asks.
    std::string name;
    std::string bytes;
    // A part of the expected error, which is looked for together with "InvalidGraph" and the path.
    std::string message;
  };

  class MalformedFileTest : public testing::TestWithParam<MalformedCase> {};

  TEST_P(MalformedFileTest, ClearErrorNamingTheFile) {
    const std::string path = writeFile(GetParam().name + ".pb", GetParam().bytes);
    EXPECT_THAT(errorOf([&] { tensorflow::loadGraphDef(path); }),
                AllOf(HasSubstr("InvalidGraph"), HasSubstr(path), HasSubstr(GetParam().message)));
  }

  // The cases are of two sorts: bytes that cannot be parsed, and bytes that parse but leave no
  // node, no name or no op. In NameAsNumber the literal is split before "Const" because a
  // hexadecimal escape takes in all hex digits that follow, and the C would otherwise become part
  // of it.
  INSTANTIATE_TEST_SUITE_P(
      Files, MalformedFileTest,
      testing::Values(MalformedCase{"Empty", "", "has no node"},
                      MalformedCase{"Text", "this is not a graph\n", "is not a valid graph definition"},
                      // A length prefix running past the end of the file.
                      MalformedCase{"LengthPastEnd", std::string("\x0a\x7f\x0a\x01x", 5),
                                    "is not a valid graph definition"},
                      // The node field written as a number: not a node at all.
                      MalformedCase{"NodeAsNumber", std::string("\x08\x01", 2), "has no node"},
                      // A node whose name is written as a number.
                      MalformedCase{"NameAsNumber",
                                    std::string("\x0a\x09\x08\x05\x12\x05"
                                                "Const",
                                                11),
                                    "node 0 has no name"},
                      MalformedCase{"NoOpName", std::string("\x0a\x03\x0a\x01x", 5), "node 'x' has no op"}),
      [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

  TEST(GraphFile, AttributeOfTheWrongKindIsReportedAtLoadNamingTheFile) {
    GraphBuilder g = denseGraph();
    // Index 3 is mm. The cast makes the attribute an integer, which replaces the bool set by
    // denseGraph; a 1 is not accepted as true.
    GraphBuilder::setAttr(*g.graph().mutable_node(3), "transpose_b", int64_t(1));
    const std::string path = tempPath("wrong-attribute.pb");
    g.write(path);
    // The expected text is one piece, so the order of file, node, op and attribute in the message
    // is fixed too.
    EXPECT_THAT(errorOf([&] { tensorflow::loadGraphDef(path); }),
                HasSubstr("InvalidGraph: graph file '" + path +
                          "': node 'mm' (MatMul): attribute 'transpose_b' must be a bool"));
  }

  TEST(GraphFile, MissingFileIsAnError) {
    EXPECT_THAT(errorOf([] { tensorflow::loadGraphDef(tempPath("does-not-exist.pb")); }),
                HasSubstr("cannot open graph file"));
  }

  // ---- graphs rejected at session creation ----

  struct BadGraphCase {
    std::string name;
    // Fills an empty builder when the test runs, not when the cases are listed.
    std::function<void(GraphBuilder&)> build;
    std::string message;
  };

  class BadGraphTest : public testing::TestWithParam<BadGraphCase> {};

  TEST_P(BadGraphTest, RejectedAtSessionCreation) {
    GraphBuilder g;
    // The call stands outside errorOf, so an exception thrown while building fails the test and
    // cannot be taken for the expected rejection.
    GetParam().build(g);
    // Nothing is fed or run, so the error has to come from creating the session.
    EXPECT_THAT(errorOf([&] { tensorflow::createSession(g.graph()); }),
                AllOf(HasSubstr("InvalidGraph"), HasSubstr(GetParam().message)));
  }

  INSTANTIATE_TEST_SUITE_P(
      Graphs, BadGraphTest,
      testing::Values(
          BadGraphCase{"NoNode", [](GraphBuilder&) {}, "graph has no node"},
          BadGraphCase{"InputNamesNoNode", [](GraphBuilder& g) { g.node("Relu", "r", {"missing"}); },
                       "node 'r' (Relu): input 'missing' names no node"},
          BadGraphCase{"DuplicateName",
                       [](GraphBuilder& g) {
                         // The builder takes both nodes without complaint; the clash of names is
                         // found by the session.
                         g.placeholder("x", {1});
                         g.placeholder("x", {1});
                       },
                       "two nodes are named 'x'"},
          BadGraphCase{"Cycle",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1});
                         // Inputs are given by name, so "a" can refer to "b" before that node
                         // exists, and this is how the loop a, b, a gets built.
                         g.node("AddV2", "a", {"x", "b"});
                         g.node("Relu", "b", {"a"});
                       },
                       "(the graph has a cycle)"},
          BadGraphCase{"SecondOutput",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1});
                         // The part after the colon picks an output of the node. A placeholder has
                         // output 0 only, which "x" alone also means.
                         g.node("Relu", "r", {"x:1"});
                       },
                       "input 'x:1' asks for output 1 of node 'x' (Placeholder)"},
          BadGraphCase{"WrongArity",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1});
                         g.node("MatMul", "m", {"x"});
                       },
                       "node 'm' (MatMul): has 1 data inputs, 2 expected"},
          BadGraphCase{"BoolAttributeAsString",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1});
                         // One node serves as both operands, which is allowed, so the string in
                         // place of a bool is the only thing wrong.
                         GraphBuilder::setAttr(g.node("MatMul", "m", {"x", "x"}), "transpose_a", "yes");
                       },
                       "node 'm' (MatMul): attribute 'transpose_a' must be a bool"},
          // Sizes that would make the output size overflow 64 bits, refused when the session is made.
          BadGraphCase{"StrideBeyondTheLimit",
                       [](GraphBuilder& g) {
                         // With each dimension unknown, the refusal must come from the attribute
                         // alone and not from a computed output size.
                         g.placeholder("x", {-1, -1, -1, -1});
                         g.constant("f", {1, 1, 1, 1}, {1});
                         auto& conv = g.node("Conv2D", "c", {"x", "f"});
                         // The height stride is 2^40, far above the limit of 1048576 = 2^20.
                         GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, int64_t(1) << 40, 1, 1});
                         GraphBuilder::setAttr(conv, "padding", "SAME");
                       },
                       "node 'c' (Conv2D): attribute 'strides' must lie in 1..1048576"},
          BadGraphCase{"PaddingBeyondTheLimit",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {-1, -1, -1, -1});
                         g.constant("f", {1, 1, 1, 1}, {1});
                         auto& conv = g.node("Conv2D", "c", {"x", "f"});
                         GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
                         GraphBuilder::setAttr(conv, "padding", "EXPLICIT");
                         // The list holds a before and after pair for each of the four dimensions,
                         // so 2^62 is the padding above the image. Padding may be 0, unlike
                         // strides and window sizes, which start at 1.
                         GraphBuilder::setAttr(conv, "explicit_paddings",
                                               std::vector<int64_t>{0, 0, int64_t(1) << 62, 1, 0, 0, 0, 0});
                       },
                       "explicit padding 4611686018427387904 is not in 0..1048576"},
          BadGraphCase{"WindowBeyondTheLimit",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {-1, -1, -1, -1});
                         auto& pool = g.node("MaxPool", "p", {"x"});
                         // The width of the window is 2^31, one more than a 32-bit signed integer
                         // can hold.
                         GraphBuilder::setAttr(pool, "ksize", std::vector<int64_t>{1, 1, int64_t(1) << 31, 1});
                         GraphBuilder::setAttr(pool, "strides", std::vector<int64_t>{1, 1, 1, 1});
                         GraphBuilder::setAttr(pool, "padding", "VALID");
                       },
                       "node 'p' (MaxPool): attribute 'ksize' must lie in 1..1048576"},
          // A few bytes of file can declare constants of any size: the graph's total is bounded.
          BadGraphCase{"ConstantsBeyondTheGraphLimit",
                       [](GraphBuilder& g) {
                         // 8192 x 4096 floats of 4 bytes are 134217728 bytes, so "a" and "b"
                         // together reach exactly 268435456. That much is still accepted: the
                         // error names "c", whose single float goes 4 bytes over. No values are
                         // given, so the declared shapes are what counts.
                         g.constant("a", {1 << 13, 1 << 12}, {});
                         g.constant("b", {1 << 13, 1 << 12}, {});
                         g.constant("c", {1}, {});
                       },
                       "node 'c' (Const): the constants of the graph would hold more than 268435456 bytes"},
          BadGraphCase{"NaNWeights",
                       [](GraphBuilder& g) {
                         // The message counts the bad values against the whole constant, hence "2
                         // of 2".
                         g.constant("w", {2}, {std::nanf(""), std::nanf("")});
                       },
                       "node 'w' (Const): the constant holds 2 of 2 values that are not a number"},
          BadGraphCase{"ContentOfWrongSize",
                       [](GraphBuilder& g) {
                         // Four floats take 16 bytes; cutting the content to 12 leaves three of
                         // them. Short content is refused, not filled up.
                         auto& c = g.constant("c", {2, 2}, {1, 2, 3, 4});
                         (*c.mutable_attr())["value"].mutable_tensor()->mutable_tensor_content()->resize(12);
                       },
                       "node 'c' (Const): the constant's content has 12 bytes, its shape [2,2] of DT_FLOAT needs 16"},
          BadGraphCase{"TooManyValues",
                       [](GraphBuilder& g) {
                         // Fewer values than the shape needs are allowed in this encoding, the
                         // last one being repeated, but a third value for two places has nowhere
                         // to go.
                         g.constant("c", {2}, {1, 2, 3}, GraphBuilder::Encoding::Values);
                       },
                       "the constant has 3 values for its shape [2]"},
          BadGraphCase{"ValueNotATensor",
                       [](GraphBuilder& g) {
                         auto& c = g.node("Const", "c", {}, tensorflow::DT_INVALID);
                         // The attribute is present but holds an integer, so this tests its kind
                         // and not its absence.
                         GraphBuilder::setAttr(c, "value", int64_t(3));
                       },
                       "attribute 'value' must be a tensor"},
          BadGraphCase{"StringConstant",
                       [](GraphBuilder& g) {
                         // The tensor gets only a type, no shape and no values, since the type
                         // alone is enough for the refusal.
                         auto& c = g.node("Const", "c", {}, tensorflow::DT_INVALID);
                         (*c.mutable_attr())["value"].mutable_tensor()->set_dtype(tensorflow::DT_STRING);
                       },
                       "constants of type DT_STRING are not provided"},
          BadGraphCase{"DoubleMatMul",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1});
                         // The input is a float tensor; it is the type declared on the MatMul node
                         // itself that is refused.
                         g.node("MatMul", "m", {"x", "x"}, tensorflow::DT_DOUBLE);
                       },
                       "node 'm' (MatMul): type DT_DOUBLE is not provided, only DT_FLOAT"},
          BadGraphCase{"IntegerIntoRelu",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1}, tensorflow::DT_INT32);
                         // DT_INVALID takes the place of the default float type, so the complaint
                         // is about the type that arrives from x.
                         g.node("Relu", "r", {"x"}, tensorflow::DT_INVALID);
                       },
                       "input 0 ('x') is of type DT_INT32, DT_FLOAT expected"},
          BadGraphCase{"FloatShapeForReshape",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {2});
                         // The value 2 would be a fitting shape for x; only its being a float is
                         // wrong.
                         g.constant("s", {1}, {2});
                         g.node("Reshape", "r", {"x", "s"});
                       },
                       "the shape input ('s') is of type DT_FLOAT, DT_INT32 or DT_INT64 expected"},
          BadGraphCase{"UnknownPadding",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1, 1, 1});
                         auto& p = g.node("MaxPool", "p", {"x"});
                         // Window and strides are valid, which leaves the padding name as the only
                         // possible complaint.
                         GraphBuilder::setAttr(p, "ksize", std::vector<int64_t>{1, 1, 1, 1});
                         GraphBuilder::setAttr(p, "strides", std::vector<int64_t>{1, 1, 1, 1});
                         GraphBuilder::setAttr(p, "padding", "FULL");
                       },
                       "padding 'FULL' is not one of VALID, SAME, EXPLICIT"},
          BadGraphCase{"ConvWithoutStrides",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1, 1, 1});
                         // The placeholder stands in for the filter as well, so the missing
                         // strides are reported without a constant filter in the graph.
                         GraphBuilder::setAttr(g.node("Conv2D", "c", {"x", "x"}), "padding", "SAME");
                       },
                       "node 'c' (Conv2D): attribute 'strides' is missing"},
          BadGraphCase{"ConvStrideAlongChannels",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1, 1, 1});
                         auto& c = g.node("Conv2D", "c", {"x", "x"});
                         // The four strides follow batch, height, width, channel; the 2 is on the
                         // channels, where only 1 is allowed.
                         GraphBuilder::setAttr(c, "strides", std::vector<int64_t>{1, 1, 1, 2});
                         GraphBuilder::setAttr(c, "padding", "SAME");
                       },
                       "attribute 'strides' must be 1 along the batch and channel dimensions"},
          BadGraphCase{"ConvNCHW",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1, 1, 1, 1});
                         auto& c = g.node("Conv2D", "c", {"x", "x"});
                         GraphBuilder::setAttr(c, "strides", std::vector<int64_t>{1, 1, 1, 1});
                         GraphBuilder::setAttr(c, "padding", "SAME");
                         // The restriction is that of Conv2D; BiasAdd does take NCHW.
                         GraphBuilder::setAttr(c, "data_format", "NCHW");
                       },
                       "data_format 'NCHW' is not provided, only NHWC"},
          BadGraphCase{"ConcatCountDiffers",
                       [](GraphBuilder& g) {
                         g.placeholder("x", {1});
                         g.constantInt32("axis", {}, {0});
                         // Three names are listed, but the last is the axis, so two inputs remain
                         // to be joined and N = 3 does not match.
                         GraphBuilder::setAttr(g.node("ConcatV2", "c", {"x", "x", "axis"}), "N", int64_t(3));
                       },
                       "attribute 'N' is 3 but there are 2 inputs to concatenate"},
          BadGraphCase{"PlaceholderWithoutType",
                       [](GraphBuilder& g) { g.node("Placeholder", "x", {}, tensorflow::DT_INVALID); },
                       "node 'x' (Placeholder): attribute 'dtype' is missing"}),
      [](const testing::TestParamInfo<BadGraphCase>& info) { return info.param.name; });

  // The name after "^" states an order of execution and carries no value, so y must evaluate as it
  // does without it. NoOp is added after y, so a node may also refer to one that stands later in
  // the list.
  TEST(Session, ControlInputsAreIgnoredForEvaluation) {
    GraphBuilder g = denseGraph();
    g.node("NoOp", "init", {}, tensorflow::DT_INVALID);
    g.graph().mutable_node(5)->add_input("^init");
    auto session = tensorflow::createSession(g.graph());
    EXPECT_EQ(runDense(session.get(), {1, 2, 3}), (std::vector<float>{4.5f, 0.f}));
  }

  // ---- run ----

  class RunTest : public testing::Test {
  protected:
    // Each test gets a fresh session. The graph is a temporary that is gone after this statement,
    // so the session must not depend on it later.
    void SetUp() override { session_ = tensorflow::createSession(denseGraph().graph()); }
    // The elements are not set here; the error tests look only at type and shape.
    tensorflow::Tensor input(const std::vector<int64_t>& shape, tensorflow::DataType dtype = DT_FLOAT) {
      return tensorflow::Tensor(dtype, tensorflow::TensorShape(shape));
    }
    // Passes a valid output list, so the message can only be about the feeds, the names or the
    // pool. The null list is tested by calling run directly.
    std::string runError(const tensorflow::NamedTensorList& inputs, const std::vector<std::string>& outputs,
                         const std::string& pool = "no_threads") {
      std::vector<tensorflow::Tensor> out;
      return errorOf([&] { tensorflow::run(session_.get(), inputs, outputs, &out, pool); });
    }
    std::unique_ptr<tensorflow::Session> session_;
  };

  TEST_F(RunTest, ErrorsNameWhatIsWrong) {
    EXPECT_THAT(runError({}, {"y"}), HasSubstr("placeholder 'x' of graph is needed"));
    EXPECT_THAT(runError({{"x", input({1, 3})}}, {"z"}), HasSubstr("output 'z' names no node"));
    EXPECT_THAT(runError({{"q", input({1, 3})}}, {"y"}), HasSubstr("input 'q' names no node"));
    // "x" and "x:0" mean the same tensor, so two different spellings still count as one input fed
    // twice.
    EXPECT_THAT(runError({{"x", input({1, 3})}, {"x:0", input({1, 3})}}, {"y"}), HasSubstr("fed more than once"));
    EXPECT_THAT(runError({{"x", input({1, 3}, tensorflow::DT_INT32)}}, {"y"}),
                HasSubstr("node 'x' (Placeholder): input tensor of type DT_INT32 given, DT_FLOAT expected"));
    // The -1 accepts any number of rows, but the 3 must match exactly.
    EXPECT_THAT(runError({{"x", input({1, 4})}}, {"y"}),
                HasSubstr("input tensor of shape [1,4] does not fit the declared shape [-1,3]"));
    // Three elements would fill one row, but the number of dimensions has to agree as well; a row
    // is not made from a plain vector.
    EXPECT_THAT(runError({{"x", input({3})}}, {"y"}), HasSubstr("does not fit the declared shape"));
    EXPECT_THAT(runError({{"x", tensorflow::Tensor()}}, {"y"}), HasSubstr("is an empty tensor"));
    EXPECT_THAT(runError({{"x", input({1, 3})}}, {"y"}, "tbb"), HasSubstr("thread pool 'tbb' is not available"));
    EXPECT_THAT(errorOf([&] {
                  tensorflow::run(session_.get(), {{"x", input({1, 3})}}, {"y"}, nullptr);
                }),
                HasSubstr("no output list"));
    EXPECT_THAT(errorOf([] { tensorflow::createSession(nullptr); }), HasSubstr("no graph definition"));
    // One thread is the smallest number accepted, so 0 is an error and not a request for a
    // default.
    EXPECT_THAT(errorOf([] { tensorflow::createSession(denseGraph().graph(), 0); }), HasSubstr("at least 1 thread"));
  }

  TEST_F(RunTest, OutputsStayValidAcrossRunsAndPlansAreKeptPerNameSet) {
    tensorflow::Tensor x = input({2, 3});
    auto v = x.flat<float>();
    for (int i = 0; i < 6; ++i)
      v(i) = float(i + 1);  // rows (1,2,3) and (4,5,6)
    std::vector<tensorflow::Tensor> out;
    // Two outputs are asked for, and out follows the order of the names: y at 0 and mm at 1. Row
    // (4,5,6) gives mm (4+6, 5+6) = (10,11), then (10.5,1) with the bias.
    tensorflow::run(session_.get(), {{"x", x}}, {"y", "mm"}, &out);
    ASSERT_EQ(out.size(), 2u);
    // This copy must hold its values through the later runs, including the one that fills the same
    // out vector again.
    const tensorflow::Tensor kept = out[0];
    EXPECT_EQ(kept.shape(), tensorflow::TensorShape({2, 2}));
    EXPECT_EQ(std::vector<float>(kept.flat<float>().begin(), kept.flat<float>().end()),
              (std::vector<float>{4.5f, 0.f, 10.5f, 1.f}));

    // A different set of names, then the first again with a new input: the tensor kept from the
    // first run is not overwritten.
    std::vector<tensorflow::Tensor> other;
    // A node in the middle of the graph may be fed, and then x is not needed. The result is taken
    // before Relu, so the -5 of the first row is still there.
    tensorflow::run(session_.get(), {{"mm", out[1]}}, {"ba"}, &other);
    EXPECT_EQ(std::vector<float>(other[0].flat<float>().begin(), other[0].flat<float>().end()),
              (std::vector<float>{4.5f, -5.f, 10.5f, 1.f}));
    // v writes into the storage of x, so the next run sees zeros and y becomes Relu(b) = (0.5,0)
    // in each row.
    for (int i = 0; i < 6; ++i)
      v(i) = 0.f;
    tensorflow::run(session_.get(), {{"x", x}}, {"y", "mm"}, &out);
    EXPECT_EQ(out[0].flat<float>()(0), 0.5f);
    // The 0.5 of the last run must not show up here, as it would if the session reused the first
    // run's output memory.
    EXPECT_EQ(kept.flat<float>()(0), 4.5f);
  }

  TEST(Logging, LevelsAreZeroToThree) {
    // The level is passed as text; both ends of the range are tried, then a word that is no
    // number.
    EXPECT_NO_THROW(tensorflow::setLogging("0"));
    EXPECT_NO_THROW(tensorflow::setLogging("3"));
    EXPECT_THAT(errorOf([] { tensorflow::setLogging("verbose"); }), HasSubstr("logging level 'verbose'"));
  }

  TEST(Tensor, FlatOfTheWrongTypeIsAnError) {
    tensorflow::Tensor t(DT_FLOAT, tensorflow::TensorShape({2}));
    // int32_t and float have the same size, yet the request is refused: the element type must
    // match, not merely the width.
    EXPECT_THAT(errorOf([&] { t.flat<int32_t>(); }),
                HasSubstr("elements of type DT_INT32 requested of a tensor of type DT_FLOAT"));
    EXPECT_THAT(errorOf([] { tensorflow::Tensor(tensorflow::DT_STRING, tensorflow::TensorShape({1})); }),
                HasSubstr("DT_STRING are not supported"));
    // A -1 is fine in the declared shape of a placeholder, but the shape of an actual tensor must
    // have known sizes.
    EXPECT_THAT(errorOf([] { tensorflow::TensorShape({2, -1}); }), HasSubstr("negative dimension"));
  }

}  // namespace
