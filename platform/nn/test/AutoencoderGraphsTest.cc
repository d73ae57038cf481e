// The committed encoder and decoder graph files: up to date with the tool that writes them, and
// computing what they are made to compute.

#include "platform/nn/TensorFlow.h"
#include "platform/nn/tools/AutoencoderGraphs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

  using tensorflow::DT_FLOAT;

  // Built from the source directory set at compile time, and ends in a slash because file names
  // are appended directly.
  const std::string kData = std::string(VEXEL_SOURCE_DIR) + "/platform/nn/data/";

  // A file that cannot be opened gives an empty string, so a missing graph shows up as a failed
  // comparison, not as an exception.
  std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  struct Pair {
    std::unique_ptr<tensorflow::Session> encoder, decoder;
    std::string encoderInput, encoderOutput, decoderInput, decoderOutput;
  };

  // Takes the input and output names from the first and last node of each graph, a convention that
  // InputFirstAndOutputLast checks. The GraphDefs are freed on return while the sessions live on,
  // so these tests also rely on a session not needing its GraphDef after construction.
  Pair loadPair(const std::string& prefix) {
    Pair p;
    auto encoder = tensorflow::loadGraphDef(kData + prefix + "_encoder.pb");
    auto decoder = tensorflow::loadGraphDef(kData + prefix + "_decoder.pb");
    p.encoderInput = encoder->node(0).name();
    p.encoderOutput = encoder->node(encoder->node_size() - 1).name();
    p.decoderInput = decoder->node(0).name();
    p.decoderOutput = decoder->node(decoder->node_size() - 1).name();
    p.encoder = tensorflow::createSession(encoder.get(), 1);
    p.decoder = tensorflow::createSession(decoder.get(), 1);
    return p;
  }

  std::vector<float> values(const tensorflow::Tensor& t) {
    auto f = t.flat<float>();
    return std::vector<float>(f.begin(), f.end());
  }

  // Compares whole files byte by byte, so any change in what the tool serializes calls for writing
  // the files again.
  TEST(CommittedGraphs, AreWhatTheToolWrites) {
    for (const auto& [file, graph] : vyr::nn::autoencoderGraphs())
      EXPECT_EQ(readFile(kData + file), graph.serialize()) << file << " is stale: run nn-write-graphs platform/nn/data";
  }

  TEST(CommittedGraphs, InputFirstAndOutputLast) {
    for (const std::string prefix : {"exact", "conv"}) {
      const Pair p = loadPair(prefix);
      EXPECT_EQ(p.encoderInput, "encoder_input");
      EXPECT_EQ(p.encoderOutput, "encoded");
      EXPECT_EQ(p.decoderInput, "decoder_input");
      EXPECT_EQ(p.decoderOutput, "decoded");
    }
  }

  // Values are compared with no tolerance, so the pair may not round at all. The fixed seed makes
  // a failure repeatable.
  TEST(ExactPair, GivesBackItsInputBitForBit) {
    Pair p = loadPair("exact");
    std::mt19937 engine(12345);
    tensorflow::Tensor input(DT_FLOAT, tensorflow::TensorShape({1, 4, 4, 1}));
    std::vector<tensorflow::Tensor> encoded, decoded;
    for (int trial = 0; trial < 20; ++trial) {
      // Even trials draw from 0 to 1000 and odd ones from 0 to 1. Every third element is lowered
      // by 0.25, so that some small values turn negative: a draw of 0.1 in an odd trial becomes
      // -0.15.
      auto in = input.flat<float>();
      for (int i = 0; i < 16; ++i)
        in(i) = float(engine()) / float(engine.max()) * (trial % 2 ? 1.f : 1000.f) - (i % 3 == 0 ? 0.25f : 0.f);
      tensorflow::run(p.encoder.get(), {{p.encoderInput, input}}, {p.encoderOutput}, &encoded, "no_threads");
      // Stops the test here if there is no output, since encoded[0] is read next.
      ASSERT_EQ(encoded.size(), 1u);
      EXPECT_EQ(encoded[0].shape(), tensorflow::TensorShape({1, 16}));
      EXPECT_EQ(values(encoded[0]), values(input));

      // The latent values are copied into a tensor with a buffer of its own, so the decoder's
      // input shares no memory with encoded[0].
      tensorflow::Tensor latent(DT_FLOAT, tensorflow::TensorShape({1, 16}));
      std::copy(encoded[0].flat<float>().begin(), encoded[0].flat<float>().end(), latent.flat<float>().data());
      tensorflow::run(p.decoder.get(), {{p.decoderInput, latent}}, {p.decoderOutput}, &decoded, "no_threads");
      ASSERT_EQ(decoded.size(), 1u);
      EXPECT_EQ(decoded[0].shape(), tensorflow::TensorShape({1, 16}));
      EXPECT_EQ(values(decoded[0]), values(input));
    }
  }

  // Follows known numbers through both graphs. Position 15 holds 15/96, 30/96 and 45/96, the
  // encoder should give their sum 90/96 = 0.9375, and the decoder should put a third of it,
  // 0.3125, into each of the three channels.
  TEST(ConvPair, SumsChannelsAndSpreadsThemBack) {
    Pair p = loadPair("conv");
    tensorflow::Tensor input(DT_FLOAT, tensorflow::TensorShape({1, 4, 4, 3}));
    auto in = input.flat<float>();
    // Position q holds (q, 2q, 3q) / 96, so a position sums to 6q / 96 and the whole to 7.5.
    for (int q = 0; q < 16; ++q)
      for (int c = 0; c < 3; ++c)
        in(3 * q + c) = float(q * (c + 1)) / 96.f;
    std::vector<tensorflow::Tensor> encoded, decoded;
    tensorflow::run(p.encoder.get(), {{p.encoderInput, input}}, {p.encoderOutput}, &encoded, "no_threads");
    ASSERT_EQ(encoded.size(), 1u);
    // Must be a fatal check, because the flat view does not test the indexes used in the loop.
    ASSERT_EQ(encoded[0].shape(), tensorflow::TensorShape({1, 16}));
    for (int q = 0; q < 16; ++q)
      EXPECT_NEAR(encoded[0].flat<float>()(q), 6.f * q / 96.f, 1e-6) << "position " << q;

    // encoded[0] goes in directly, so here the decoder reads the very buffer the encoder filled.
    tensorflow::run(p.decoder.get(), {{p.decoderInput, encoded[0]}}, {p.decoderOutput}, &decoded, "no_threads");
    ASSERT_EQ(decoded.size(), 1u);
    ASSERT_EQ(decoded[0].shape(), tensorflow::TensorShape({1, 48}));
    double sum = 0.;
    for (int k = 0; k < 48; ++k) {
      // Three successive cells belong to one position, so the integer division k / 3 gives q:
      // cells 45 to 47 all expect 2 * 15 / 96.
      EXPECT_NEAR(decoded[0].flat<float>()(k), 2.f * (k / 3) / 96.f, 1e-6) << "cell " << k;
      sum += decoded[0].flat<float>()(k);
    }
    // The total equals that of the input, 6 * (0 + ... + 15) / 96 = 720 / 96 = 7.5. The tolerance
    // is wider than for one cell because 48 rounding errors add up.
    EXPECT_NEAR(sum, 7.5, 1e-5);
  }

}  // namespace
