#ifndef TRIGGER_FRONTEND_VFE_VEXELVFECOMPRESSIONIMPL_H
#define TRIGGER_FRONTEND_VFE_VEXELVFECOMPRESSIONIMPL_H

// Encodes an unsigned 32-bit charge sum into a short floating-point code (an exponent field
// above a mantissa field), the way the front-end chip sends trigger-cell sums, and gives back
// the value the code stands for.
//
// Code layout: bits 0..M-1 mantissa, bits M..M+E-1 exponent. Exponent 0: the mantissa is the
// truncated input itself; exponent e >= 1: the value (2^M + mantissa) * 2^(e-1). Both times 2^T,
// T being the number of low input bits dropped before encoding.

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/framework/ParameterSet.h"

class VexelVFECompressionImpl {
public:
  explicit VexelVFECompressionImpl(const edm::ParameterSet& conf);

  // Inline: the front end compresses every trigger-cell sum.
  void compressSingle(uint32_t value, uint32_t& compressedCode, uint32_t& compressedValue) const;
  // Encodes every entry of `payload` into `compressedPayload` (code first, value second); an id
  // already present there keeps its pair.
  void compress(const std::unordered_map<uint32_t, uint32_t>& payload,
                std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& compressedPayload) const;

  uint32_t saturationCode() const { return saturationCode_; }
  uint32_t saturationValue() const { return saturationValue_; }

private:
  uint32_t exponentBits_;
  uint32_t mantissaBits_;
  uint32_t truncationBits_;
  bool rounding_;
  uint32_t saturationCode_;
  uint32_t saturationValue_;
};

// The code of a value is its exponent and mantissa, rounded up when asked and when the first bit
// dropped is set.
inline void VexelVFECompressionImpl::compressSingle(uint32_t value, uint32_t& compressedCode,
                                                    uint32_t& compressedValue) const {
  if (value > saturationValue_) {
    compressedCode = saturationCode_;
    compressedValue = saturationValue_;
    return;
  }
  const uint32_t M = mantissaBits_, T = truncationBits_;
  const uint32_t w = value >> T;
  if (w < (uint64_t(1) << M)) {
    compressedCode = w;
    compressedValue = uint32_t(uint64_t(w) << T);
    return;
  }
  const uint32_t bits = uint32_t(std::bit_width(w));
  const uint32_t e = bits - M;  // at least 1
  const uint32_t s = e - 1;     // low bits of w not kept
  const uint64_t mantissa = (w >> s) & ((uint64_t(1) << M) - 1);
  uint64_t code = (uint64_t(e) << M) + mantissa;
  uint64_t decoded;
  if (rounding_ && code != saturationCode_ && s > 0 && ((w >> (s - 1)) & 1)) {
    code += 1;  // a full mantissa carries into the exponent field
    if (mantissa + 1 < (uint64_t(1) << M))
      decoded = ((uint64_t(1) << M) + mantissa + 1) << (s + T);
    else
      decoded = uint64_t(1) << (M + s + 1 + T);
  } else {
    decoded = ((uint64_t(1) << M) + mantissa) << (s + T);
  }
  compressedCode = uint32_t(code);
  compressedValue = uint32_t(decoded);
}

#endif
