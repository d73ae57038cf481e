#ifndef TRIGGER_FRONTEND_VFE_VEXELVFECOMPRESSIONIMPL_H
#define TRIGGER_FRONTEND_VFE_VEXELVFECOMPRESSIONIMPL_H

// Encodes an unsigned 32-bit charge sum into a short floating-point code (an exponent field
// above a mantissa field), the way the front-end chip sends trigger-cell sums, and gives back
// the value the code stands for.
//
// Code layout: bits 0..M-1 mantissa, bits M..M+E-1 exponent. Exponent 0: the mantissa is the
// truncated input itself; exponent e >= 1: the value (2^M + mantissa) * 2^(e-1). Both times 2^T,
// T being the number of low input bits dropped before encoding.

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "platform/framework/ParameterSet.h"

class VexelVFECompressionImpl {
public:
  explicit VexelVFECompressionImpl(const edm::ParameterSet& conf);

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

#endif
