// Every op of the evaluator against results worked out by hand.

#include "platform/framework/Exception.h"
#include "platform/nn/GraphBuilder.h"
#include "platform/nn/TensorFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

  using tensorflow::DT_FLOAT;
  using tensorflow::DT_INT32;
  using vyr::nn::GraphBuilder;

  // A plain copy of one output, independent of the session and tensors that produced it, which are
  // gone when evaluate returns.
  struct Result {
    std::vector<int64_t> shape;
    std::vector<float> values;
  };

  // Feeds placeholder "x" (and "y" when given), runs the graph and returns output `out`.
  Result evaluate(const GraphBuilder& g, const std::vector<int64_t>& xShape, const std::vector<float>& x,
                  const std::string& out = "out", const std::vector<int64_t>& yShape = {},
                  const std::vector<float>& y = {}) {
    // Creating the session is part of evaluate, so runError catches errors of the graph check as
    // well as those of the run.
    auto session = tensorflow::createSession(g.graph());
    tensorflow::NamedTensorList inputs;
    tensorflow::Tensor tx(DT_FLOAT, tensorflow::TensorShape(xShape));
    // x must have exactly as many values as xShape describes, because the copy goes by the length
    // of x.
    std::copy(x.begin(), x.end(), tx.flat<float>().data());
    inputs.emplace_back("x", tx);
    // The test is on the values and not on the shape, because a scalar has the empty shape {} but
    // still one value to feed.
    if (!y.empty()) {
      tensorflow::Tensor ty(DT_FLOAT, tensorflow::TensorShape(yShape));
      std::copy(y.begin(), y.end(), ty.flat<float>().data());
      inputs.emplace_back("y", ty);
    }
    std::vector<tensorflow::Tensor> outputs;
    tensorflow::run(session.get(), inputs, {out}, &outputs, "no_threads");
    // A failed check here does not stop the function; at(0) below then throws if there is no
    // output at all.
    EXPECT_EQ(outputs.size(), 1u);
    Result r;
    r.shape = outputs.at(0).shape().dim_sizes();
    auto flat = outputs.at(0).flat<float>();
    r.values.assign(flat.begin(), flat.end());
    return r;
  }

  // The tolerance is relative for expected values above 1 in size and absolute below: 139 may be
  // off by 0.000139, while 0.5 may be off by 0.000001. A difference in length ends the comparison
  // before an element is read out of range.
  void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, double tolerance = 1e-6) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
      EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(double(expected[i])))) << "element " << i;
  }

  // Gives the message of the vyr::Exception, or "no error", which then fails the caller's
  // substring check. Only "x" can be fed this way, so graphs tested for errors take their other
  // operands from constants.
  std::string runError(const GraphBuilder& g, const std::vector<int64_t>& xShape, const std::vector<float>& x) {
    try {
      evaluate(g, xShape, x);
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "no error";
  }

  // ---- MatMul ----

  struct MatMulCase {
    bool transposeA, transposeB;
    // Shapes and values are those of the operand as stored, that is, before the transposition that
    // the flags ask for.
    std::vector<int64_t> aShape;
    std::vector<float> a;
    std::vector<int64_t> bShape;
    std::vector<float> b;
  };

  class MatMulTest : public testing::TestWithParam<MatMulCase> {};

  // A = [[1,2,3],[4,5,6]], B = [[7,8],[9,10],[11,12]]; A B = [[58,64],[139,154]], whichever
  // operand is stored transposed.
  TEST_P(MatMulTest, ProductOfStoredOrTransposedOperands) {
    const MatMulCase& c = GetParam();
    GraphBuilder g;
    // Both sizes are left open because the cases feed A as 2x3 and as 3x2.
    g.placeholder("x", {-1, -1});
    g.constant("b", c.bShape, c.b);
    auto& mm = g.node("MatMul", "out", {"x", "b"});
    GraphBuilder::setAttr(mm, "transpose_a", c.transposeA);
    GraphBuilder::setAttr(mm, "transpose_b", c.transposeB);
    const Result r = evaluate(g, c.aShape, c.a);
    EXPECT_EQ(r.shape, (std::vector<int64_t>{2, 2}));
    // The first element is 1*7 + 2*9 + 3*11 = 58 and the last 4*8 + 5*10 + 6*12 = 154.
    expectNear(r.values, {58, 64, 139, 154});
  }

  // The four cases cover each combination of the two flags. A stored transposed is the 3x2 matrix
  // 1,4 / 2,5 / 3,6, and B transposed the 2x3 matrix 7,9,11 / 8,10,12, so ignoring or swapping a
  // flag either breaks the inner sizes or changes the product.
  INSTANTIATE_TEST_SUITE_P(
      Transposes, MatMulTest,
      testing::Values(MatMulCase{false, false, {2, 3}, {1, 2, 3, 4, 5, 6}, {3, 2}, {7, 8, 9, 10, 11, 12}},
                      MatMulCase{true, false, {3, 2}, {1, 4, 2, 5, 3, 6}, {3, 2}, {7, 8, 9, 10, 11, 12}},
                      MatMulCase{false, true, {2, 3}, {1, 2, 3, 4, 5, 6}, {2, 3}, {7, 9, 11, 8, 10, 12}},
                      MatMulCase{true, true, {3, 2}, {1, 4, 2, 5, 3, 6}, {2, 3}, {7, 9, 11, 8, 10, 12}}));

  TEST(MatMul, DifferingInnerDimensionsAreAnErrorNamingTheNode) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1});
    // The fed x has 3 columns and this matrix 2 rows, so no product exists. The sizes of x are
    // open in the graph and known only once it is fed.
    g.constant("b", {2, 2}, {1, 2, 3, 4});
    g.node("MatMul", "out", {"x", "b"});
    EXPECT_THAT(runError(g, {2, 3}, {1, 2, 3, 4, 5, 6}),
                testing::AllOf(testing::HasSubstr("'out' (MatMul)"), testing::HasSubstr("inner dimensions")));
  }

  // ---- BiasAdd ----

  TEST(BiasAdd, AddsAlongTheLastAxisForNHWC) {
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    g.constant("b", {3}, {10, 20, 30});
    g.node("BiasAdd", "out", {"x", "b"});
    // No data_format is set, so the default layout applies: 10, 20 and 30 are added to the three
    // columns of each row.
    expectNear(evaluate(g, {2, 3}, {1, 2, 3, 4, 5, 6}).values, {11, 22, 33, 14, 25, 36});
  }

  TEST(BiasAdd, AddsAlongAxisOneForNCHW) {
    GraphBuilder g;
    g.placeholder("x", {1, 2, 2});
    g.constant("b", {2}, {10, 20});
    GraphBuilder::setAttr(g.node("BiasAdd", "out", {"x", "b"}), "data_format", "NCHW");
    // Axis 1 has size 2, so 10 goes to the pair (1,2) and 20 to (3,4). The last axis has size 2 as
    // well, and adding along it would give 11, 22, 13, 24 without an error, so only the values
    // tell the two layouts apart.
    expectNear(evaluate(g, {1, 2, 2}, {1, 2, 3, 4}).values, {11, 12, 23, 24});
  }

  TEST(BiasAdd, BiasOfTheWrongLengthIsAnError) {
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    // Two values for three columns: the bias is neither repeated nor stretched.
    g.constant("b", {2}, {10, 20});
    g.node("BiasAdd", "out", {"x", "b"});
    EXPECT_THAT(runError(g, {2, 3}, {1, 2, 3, 4, 5, 6}), testing::HasSubstr("'out' (BiasAdd): bias of 2 values"));
  }

  // ---- Add / AddV2 ----

  struct AddCase {
    // "Add" or "AddV2"; both names are expected to follow the same broadcasting rules.
    std::string op;
    std::vector<int64_t> xShape;
    std::vector<float> x;
    std::vector<int64_t> yShape;
    std::vector<float> y;
    std::vector<int64_t> outShape;
    std::vector<float> out;
  };

  class AddTest : public testing::TestWithParam<AddCase> {};

  TEST_P(AddTest, BroadcastsLikeNumPy) {
    const AddCase& c = GetParam();
    GraphBuilder g;
    // Only the number of dimensions is declared, each with size -1. For a scalar the list is
    // empty, which declares a shape without dimensions.
    g.placeholder("x", std::vector<int64_t>(c.xShape.size(), -1));
    g.placeholder("y", std::vector<int64_t>(c.yShape.size(), -1));
    g.node(c.op, "out", {"x", "y"});
    const Result r = evaluate(g, c.xShape, c.x, "out", c.yShape, c.y);
    EXPECT_EQ(r.shape, c.outShape);
    expectNear(r.values, c.out);
  }

  // Shapes are lined up from their last dimension, and a size of 1 or a missing dimension is
  // stretched. In the last case [2,1,2] and [3,1] give [2,3,2]: the pair (1,2) is added to 10, 20
  // and 30 in turn, giving 11,12,21,22,31,32, and then the pair (3,4) likewise. A scalar is tried
  // on either side, so both operands must be able to stretch.
  INSTANTIATE_TEST_SUITE_P(
      Shapes, AddTest,
      testing::Values(AddCase{"Add", {2, 2}, {1, 2, 3, 4}, {2, 2}, {10, 20, 30, 40}, {2, 2}, {11, 22, 33, 44}},
                      AddCase{"AddV2", {2, 2}, {1, 2, 3, 4}, {}, {5}, {2, 2}, {6, 7, 8, 9}},
                      AddCase{"AddV2", {}, {5}, {2, 2}, {1, 2, 3, 4}, {2, 2}, {6, 7, 8, 9}},
                      AddCase{"AddV2", {2, 3}, {1, 2, 3, 4, 5, 6}, {3}, {10, 20, 30}, {2, 3}, {11, 22, 33, 14, 25, 36}},
                      AddCase{"Add", {2, 3}, {1, 2, 3, 4, 5, 6}, {2, 1}, {10, 20}, {2, 3}, {11, 12, 13, 24, 25, 26}},
                      AddCase{"AddV2", {2, 1}, {1, 2}, {1, 3}, {10, 20, 30}, {2, 3}, {11, 21, 31, 12, 22, 32}},
                      AddCase{"AddV2",
                              {2, 1, 2},
                              {1, 2, 3, 4},
                              {3, 1},
                              {10, 20, 30},
                              {2, 3, 2},
                              {11, 12, 21, 22, 31, 32, 13, 14, 23, 24, 33, 34}}));

  TEST(Add, IncompatibleShapesAreAnErrorNamingBoth) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1});
    // Lined up from the right, 3 meets 2 and neither is 1. That the first dimension of x is also 2
    // does not help.
    g.constant("b", {2}, {1, 2});
    g.node("AddV2", "out", {"x", "b"});
    EXPECT_THAT(runError(g, {2, 3}, {1, 2, 3, 4, 5, 6}),
                testing::HasSubstr("'out' (AddV2): shapes [2,3] and [2] cannot be broadcast"));
  }

  // ---- element-wise ----

  struct UnaryCase {
    std::string op;
    // The results for the five fixed inputs of the test below, in the same order.
    std::vector<float> out;
  };

  class UnaryTest : public testing::TestWithParam<UnaryCase> {};

  TEST_P(UnaryTest, ElementWise) {
    GraphBuilder g;
    g.placeholder("x", {-1});
    g.node(GetParam().op, "out", {"x"});
    // The inputs lie symmetrically around 0, so an error in the sign handling shows up, and 0
    // itself checks the point where Relu bends.
    const Result r = evaluate(g, {5}, {-2.f, -0.5f, 0.f, 0.5f, 2.f});
    EXPECT_EQ(r.shape, (std::vector<int64_t>{5}));
    expectNear(r.values, GetParam().out);
  }

  // The rows can be checked by symmetry: Sigmoid of a and of -a add up to 1, as 0.1192 and 0.8808
  // do for 2, and Tanh only changes its sign.
  INSTANTIATE_TEST_SUITE_P(
      Ops, UnaryTest,
      testing::Values(UnaryCase{"Relu", {0, 0, 0, 0.5f, 2}},
                      UnaryCase{"Sigmoid", {0.11920292f, 0.37754067f, 0.5f, 0.62245933f, 0.88079708f}},
                      UnaryCase{"Tanh", {-0.96402758f, -0.46211716f, 0.f, 0.46211716f, 0.96402758f}},
                      UnaryCase{"Identity", {-2.f, -0.5f, 0.f, 0.5f, 2.f}}));

  // ---- Reshape ----

  TEST(Reshape, FillsTheMinusOneAndKeepsTheOrder) {
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    // The open size follows from the element count: 6 elements over 3 rows leave 2 columns.
    g.constantInt32("shape", {2}, {3, -1});
    g.node("Reshape", "out", {"x", "shape"});
    const Result r = evaluate(g, {2, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.shape, (std::vector<int64_t>{3, 2}));
    expectNear(r.values, {1, 2, 3, 4, 5, 6});
  }

  TEST(Reshape, TakesAnInt64Shape) {
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    // The constant is put together by hand because its shape value has to be of type DT_INT64,
    // whereas constantInt32 gives the other accepted type.
    auto& shape = g.node("Const", "shape", {}, tensorflow::DT_INVALID);
    GraphBuilder::setAttr(shape, "dtype", tensorflow::DT_INT64);
    // The type stands twice, in the node's "dtype" and in the tensor itself, and both are set to
    // DT_INT64.
    auto* t = (*shape.mutable_attr())["value"].mutable_tensor();
    t->set_dtype(tensorflow::DT_INT64);
    t->mutable_tensor_shape()->add_dim()->set_size(1);
    // A shape of the single value -1 flattens: the one dimension takes all 6 elements.
    t->add_int64_val(-1);
    g.node("Reshape", "out", {"x", "shape"});
    const Result r = evaluate(g, {2, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.shape, (std::vector<int64_t>{6}));
  }

  struct ReshapeErrorCase {
    std::vector<int32_t> shape;
    std::string message;
  };

  class ReshapeErrorTest : public testing::TestWithParam<ReshapeErrorCase> {};

  TEST_P(ReshapeErrorTest, BadShapesAreErrors) {
    GraphBuilder g;
    g.placeholder("x", {-1, 3});
    // The shape is a vector, so its own shape is one dimension holding the number of sizes. The
    // cast is there because a brace list does not allow the narrowing from an unsigned size.
    g.constantInt32("shape", {int64_t(GetParam().shape.size())}, GetParam().shape);
    g.node("Reshape", "out", {"x", "shape"});
    EXPECT_THAT(runError(g, {2, 3}, {1, 2, 3, 4, 5, 6}),
                testing::AllOf(testing::HasSubstr("'out' (Reshape)"), testing::HasSubstr(GetParam().message)));
  }

  // With two -1 the sizes cannot be told. [4,2] needs 8 elements where 6 exist, and 6 cannot be
  // divided by 4 to fill the -1 of [4,-1]. The -2 shows that -1 is the only negative number with a
  // meaning.
  INSTANTIATE_TEST_SUITE_P(Shapes, ReshapeErrorTest,
                           testing::Values(ReshapeErrorCase{{-1, -1}, "more than one -1"},
                                           ReshapeErrorCase{{4, 2}, "cannot reshape [2,3] (6 elements) into [4,2]"},
                                           ReshapeErrorCase{{4, -1}, "cannot reshape [2,3]"},
                                           ReshapeErrorCase{{-2, 3}, "negative size -2"}));

  // ---- Conv2D ----

  struct ConvCase {
    std::string name;
    std::vector<int64_t> xShape;
    std::vector<float> x;
    // Height, width, input channels, output channels, in that order.
    std::vector<int64_t> fShape;
    std::vector<float> f;
    // Four numbers each, for batch, height, width and channel. Empty dilations leave the attribute
    // out of the node.
    std::vector<int64_t> strides, dilations;
    std::string padding;
    // A before and after pair per dimension; filled only for the padding "EXPLICIT".
    std::vector<int64_t> explicitPaddings;
    std::vector<int64_t> outShape;
    std::vector<float> out;
  };

  class ConvTest : public testing::TestWithParam<ConvCase> {};

  TEST_P(ConvTest, MatchesHandComputedWindows) {
    const ConvCase& c = GetParam();
    GraphBuilder g;
    g.placeholder("x", {-1, -1, -1, -1});
    g.constant("f", c.fShape, c.f);
    auto& conv = g.node("Conv2D", "out", {"x", "f"});
    GraphBuilder::setAttr(conv, "strides", c.strides);
    // Leaving the attribute out when the case has none also tests that a missing "dilations" means
    // 1 in each direction.
    if (!c.dilations.empty())
      GraphBuilder::setAttr(conv, "dilations", c.dilations);
    GraphBuilder::setAttr(conv, "padding", c.padding);
    if (!c.explicitPaddings.empty())
      GraphBuilder::setAttr(conv, "explicit_paddings", c.explicitPaddings);
    const Result r = evaluate(g, c.xShape, c.x);
    EXPECT_EQ(r.shape, c.outShape);
    expectNear(r.values, c.out);
  }

  // Input 3x3 = [[1,2,3],[4,5,6],[7,8,9]], filter 2x2 = [[1,2],[3,4]].
  const std::vector<float> kGrid = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The filter is laid on the input without being flipped: the first window gives 1*1 + 2*2 + 3*4
  // + 4*5 = 37, where a flipped filter would give 23.
  const std::vector<float> kFilter = {1, 2, 3, 4};

  // Padded cells count as 0: in Same the third window has only 3 and 6 under the filter, giving
  // 1*3 + 3*6 = 21. SameStride2 has ceil(3/2) = 2 windows per direction, starting at 0 and 2,
  // which needs one padded cell at the end. Dilated spreads the filter over 3x3 cells, so it adds
  // the corners 1 + 3 + 7 + 9 = 20. Explicit has 3 + 1 + 1 - 2 + 1 = 4 positions per direction;
  // its first window touches only the 1, weighted by 4.
  INSTANTIATE_TEST_SUITE_P(
      Padding, ConvTest,
      testing::Values(ConvCase{"Valid",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               kFilter,
                               {1, 1, 1, 1},
                               {},
                               "VALID",
                               {},
                               {1, 2, 2, 1},
                               {37, 47, 67, 77}},
                      // SAME with a 2x2 window pads one row and one column, after the input (the smaller half,
                      // none, goes first).
                      ConvCase{"Same",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               kFilter,
                               {1, 1, 1, 1},
                               {},
                               "SAME",
                               {},
                               {1, 3, 3, 1},
                               {37, 47, 21, 67, 77, 33, 23, 26, 9}},
                      ConvCase{"SameStride2",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               kFilter,
                               {1, 2, 2, 1},
                               {},
                               "SAME",
                               {},
                               {1, 2, 2, 1},
                               {37, 21, 23, 9}},
                      ConvCase{"ValidStride2",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               kFilter,
                               {1, 2, 2, 1},
                               {},
                               "VALID",
                               {},
                               {1, 1, 1, 1},
                               {37}},
                      // A 3x3 window on a 2x2 input: SAME pads one row and column on each side.
                      ConvCase{"SameOddWindow",
                               {1, 2, 2, 1},
                               {1, 2, 3, 4},
                               {3, 3, 1, 1},
                               {1, 0, 0, 0, 1, 0, 0, 0, 2},
                               {1, 1, 1, 1},
                               {},
                               "SAME",
                               {},
                               {1, 2, 2, 1},
                               {1 + 2 * 4, 2, 3, 1 + 4}},
                      ConvCase{"Dilated",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               {1, 1, 1, 1},
                               {1, 1, 1, 1},
                               {1, 2, 2, 1},
                               "VALID",
                               {},
                               {1, 1, 1, 1},
                               {20}},
                      ConvCase{"Explicit",
                               {1, 3, 3, 1},
                               kGrid,
                               {2, 2, 1, 1},
                               kFilter,
                               {1, 1, 1, 1},
                               {},
                               "EXPLICIT",
                               {0, 0, 1, 1, 1, 1, 0, 0},
                               {1, 4, 4, 1},
                               {4, 11, 18, 9, 18, 37, 47, 21, 36, 67, 77, 33, 14, 23, 26, 9}},
                      // Two images of one row of two pixels with two channels; the 1x1 filter gives
                      // (c0, c1, c0 + c1).
                      ConvCase{"ChannelsAndBatch",
                               {2, 1, 2, 2},
                               {1, 2, 3, 4, 5, 6, 7, 8},
                               {1, 1, 2, 3},
                               {1, 0, 1, 0, 1, 1},
                               {1, 1, 1, 1},
                               {},
                               "VALID",
                               {},
                               {2, 1, 2, 3},
                               {1, 2, 3, 3, 4, 7, 5, 6, 11, 7, 8, 15}}),
      [](const testing::TestParamInfo<ConvCase>& info) { return info.param.name; });

  TEST(Conv2D, FilterLargerThanAValidInputIsAnError) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1, -1, -1});
    // Without padding, a 3x3 filter has no position on a 2x2 input, so there is no output size to
    // compute.
    g.constant("f", {3, 3, 1, 1}, std::vector<float>(9, 1.f));
    auto& conv = g.node("Conv2D", "out", {"x", "f"});
    GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
    GraphBuilder::setAttr(conv, "padding", "VALID");
    EXPECT_THAT(runError(g, {1, 2, 2, 1}, {1, 2, 3, 4}), testing::HasSubstr("'out' (Conv2D): filter [3,3,1,1]"));
  }

  TEST(Conv2D, AnOutputTooLargeToHoldIsAnErrorNamingTheNode) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1, -1, -1});
    // The filter itself is small, 2^20 floats or 4 MiB, and so is the input of 2^22 floats. The
    // output would be 2048 x 2048 x 1048576 = 2^42 floats, or 2^44 bytes.
    g.constant("f", {1, 1, 1, 1 << 20}, std::vector<float>(1 << 20, 1.f));
    auto& conv = g.node("Conv2D", "out", {"x", "f"});
    GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
    GraphBuilder::setAttr(conv, "padding", "SAME");
    // runError catches vyr::Exception only, so a std::bad_alloc from an attempted allocation would
    // escape and fail the test.
    EXPECT_THAT(runError(g, {1, 1 << 11, 1 << 11, 1}, std::vector<float>(1 << 22, 1.f)),
                testing::AllOf(testing::HasSubstr("ResourceExhausted"),
                               testing::HasSubstr("node 'out' (Conv2D): an output of shape [1,2048,2048,1048576]")));
  }

  TEST(Conv2D, ChannelMismatchIsAnError) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1, -1, -1});
    // The third size of the filter, 2, is the number of input channels it covers, while the fed x
    // has one channel.
    g.constant("f", {1, 1, 2, 1}, {1, 1});
    auto& conv = g.node("Conv2D", "out", {"x", "f"});
    GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
    GraphBuilder::setAttr(conv, "padding", "VALID");
    EXPECT_THAT(runError(g, {1, 2, 2, 1}, {1, 2, 3, 4}), testing::HasSubstr("expects 2 input channels"));
  }

  // ---- MaxPool ----

  struct PoolCase {
    std::string name;
    std::vector<int64_t> xShape;
    std::vector<float> x;
    // Both lists run over batch, height, width and channel, as for Conv2D.
    std::vector<int64_t> ksize, strides;
    std::string padding;
    std::vector<int64_t> outShape;
    std::vector<float> out;
  };

  class MaxPoolTest : public testing::TestWithParam<PoolCase> {};

  TEST_P(MaxPoolTest, MaximumOverTheWindow) {
    const PoolCase& c = GetParam();
    GraphBuilder g;
    g.placeholder("x", {-1, -1, -1, -1});
    auto& pool = g.node("MaxPool", "out", {"x"});
    GraphBuilder::setAttr(pool, "ksize", c.ksize);
    GraphBuilder::setAttr(pool, "strides", c.strides);
    GraphBuilder::setAttr(pool, "padding", c.padding);
    const Result r = evaluate(g, c.xShape, c.x);
    EXPECT_EQ(r.shape, c.outShape);
    expectNear(r.values, c.out);
  }

  // All values negative, so a padded cell counted as 0 would win.
  const std::vector<float> kNegativeGrid = {-1, -2, -3, -4, -5, -6, -7, -8, -9};

  // In SameWindow3 one cell is added on each side, and the last window covers only -5, -6, -8 and
  // -9, so its maximum is -5; a padded 0 would give 0 there. SameStride2 ends with a window that
  // holds the single real cell -9. Channels shows that each channel has its own maximum: 4 out of
  // 1, 2, 3, 4 and 8 out of 8, 7, 6, 5.
  INSTANTIATE_TEST_SUITE_P(Padding, MaxPoolTest,
                           testing::Values(PoolCase{"Valid",
                                                    {1, 3, 3, 1},
                                                    kNegativeGrid,
                                                    {1, 2, 2, 1},
                                                    {1, 1, 1, 1},
                                                    "VALID",
                                                    {1, 2, 2, 1},
                                                    {-1, -2, -4, -5}},
                                           PoolCase{"SameStride2",
                                                    {1, 3, 3, 1},
                                                    kNegativeGrid,
                                                    {1, 2, 2, 1},
                                                    {1, 2, 2, 1},
                                                    "SAME",
                                                    {1, 2, 2, 1},
                                                    {-1, -3, -7, -9}},
                                           PoolCase{"SameWindow3",
                                                    {1, 3, 3, 1},
                                                    kNegativeGrid,
                                                    {1, 3, 3, 1},
                                                    {1, 1, 1, 1},
                                                    "SAME",
                                                    {1, 3, 3, 1},
                                                    {-1, -1, -2, -1, -1, -2, -4, -4, -5}},
                                           PoolCase{"Channels",
                                                    {1, 2, 2, 2},
                                                    {1, 8, 2, 7, 3, 6, 4, 5},
                                                    {1, 2, 2, 1},
                                                    {1, 2, 2, 1},
                                                    "VALID",
                                                    {1, 1, 1, 2},
                                                    {4, 8}}),
                           [](const testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

  // ---- Squeeze ----

  struct SqueezeCase {
    // An empty list drops each dimension of size 1; otherwise only those named go, and negative
    // numbers count from the end.
    std::vector<int64_t> dims;
    std::vector<int64_t> outShape;
  };

  class SqueezeTest : public testing::TestWithParam<SqueezeCase> {};

  TEST_P(SqueezeTest, DropsSizeOneDimensions) {
    GraphBuilder g;
    g.placeholder("x", {1, 2, 1, 3});
    auto& squeeze = g.node("Squeeze", "out", {"x"});
    GraphBuilder::setAttr(squeeze, "squeeze_dims", GetParam().dims);
    const Result r = evaluate(g, {1, 2, 1, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.shape, GetParam().outShape);
    // Squeezing changes the shape alone, so the values keep their order in each case.
    expectNear(r.values, {1, 2, 3, 4, 5, 6});
  }

  // The input is [1,2,1,3]. Naming dimension 2 keeps the leading 1, and -2 means the same one, 4 -
  // 2 = 2. Together 0 and -2 drop both ones, as the empty list does.
  INSTANTIATE_TEST_SUITE_P(Dims, SqueezeTest,
                           testing::Values(SqueezeCase{{}, {2, 3}}, SqueezeCase{{2}, {1, 2, 3}},
                                           SqueezeCase{{-2}, {1, 2, 3}}, SqueezeCase{{0, -2}, {2, 3}}));

  TEST(Squeeze, DimensionOfSizeOtherThanOneIsAnError) {
    GraphBuilder g;
    g.placeholder("x", {1, 2, 1, 3});
    // Dimension 1 has size 2, and dropping it would lose elements, so naming it is refused and not
    // ignored.
    GraphBuilder::setAttr(g.node("Squeeze", "out", {"x"}), "squeeze_dims", std::vector<int64_t>{1});
    EXPECT_THAT(runError(g, {1, 2, 1, 3}, {1, 2, 3, 4, 5, 6}),
                testing::HasSubstr("cannot squeeze dimension 1 of size 2"));
  }

  // ---- ConcatV2 ----

  struct ConcatCase {
    std::vector<int64_t> xShape;
    std::vector<float> x;
    std::vector<int64_t> bShape;
    std::vector<float> b;
    // May be negative, counting from the end: for two dimensions -1 is 1 and -2 is 0.
    int32_t axis;
    std::vector<int64_t> outShape;
    std::vector<float> out;
  };

  class ConcatTest : public testing::TestWithParam<ConcatCase> {};

  TEST_P(ConcatTest, JoinsAlongTheAxis) {
    const ConcatCase& c = GetParam();
    GraphBuilder g;
    g.placeholder("x", {-1, -1});
    g.constant("b", c.bShape, c.b);
    // The axis is an input of the node, here a constant scalar, and it stands last after the
    // tensors to be joined.
    g.constantInt32("axis", {}, {c.axis});
    // N counts the tensors to be joined and leaves out the axis.
    GraphBuilder::setAttr(g.node("ConcatV2", "out", {"x", "b", "axis"}), "N", int64_t(2));
    const Result r = evaluate(g, c.xShape, c.x);
    EXPECT_EQ(r.shape, c.outShape);
    expectNear(r.values, c.out);
  }

  // Along axis 1 the rows interleave: (1,2) takes the 5 and (3,4) the 6. Along axis 0 the second
  // tensor simply follows the first. Each is given once with the positive and once with the
  // negative axis, and the results must agree.
  INSTANTIATE_TEST_SUITE_P(
      Axes, ConcatTest,
      testing::Values(ConcatCase{{2, 2}, {1, 2, 3, 4}, {2, 1}, {5, 6}, 1, {2, 3}, {1, 2, 5, 3, 4, 6}},
                      ConcatCase{{2, 2}, {1, 2, 3, 4}, {2, 1}, {5, 6}, -1, {2, 3}, {1, 2, 5, 3, 4, 6}},
                      ConcatCase{{1, 2}, {1, 2}, {2, 2}, {3, 4, 5, 6}, 0, {3, 2}, {1, 2, 3, 4, 5, 6}},
                      ConcatCase{{1, 2}, {1, 2}, {2, 2}, {3, 4, 5, 6}, -2, {3, 2}, {1, 2, 3, 4, 5, 6}}));

  TEST(ConcatV2, ThreeInputs) {
    GraphBuilder g;
    g.placeholder("x", {-1});
    g.constant("b", {1}, {7});
    g.constant("c", {3}, {8, 9, 10});
    g.constantInt32("axis", {}, {0});
    // N is not set here, so the number of tensors has to follow from the input list: four names
    // less the axis.
    g.node("ConcatV2", "out", {"x", "b", "c", "axis"});
    expectNear(evaluate(g, {2}, {5, 6}).values, {5, 6, 7, 8, 9, 10});
  }

  TEST(ConcatV2, MismatchedInputsAreAnError) {
    GraphBuilder g;
    g.placeholder("x", {-1, -1});
    // Joining along axis 0 lets the row counts differ, but the columns must agree, and here they
    // are 3 and 2. The message numbers the inputs from 0, so the constant is input 1.
    g.constant("b", {2, 3}, {1, 2, 3, 4, 5, 6});
    g.constantInt32("axis", {}, {0});
    g.node("ConcatV2", "out", {"x", "b", "axis"});
    EXPECT_THAT(runError(g, {2, 2}, {1, 2, 3, 4}), testing::HasSubstr("input 1 [2,3] does not fit input 0 [2,2]"));
  }

  // ---- Const encodings ----

  struct ConstCase {
    std::string name;
    // May hold fewer than the four values of the shape when the encoding is Values.
    std::vector<float> values;
    GraphBuilder::Encoding encoding;
    std::vector<float> out;
  };

  class ConstTest : public testing::TestWithParam<ConstCase> {};

  TEST_P(ConstTest, ValuesFromContentOrTypedFieldWithTheLastRepeated) {
    GraphBuilder g;
    g.placeholder("x", {4});
    g.constant("c", {4}, GetParam().values, GetParam().encoding);
    g.node("AddV2", "out", {"x", "c"});
    // Adding the constant to zeros brings its four decoded values to the output unchanged.
    expectNear(evaluate(g, {4}, {0, 0, 0, 0}).values, GetParam().out);
  }

  // In Splat the last value given, 2, fills the remaining places, so {1,2} reads as {1,2,2,2}.
  // With no value at all the constant is zero throughout.
  INSTANTIATE_TEST_SUITE_P(
      Encodings, ConstTest,
      testing::Values(ConstCase{"Content", {1, 2, 3, 4}, GraphBuilder::Encoding::Content, {1, 2, 3, 4}},
                      ConstCase{"AllValues", {1, 2, 3, 4}, GraphBuilder::Encoding::Values, {1, 2, 3, 4}},
                      ConstCase{"Splat", {1, 2}, GraphBuilder::Encoding::Values, {1, 2, 2, 2}},
                      ConstCase{"Empty", {}, GraphBuilder::Encoding::Values, {0, 0, 0, 0}}),
      [](const testing::TestParamInfo<ConstCase>& info) { return info.param.name; });

  // evaluate cannot be used here, since it feeds an "x" that this graph lacks and reads the output
  // as float. The session is run directly with nothing to feed.
  TEST(Identity, PassesIntegerTensorsWithTheirType) {
    GraphBuilder g;
    g.constantInt32("c", {3}, {4, -5, 6});
    g.node("Identity", "out", {"c"}, DT_INT32);
    auto session = tensorflow::createSession(g.graph());
    std::vector<tensorflow::Tensor> outputs;
    tensorflow::run(session.get(), {}, {"out"}, &outputs);
    ASSERT_EQ(outputs.size(), 1u);
    // The type is checked before flat<int32_t>() is used, which throws for a tensor of another
    // type.
    EXPECT_EQ(outputs[0].dtype(), DT_INT32);
    auto v = outputs[0].flat<int32_t>();
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), (std::vector<int32_t>{4, -5, 6}));
  }

  // A small network chaining the ops as a frozen model has them.
  TEST(Chain, ConvolutionPoolFlattenDense) {
    GraphBuilder g;
    g.placeholder("x", {-1, 2, 2, 1});
    // A 1x1 filter with one input channel and two output channels, 1 and -1, which turns each
    // pixel x into the pair (x, -x).
    g.constant("f", {1, 1, 1, 2}, {1, -1});
    auto& conv = g.node("Conv2D", "conv", {"x", "f"});
    GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
    GraphBuilder::setAttr(conv, "padding", "SAME");
    // After Relu the first channel is 1, 0, 3, 0 and the second 0, 2, 0, 0, so the pool finds 3
    // and 2.
    g.node("Relu", "relu", {"conv"});
    auto& pool = g.node("MaxPool", "pool", {"relu"});
    GraphBuilder::setAttr(pool, "ksize", std::vector<int64_t>{1, 2, 2, 1});
    GraphBuilder::setAttr(pool, "strides", std::vector<int64_t>{1, 2, 2, 1});
    GraphBuilder::setAttr(pool, "padding", "VALID");
    // Only height and width are named. An empty list would drop the batch dimension of size 1 too,
    // and MatMul needs the two dimensions of [1,2].
    GraphBuilder::setAttr(g.node("Squeeze", "squeeze", {"pool"}), "squeeze_dims", std::vector<int64_t>{1, 2});
    // The weights 10 and 100 differ, so swapped channels would give 10*2 + 100*3 and not pass
    // unnoticed.
    g.constant("w", {2, 1}, {10, 100});
    g.node("MatMul", "dense", {"squeeze", "w"});
    g.constant("bias", {1}, {0.5f}, GraphBuilder::Encoding::Values);
    g.node("BiasAdd", "out", {"dense", "bias"});
    // Channels: max(x) = 3 and max(-x) = 2 over {1, -2, 3, 0}: 10*3 + 100*2 + 0.5.
    expectNear(evaluate(g, {1, 2, 2, 1}, {1, -2, 3, 0}).values, {230.5f});
  }

}  // namespace
