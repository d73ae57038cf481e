/*
 * Builds four small TensorFlow graphs in memory, two encoders and two matching decoders, with
 * weights set by formula instead of training. Each builder adds its nodes in data order,
 * placeholder first and Identity last, and refers to a node's inputs by the names of nodes added
 * before it. The dense and flatten helpers put their nodes under a prefix, so callers pick up the
 * results as prefix/bias_add and prefix/flatten. The finished graphs are returned paired with
 * their file names.
 */
#include "platform/nn/tools/AutoencoderGraphs.h"

namespace vyr::nn {

  namespace {

    using tensorflow::DT_INT32;

    std::vector<float> unitMatrix(int n) {
      std::vector<float> m(n * n, 0.f);
      // The matrix is stored row by row, so the diagonal entry of row i sits at i * n + i, for
      // example 51 for row 3 of 16.
      for (int i = 0; i < n; ++i)
        m[i * n + i] = 1.f;
      return m;
    }

    // node `name` = x * kernel + bias
    void dense(GraphBuilder& g, const std::string& prefix, const std::string& x, int in, int out,
               const std::vector<float>& kernel) {
      g.constant(prefix + "/kernel", {in, out}, kernel);
      GraphBuilder::setAttr(g.node("MatMul", prefix + "/matmul", {x, prefix + "/kernel"}), "transpose_a", false);
      // The zero bias is one value filling the whole vector.
      g.constant(prefix + "/bias", {out}, {0.f}, GraphBuilder::Encoding::Values);
      GraphBuilder::setAttr(g.node("BiasAdd", prefix + "/bias_add", {prefix + "/matmul", prefix + "/bias"}),
                            "data_format", "NHWC");
    }

    void flatten(GraphBuilder& g, const std::string& prefix, const std::string& x, int size) {
      // The -1 leaves the batch size to Reshape, so size must equal the number of values per
      // example. Row r, column c of a 4x4 one-channel input lands at 4r + c.
      g.constantInt32(prefix + "/flatten_shape", {2}, {-1, size});
      GraphBuilder::setAttr(g.node("Reshape", prefix + "/flatten", {x, prefix + "/flatten_shape"}), "Tshape", DT_INT32);
    }

    GraphBuilder exactEncoder() {
      GraphBuilder g;
      g.placeholder("encoder_input", {-1, 4, 4, 1});
      flatten(g, "encoder", "encoder_input", 16);
      dense(g, "encoder", "encoder/flatten", 16, 16, unitMatrix(16));
      g.node("Identity", "encoded", {"encoder/bias_add"});
      return g;
    }

    GraphBuilder exactDecoder() {
      GraphBuilder g;
      g.placeholder("decoder_input", {-1, 16});
      dense(g, "decoder", "decoder_input", 16, 16, unitMatrix(16));
      g.node("Identity", "decoded", {"decoder/bias_add"});
      return g;
    }

    GraphBuilder convEncoder() {
      GraphBuilder g;
      g.placeholder("encoder_input", {-1, 4, 4, 3});
      // The single 1 fills all three weights, so channels 1, 2 and 6 give 9.
      g.constant("encoder/conv_kernel", {1, 1, 3, 1}, {1.f}, GraphBuilder::Encoding::Values);
      tensorflow::NodeDef& conv = g.node("Conv2D", "encoder/conv", {"encoder_input", "encoder/conv_kernel"});
      GraphBuilder::setAttr(conv, "strides", std::vector<int64_t>{1, 1, 1, 1});
      GraphBuilder::setAttr(conv, "dilations", std::vector<int64_t>{1, 1, 1, 1});
      GraphBuilder::setAttr(conv, "padding", "VALID");
      GraphBuilder::setAttr(conv, "data_format", "NHWC");
      g.constant("encoder/conv_bias", {1}, {0.f}, GraphBuilder::Encoding::Values);
      g.node("BiasAdd", "encoder/conv_bias_add", {"encoder/conv", "encoder/conv_bias"});
      g.node("Relu", "encoder/relu", {"encoder/conv_bias_add"});
      flatten(g, "encoder", "encoder/relu", 16);
      g.node("Identity", "encoded", {"encoder/flatten"});
      return g;
    }

    GraphBuilder convDecoder() {
      GraphBuilder g;
      g.placeholder("decoder_input", {-1, 16});
      // Latent value p is the sum of the channels of position p, inputs 3p, 3p+1, 3p+2.
      std::vector<float> kernel(16 * 48, 0.f);
      // Rows are latent values and columns are outputs: p = 2, c = 1 sets entry 2 * 48 + 7 = 103.
      // A latent 9 becomes 3, 3, 3, which keeps the sum.
      for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 3; ++c)
          kernel[p * 48 + 3 * p + c] = 1.f / 3.f;
      dense(g, "decoder", "decoder_input", 16, 48, kernel);
      g.node("Relu", "decoder/relu", {"decoder/bias_add"});
      g.node("Identity", "decoded", {"decoder/relu"});
      return g;
    }

  }  // namespace

  std::vector<std::pair<std::string, GraphBuilder>> autoencoderGraphs() {
    std::vector<std::pair<std::string, GraphBuilder>> graphs;
    graphs.emplace_back("exact_encoder.pb", exactEncoder());
    graphs.emplace_back("exact_decoder.pb", exactDecoder());
    graphs.emplace_back("conv_encoder.pb", convEncoder());
    graphs.emplace_back("conv_decoder.pb", convDecoder());
    return graphs;
  }

}  // namespace vyr::nn
