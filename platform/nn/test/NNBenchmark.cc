// One module's pass through the committed convolutional encoder and decoder, as the
// autoencoder runs them: fill the input, encode, copy the latent values, decode.

#include "platform/nn/TensorFlow.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

  const std::string kData = std::string(VEXEL_SOURCE_DIR) + "/platform/nn/data/";

  void encodeDecode(benchmark::State& state, const std::string& prefix, int inputSize, tensorflow::TensorShape shape) {
    auto encoderGraph = tensorflow::loadGraphDef(kData + prefix + "_encoder.pb");
    auto decoderGraph = tensorflow::loadGraphDef(kData + prefix + "_decoder.pb");
    auto encoder = tensorflow::createSession(encoderGraph.get(), 1);
    auto decoder = tensorflow::createSession(decoderGraph.get(), 1);
    // The names come from the files: the first node is taken as the input and the last as the
    // output, so the order of the nodes in each file matters.
    const std::string encoderIn = encoderGraph->node(0).name();
    const std::string encoderOut = encoderGraph->node(encoderGraph->node_size() - 1).name();
    const std::string decoderIn = decoderGraph->node(0).name();
    const std::string decoderOut = decoderGraph->node(decoderGraph->node_size() - 1).name();

    std::vector<tensorflow::Tensor> encoded, decoded;
    // Grows a little after each pass, so no two consecutive passes start from the same input
    // value.
    float seed = 0.f;
    for (auto _ : state) {
      // Allocating and filling the input lies inside the loop and is part of the measured time.
      tensorflow::Tensor input(tensorflow::DT_FLOAT, shape);
      auto in = input.flat<float>();
      for (int i = 0; i < inputSize; ++i)
        in(i) = float(i % 7) * 0.01f + seed;
      tensorflow::run(encoder.get(), {{encoderIn, input}}, {encoderOut}, &encoded, "no_threads");
      // The decoder takes one row of 16 values. The encoder must give no more than that, since the
      // copy goes by the encoder's size.
      tensorflow::Tensor latent(tensorflow::DT_FLOAT, tensorflow::TensorShape({1, 16}));
      std::copy(encoded[0].flat<float>().begin(), encoded[0].flat<float>().end(), latent.flat<float>().data());
      tensorflow::run(decoder.get(), {{decoderIn, latent}}, {decoderOut}, &decoded, "no_threads");
      // Marks the result as used, so the compiler cannot drop the work that leads to it.
      benchmark::DoNotOptimize(decoded[0].flat<float>()(0));
      seed += 1e-6f;
    }
  }

  void BM_ConvEncodeDecode(benchmark::State& state) {
    // 48 is 4 x 4 x 3, the element count of the shape; the two must agree.
    encodeDecode(state, "conv", 48, tensorflow::TensorShape({1, 4, 4, 3}));
  }
  BENCHMARK(BM_ConvEncodeDecode);

  void BM_ExactEncodeDecode(benchmark::State& state) {
    encodeDecode(state, "exact", 16, tensorflow::TensorShape({1, 4, 4, 1}));
  }
  BENCHMARK(BM_ExactEncodeDecode);

}  // namespace
