// Block sizes, array offsets and views of the hit layouts; packing of constant vectors.

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/gpu/Context.h"
#include "reconstruction/local/gpurechit/VexRecHitConstantData.h"
#include "reconstruction/local/gpurechit/VexRecHitProducts.h"

namespace {

  // Checks the memory layout of the hit blocks by turning array pointers into byte distances from
  // the block start and comparing them with sums done by hand. Views are laid over local buffers
  // whose contents are never read, so these checks need no device memory; only the holder test
  // allocates through a stream. Arrays follow one another at the padded length, so each expected
  // offset is the padded length times the bytes per hit of the arrays before it.
  std::ptrdiff_t offset(const void* base, const void* p) {
    return static_cast<const std::byte*>(p) - static_cast<const std::byte*>(base);
  }

}  // namespace

TEST(SoALayout, PaddedLengthsAndBlockSizes) {
  struct Row {
    uint32_t n, pad, uncalibBytes, calibBytes;
  };
  // The rows sit on both sides of a multiple of 32: 32 stays as it is, 33 goes up to 64, and zero
  // hits take no space. For 1000 hits, 1024 x 36 = 36864 and 1024 x 21 = 21504.
  for (const Row& r : {Row{0, 0, 0, 0}, Row{1, 32, 1152, 672}, Row{32, 32, 1152, 672}, Row{33, 64, 2304, 1344},
                       Row{1000, 1024, 36864, 21504}, Row{2000, 2016, 72576, 42336}}) {
    EXPECT_EQ(vexelgpu::paddedLength(r.n), r.pad) << r.n;
    EXPECT_EQ(vexelgpu::kUncalibBytesPerHit * r.pad, r.uncalibBytes) << r.n;
    EXPECT_EQ(vexelgpu::kCalibBytesPerHit * r.pad, r.calibBytes) << r.n;
  }
}

// Five four-byte arrays of 32 elements take 128 bytes each, so the one-byte array starts at 640
// and ends at 672 = 21 x 32.
TEST(SoALayout, CalibratedViewOffsetsOfOneHit) {
  alignas(64) std::byte block[672];
  const VexRecHitSoA v = vexelgpu::calibView(block, 1, 32);
  EXPECT_EQ(offset(block, v.energy_), 0);
  EXPECT_EQ(offset(block, v.time_), 128);
  EXPECT_EQ(offset(block, v.timeError_), 256);
  EXPECT_EQ(offset(block, v.id_), 384);
  EXPECT_EQ(offset(block, v.flagBits_), 512);
  EXPECT_EQ(offset(block, v.son_), 640);
  EXPECT_EQ(offset(block, v.son_ + v.pad_), std::ptrdiff_t(v.nbytes_ * v.pad_));  // ends at the block's end
  EXPECT_EQ(v.nbytes_, 21u);
  EXPECT_EQ(v.nhits_, 1u);
  const ConstVexRecHitSoA c = vexelgpu::constCalibView(block, 32);
  EXPECT_EQ(offset(block, c.timeError_), 256);
  EXPECT_EQ(offset(block, c.son_), 640);
}

TEST(SoALayout, UncalibratedViewArraysBackToBack) {
  alignas(64) std::byte block[2304];
  const VexUncalibRecHitSoA v = vexelgpu::uncalibView(block, 33, 64);
  // Listed in memory order, since the loop derives the expected offset from the position: the
  // ninth array starts at 4 x 64 x 8 = 2048.
  const void* starts[] = {v.amplitude_, v.pedestal_, v.jitter_, v.chi2_, v.OOTamplitude_,
                          v.OOTchi2_,   v.flags_,    v.aux_,    v.id_};
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(offset(block, starts[k]), 4 * 64 * k) << k;
  EXPECT_EQ(offset(block, v.id_ + v.pad_), std::ptrdiff_t(v.nbytes_ * v.pad_));
  EXPECT_EQ(v.nbytes_, 36u);
}

// A vector of the wrong size never writes past the fixed array, nor past its own end.
TEST(SoALayout, PackingIsABoundedCopy) {
  VexeeUncalibRecHitConstantData d{};
  // A marker value: a two-element source must leave the third slot alone, not clear it.
  d.fCPerMIP_[2] = -7.;
  vexelgpu::packInto(d.fCPerMIP_, {1., 2.});
  EXPECT_EQ(d.fCPerMIP_[0], 1.);
  EXPECT_EQ(d.fCPerMIP_[1], 2.);
  EXPECT_EQ(d.fCPerMIP_[2], -7.);
  vexelgpu::packInto(d.cce_, {1., 2., 3., 4., 5.});
  EXPECT_EQ(d.cce_[2], 3.);
  EXPECT_EQ(d.noise_fC_[0], 0.);  // the next field is untouched
  // Compared exactly, so a factor rounded through float would fail.
  EXPECT_EQ(vexelgpu::uncalib2GeV(0.044259), 1e-6 / 0.044259);
}

TEST(SoALayout, HoldersOwnBlocksOfThePaddedLength) {
  // Declared before the holders, so it is destroyed after them and outlives the blocks made with
  // its stream.
  auto stream = vyr::cuda::getStreamCache().get();
  const VexRecHitGPUProduct gpu(33, stream.get());
  EXPECT_EQ(gpu.pad(), 64u);
  EXPECT_EQ(gpu.blockBytes(), 1344u);
  const VexUncalibRecHitDevice uncalib(33, stream.get());
  EXPECT_EQ(uncalib.view().pad_, 64u);
  EXPECT_EQ(uncalib.view().nbytes_, 36u);
  EXPECT_EQ(uncalib.blockBytes(), 2304u);
  // With no hits there is no block: the pointer is null and must not be dereferenced.
  const VexRecHitCPUProduct none(0, stream.get());
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_EQ(none.blockBytes(), 0u);
}
