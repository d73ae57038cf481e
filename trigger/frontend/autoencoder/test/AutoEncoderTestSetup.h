#ifndef TRIGGER_FRONTEND_AUTOENCODER_TEST_AUTOENCODERTESTSETUP_H
#define TRIGGER_FRONTEND_AUTOENCODER_TEST_AUTOENCODERTESTSETUP_H

// Configurations and graphs for the autoencoder tests and benchmark.
//
// The default configuration uses the exact pair of platform/nn/data (16 inputs given back
// unchanged) with identity remaps, so cell index k < 16 feeds encoder input k and receives
// decoder output k. Graphs with other node names, output sizes or gains are written to
// temporary files by `writeDenseGraph`.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/FileInPath.h"
#include "platform/framework/ParameterSet.h"
#include "platform/nn/GraphBuilder.h"

namespace aetest {

  inline const std::string kExactEncoder = "platform/nn/data/exact_encoder.pb";
  inline const std::string kExactDecoder = "platform/nn/data/exact_decoder.pb";
  inline const std::string kConvEncoder = "platform/nn/data/conv_encoder.pb";
  inline const std::string kConvDecoder = "platform/nn/data/conv_decoder.pb";

  inline std::vector<int> identityRemap(int n) {
    std::vector<int> r(n);
    for (int i = 0; i < n; ++i)
      r[i] = i;
    return r;
  }

  struct Config {
    std::vector<int> cellRemap = identityRemap(16);
    std::vector<int> cellRemapNoDuplicates = identityRemap(16);
    std::vector<unsigned> encoderShape{1, 4, 4, 1};
    std::vector<unsigned> decoderShape{1, 16};
    int nBitsPerInput = 0;
    int maxBitsPerOutput = 0;
    std::vector<int> bitsPerLink = std::vector<int>(14, 0);
    std::vector<std::pair<std::string, std::string>> modelFiles{{kExactEncoder, kExactDecoder}};
    std::vector<unsigned> linkToGraphMap = std::vector<unsigned>(14, 0);
    double zeroSuppresionThreshold = 0.;
    bool bitShiftNormalization = false;
    bool saveEncodedValues = true;
    bool preserveModuleSum = false;

    // The small convolutional pair: 48 inputs, one per cell index.
    static Config conv() {
      Config c;
      c.cellRemap = c.cellRemapNoDuplicates = identityRemap(48);
      c.encoderShape = {1, 4, 4, 3};
      c.modelFiles = {{kConvEncoder, kConvDecoder}};
      return c;
    }

    edm::ParameterSet pset() const {
      edm::ParameterSet p;
      addTo(p);
      return p;
    }

    // Adds the autoencoder's parameters to a set (the concentrator processor's, for example).
    void addTo(edm::ParameterSet& p) const {
      p.addParameter<std::vector<int>>("cellRemap", cellRemap);
      p.addParameter<std::vector<int>>("cellRemapNoDuplicates", cellRemapNoDuplicates);
      p.addParameter<std::vector<unsigned>>("encoderShape", encoderShape);
      p.addParameter<std::vector<unsigned>>("decoderShape", decoderShape);
      p.addParameter<int>("nBitsPerInput", nBitsPerInput);
      p.addParameter<int>("maxBitsPerOutput", maxBitsPerOutput);
      p.addParameter<std::vector<int>>("bitsPerLink", bitsPerLink);
      std::vector<edm::ParameterSet> files;
      for (const auto& [encoder, decoder] : modelFiles) {
        edm::ParameterSet f;
        f.addParameter<edm::FileInPath>("encoderModelFile", edm::FileInPath(encoder));
        f.addParameter<edm::FileInPath>("decoderModelFile", edm::FileInPath(decoder));
        files.push_back(f);
      }
      p.addParameter<std::vector<edm::ParameterSet>>("modelFiles", files);
      p.addParameter<std::vector<unsigned>>("linkToGraphMap", linkToGraphMap);
      p.addParameter<double>("zeroSuppresionThreshold", zeroSuppresionThreshold);
      p.addParameter<bool>("bitShiftNormalization", bitShiftNormalization);
      p.addParameter<bool>("saveEncodedValues", saveEncodedValues);
      p.addParameter<bool>("preserveModuleSum", preserveModuleSum);
    }
  };

  // Writes a graph `input` [-1, inputDims...] -> flatten -> x * (gain on the diagonal of an
  // nIn x nOut matrix) -> Identity `output`, and returns its path. The input placeholder is the
  // first node and `output` the last.
  inline std::string writeDenseGraph(const std::string& fileName, const std::string& input, const std::string& output,
                                     const std::vector<int64_t>& inputDims, int nOut, float gain = 1.f) {
    using vyr::nn::GraphBuilder;
    int nIn = 1;
    std::vector<int64_t> shape{-1};
    for (int64_t d : inputDims) {
      nIn *= static_cast<int>(d);
      shape.push_back(d);
    }
    GraphBuilder g;
    g.placeholder(input, shape);
    g.constantInt32("flatten_shape", {2}, {-1, nIn});
    GraphBuilder::setAttr(g.node("Reshape", "flatten", {input, "flatten_shape"}), "Tshape", tensorflow::DT_INT32);
    std::vector<float> kernel(static_cast<std::size_t>(nIn) * nOut, 0.f);
    for (int i = 0; i < nIn && i < nOut; ++i)
      kernel[static_cast<std::size_t>(i) * nOut + i] = gain;
    g.constant("kernel", {nIn, nOut}, kernel);
    g.node("MatMul", "matmul", {"flatten", "kernel"});
    g.node("Identity", output, {"matmul"});
    const std::string path = testing::TempDir() + "vexel-autoencoder-test-" + fileName;
    g.write(path);
    return path;
  }

  // An encoder and decoder pair like the exact one, with the given node names and gain.
  inline std::pair<std::string, std::string> writePair(const std::string& tag,
                                                       const std::string& encoderIn = "encoder_input",
                                                       const std::string& encoderOut = "encoded",
                                                       const std::string& decoderIn = "decoder_input",
                                                       const std::string& decoderOut = "decoded", float gain = 1.f) {
    return {writeDenseGraph(tag + "-encoder.pb", encoderIn, encoderOut, {4, 4, 1}, 16, gain),
            writeDenseGraph(tag + "-decoder.pb", decoderIn, decoderOut, {16}, 16)};
  }

}  // namespace aetest

#endif
