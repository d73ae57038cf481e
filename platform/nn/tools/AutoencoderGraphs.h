#ifndef PLATFORM_NN_TOOLS_AUTOENCODERGRAPHS_H
#define PLATFORM_NN_TOOLS_AUTOENCODERGRAPHS_H

// The encoder and decoder graphs committed in platform/nn/data/. Every graph has its input
// placeholder as first node and its output as last node:
//
//   exact_encoder.pb  "encoder_input" [-1,4,4,1] -> "encoded" [-1,16]   identity (flatten,
//   exact_decoder.pb  "decoder_input" [-1,16]    -> "decoded" [-1,16]   unit matrix, zero bias)
//       Together they give back their input exactly.
//
//   conv_encoder.pb   "encoder_input" [-1,4,4,3] -> "encoded" [-1,16]
//       1x1 convolution summing the 3 channels of each of the 4x4 positions, zero bias, Relu.
//   conv_decoder.pb   "decoder_input" [-1,16]    -> "decoded" [-1,48]
//       Dense layer spreading each latent value evenly over the 3 channels of its position,
//       zero bias, Relu. The pair keeps the sum of a non-negative input.

#include "platform/nn/GraphBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace vyr::nn {

  // (file name, graph) for every committed graph file.
  std::vector<std::pair<std::string, GraphBuilder>> autoencoderGraphs();

}  // namespace vyr::nn

#endif
