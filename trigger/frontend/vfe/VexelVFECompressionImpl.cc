#include "trigger/frontend/vfe/VexelVFECompressionImpl.h"

#include <bit>

#include "platform/framework/Exception.h"

VexelVFECompressionImpl::VexelVFECompressionImpl(const edm::ParameterSet& conf)
    : exponentBits_(conf.getParameter<uint32_t>("exponentBits")),
      mantissaBits_(conf.getParameter<uint32_t>("mantissaBits")),
      truncationBits_(conf.getParameter<uint32_t>("truncationBits")),
      rounding_(conf.getParameter<bool>("rounding")),
      saturationCode_(0),
      saturationValue_(0) {
  // The saturation value has 2^E + M + T - 1 significant bits (E > 0), or M + T (E = 0): the
  // truncation bits count too. Work out the width in 64 bits and refuse a configuration whose
  // saturation value (and so some compressed value) would not fit into 32 bits.
  const uint64_t E = exponentBits_, M = mantissaBits_, T = truncationBits_;
  // Both hold: the largest code stands for a value of 2^E + M - 1 significant bits, which must
  // stay below 32, and the saturation value with its truncation bits must fit too.
  bool fits = E <= 5;  // 2^6 exponent steps already need more than 32 bits
  uint64_t width = 0;
  if (fits) {
    width = E == 0 ? M + T : (uint64_t(1) << E) + M + T - 1;
    fits = width <= 32 && E + M <= 32 && (uint64_t(1) << E) + M <= 32;
  }
  if (!fits)
    throw vyr::Exception("CodespaceCannotFit") << "The code space cannot fit into the unsigned 32-bit space.\n";

  saturationCode_ = uint32_t((uint64_t(1) << (E + M)) - 1);
  if (E == 0) {
    // Without an exponent the largest code stands for (2^M - 1) * 2^T, which is then also the
    // value returned on saturation, so that a code always decodes to one value.
    saturationValue_ = uint32_t(((uint64_t(1) << M) - 1) << T);
  } else {
    saturationValue_ = uint32_t(((uint64_t(1) << (M + T + 1)) - 1) << ((uint64_t(1) << E) - 2));
  }
}

void VexelVFECompressionImpl::compress(
    const std::unordered_map<uint32_t, uint32_t>& payload,
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& compressedPayload) const {
  for (const auto& [id, value] : payload) {
    uint32_t code = 0, decoded = 0;
    compressSingle(value, code, decoded);
    compressedPayload.emplace(id, std::make_pair(code, decoded));
  }
}
