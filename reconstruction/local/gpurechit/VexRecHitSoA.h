#ifndef RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITSOA_H
#define RECONSTRUCTION_LOCAL_GPURECHIT_VEXRECHITSOA_H

// Hits as structures of arrays: one contiguous block per collection, one array per field, all
// arrays of `pad_` elements (the hit count rounded up to a multiple of 32), back to back. A view
// is a plain record of pointers into a block, passed by value to kernels. The same layout on the
// host and on the device makes every transfer one copy of the whole block.
//
//   uncalibrated (36 bytes per element): amplitude_, pedestal_, jitter_, chi2_, OOTamplitude_,
//     OOTchi2_ (float), flags_, aux_, id_ (uint32); array k at byte 4 * pad_ * k.
//   calibrated (21 bytes per element): energy_, time_, timeError_ (float), id_, flagBits_
//     (uint32), son_ (uint8); at bytes 0, 4, 8, 12, 16, 20 times pad_.

#include <cstddef>
#include <cstdint>

namespace vexelgpu {

  // The hit count rounded up to a multiple of 32; 0 for no hits (the rounding formula would wrap
  // around in 32 bits there).
  constexpr uint32_t paddedLength(uint32_t n) { return n == 0 ? 0u : ((n - 1) / 32 + 1) * 32; }

  constexpr uint32_t kUncalibBytesPerHit = 36;
  constexpr uint32_t kCalibBytesPerHit = 21;

}  // namespace vexelgpu

class VexUncalibRecHitSoA {
public:
  float* amplitude_;
  float* pedestal_;
  float* jitter_;
  float* chi2_;
  float* OOTamplitude_;
  float* OOTchi2_;
  uint32_t* flags_;
  uint32_t* aux_;
  uint32_t* id_;
  uint32_t nbytes_;
  uint32_t nhits_;
  uint32_t pad_;
};

class VexRecHitSoA {
public:
  float* energy_;
  float* time_;
  float* timeError_;
  uint32_t* id_;
  uint32_t* flagBits_;
  uint8_t* son_;
  uint32_t nbytes_;
  uint32_t nhits_;
  uint32_t pad_;
};

class ConstVexRecHitSoA {
public:
  float const* energy_;
  float const* time_;
  float const* timeError_;
  uint32_t const* id_;
  uint32_t const* flagBits_;
  uint8_t const* son_;
};

namespace vexelgpu {

  inline VexUncalibRecHitSoA uncalibView(void* block, uint32_t nhits, uint32_t pad) {
    auto* b = static_cast<std::byte*>(block);
    auto f = [&](int k) { return reinterpret_cast<float*>(b + std::size_t(4) * pad * k); };
    auto u = [&](int k) { return reinterpret_cast<uint32_t*>(b + std::size_t(4) * pad * k); };
    return {f(0), f(1), f(2), f(3), f(4), f(5), u(6), u(7), u(8), kUncalibBytesPerHit, nhits, pad};
  }

  inline VexRecHitSoA calibView(void* block, uint32_t nhits, uint32_t pad) {
    auto* b = static_cast<std::byte*>(block);
    auto at = [&](int k) { return b + std::size_t(4) * pad * k; };
    return {reinterpret_cast<float*>(at(0)),
            reinterpret_cast<float*>(at(1)),
            reinterpret_cast<float*>(at(2)),
            reinterpret_cast<uint32_t*>(at(3)),
            reinterpret_cast<uint32_t*>(at(4)),
            reinterpret_cast<uint8_t*>(at(5)),
            kCalibBytesPerHit,
            nhits,
            pad};
  }

  inline ConstVexRecHitSoA constCalibView(const void* block, uint32_t pad) {
    const VexRecHitSoA v = calibView(const_cast<void*>(block), 0, pad);
    return {v.energy_, v.time_, v.timeError_, v.id_, v.flagBits_, v.son_};
  }

}  // namespace vexelgpu

#endif
