// The per-section parameter wrappers on the host emulation: block layout, the device copies
// (once per device), and the selectors' errors.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/gpu/Context.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelEEConditions.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEBConditions.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEFConditions.h"

namespace {

  // nd fine and nc coarse coordinates, ni wafer types.
  VexelParameters parameters(std::size_t nd, std::size_t nc, std::size_t ni) {
    // Each vector starts at a different value and rises by one, so a checked element reveals both
    // its field and its index: cellCoarseY_[1] is 4 + 1 = 5 and waferTypeL_[6] is 10 + 6 = 16.
    VexelParameters p;
    for (std::size_t i = 0; i < nd; ++i) {
      p.cellFineX_.push_back(1.0 + i);
      p.cellFineY_.push_back(2.0 + i);
    }
    for (std::size_t i = 0; i < nc; ++i) {
      p.cellCoarseX_.push_back(3.0 + i);
      p.cellCoarseY_.push_back(4.0 + i);
    }
    for (std::size_t i = 0; i < ni; ++i)
      p.waferTypeL_.push_back(int(10 + i));
    return p;
  }

  // Distance in bytes, not elements, so pointers to double and int32_t fields of one block can be
  // compared directly.
  std::ptrdiff_t offset(const void* base, const void* p) {
    return static_cast<const std::byte*>(p) - static_cast<const std::byte*>(base);
  }

  // Brings back only the record itself. The pointers inside it still hold device addresses, so the
  // arrays they point to need a further cudaMemcpy.
  template <typename Record>
  Record deviceRecord(const Record* device) {
    Record r;
    cudaCheck(cudaMemcpy(&r, device, sizeof(Record), cudaMemcpyDeviceToHost));
    return r;
  }

}  // namespace

TEST(ConditionsWrappers, EEBlockLayoutAndDeviceCopy) {
  const VexelParameters p = parameters(10, 4, 7);
  HeterogeneousVexelEEConditionsWrapper w(&p);
  // Ten doubles take 80 bytes, four take 32, and seven 4-byte wafer types take 28, which add up to
  // the 252-byte chunk.
  EXPECT_EQ(w.sizes(), (std::vector<std::size_t>{80, 80, 32, 32, 28}));
  EXPECT_EQ(w.chunk(), 252u);
  const auto& h = w.params();
  EXPECT_EQ(offset(h.cellFineX_, h.cellFineY_), 80);
  // The wafer types follow all four double arrays: 80 + 80 + 32 + 32 = 224.
  EXPECT_EQ(offset(h.cellFineX_, h.waferTypeL_), 224);
  EXPECT_EQ(h.cellCoarseY_[1], 5.0);
  EXPECT_EQ(h.waferTypeL_[6], 16);

  auto stream = vyr::cuda::getStreamCache().get();
  const auto* device = w.getHeterogeneousConditionsESProductAsync(stream.get());
  // The request only enqueues the copy on the stream; the record and the block may be read once
  // the stream has drained.
  cudaCheck(cudaStreamSynchronize(stream.get()));
  const auto r = deviceRecord(device);
  // The device record has its own base address but must keep the host block's offsets.
  EXPECT_EQ(offset(r.params.cellFineX_, r.params.waferTypeL_), 224);
  std::vector<std::byte> copy(252);
  // The fields lie back to back from cellFineX_, so one copy of 252 bytes covers the whole block
  // and a single memcmp checks all five.
  cudaCheck(cudaMemcpy(copy.data(), r.params.cellFineX_, 252, cudaMemcpyDeviceToHost));
  EXPECT_EQ(std::memcmp(copy.data(), h.cellFineX_, 252), 0);
}

TEST(ConditionsWrappers, EmptyVectorTakesNoBytes) {
  VexelParameters p = parameters(4, 2, 2);
  // Emptied while its neighbours keep their elements, so the layout has to cope with a zero size
  // in the middle of the block.
  p.cellFineY_.clear();
  HeterogeneousVexelHEFConditionsWrapper w(&p);
  EXPECT_EQ(w.sizes()[1], 0u);
  // A zero-sized field still gets a pointer, equal to that of the field after it.
  EXPECT_EQ(offset(w.params().cellFineY_, w.params().cellCoarseX_), 0);
  EXPECT_EQ(w.chunk(), 32u + 0 + 16 + 16 + 8);
}

TEST(ConditionsWrappers, HEBBlockLayout) {
  const VexelParameters p = parameters(3, 1, 5);
  HeterogeneousVexelHEBConditionsWrapper w(&p);
  // Three doubles and five ints give 24 + 20 = 44 bytes; the coarse coordinate set in p adds
  // nothing to this block.
  EXPECT_EQ(w.chunk(), 44u);
  EXPECT_EQ(offset(w.params().testD_, w.params().testI_), 24);
  EXPECT_EQ(w.params().testI_[4], 14);
}

TEST(ConditionsWrappers, OneCopyPerDevice) {
  // The device count is shared by the whole process, so it is put back to 1 at the end for the
  // tests that follow. The inner scope destroys the wrapper and the streams before that happens.
  vyr::cuda::emulation::setDeviceCount(2);
  {
    const VexelParameters p = parameters(2, 1, 1);
    HeterogeneousVexelEEConditionsWrapper w(&p);
    auto a = vyr::cuda::getStreamCache().get();
    auto b = vyr::cuda::getStreamCache().get();
    const auto* first = w.getHeterogeneousConditionsESProductAsync(a.get());
    // A second stream on the same device must get the existing copy, not a new one.
    EXPECT_EQ(w.getHeterogeneousConditionsESProductAsync(b.get()), first);
    // The current device is switched before stream c is taken, so that the next request concerns
    // device 1.
    cudaCheck(cudaSetDevice(1));
    auto c = vyr::cuda::getStreamCache().get();
    const auto* other = w.getHeterogeneousConditionsESProductAsync(c.get());
    EXPECT_NE(other, first);
    cudaCheck(cudaStreamSynchronize(c.get()));
    double x = 0;
    // Adding 1 to the device pointer only computes an address; the host never dereferences it.
    // Element 1 of cellFineX_ is 1.0 + 1 = 2.0.
    cudaCheck(cudaMemcpy(&x, deviceRecord(other).params.cellFineX_ + 1, sizeof(double), cudaMemcpyDeviceToHost));
    EXPECT_EQ(x, 2.0);
    cudaCheck(cudaSetDevice(0));
  }
  vyr::cuda::emulation::setDeviceCount(1);
}

TEST(ConditionsWrappers, SelectorErrors) {
  const VexelParameters p = parameters(2, 1, 1);
  vexel_conditions::parameters::HeterogeneousVexelEEParameters ee{};
  // Index 4 is the int field and index 0 a double field, so each selector is given an index that
  // belongs to the other type.
  EXPECT_THROW_CATEGORY(select_pointer_d(&ee, 4), "HeterogeneousVexelEEConditionsWrapper",
                        "select_pointer_d(heterogeneous): no item.");
  EXPECT_THROW_CATEGORY(select_pointer_i(&ee, 0), "HeterogeneousVexelEEConditionsWrapper",
                        "select_pointer_i(heterogeneous): no item.");
  EXPECT_THROW_CATEGORY(select_pointer_d(&p, 5), "HeterogeneousVexelEEConditionsWrapper",
                        "select_pointer_d(non-heterogeneous): no item.");
  EXPECT_THROW_CATEGORY(select_pointer_i(&p, 3), "HeterogeneousVexelEEConditionsWrapper",
                        "select_pointer_i(non-heterogeneous): no item.");
  vexel_conditions::parameters::HeterogeneousVexelHEBParameters heb{};
  EXPECT_THROW_CATEGORY(HeterogeneousVexelHEBConditionsWrapper::select_pointer_d(&heb, 1),
                        "HeterogeneousVexelHEBConditionsWrapper", "select_pointer_d(heterogeneous): no item.");
  EXPECT_THROW_CATEGORY(HeterogeneousVexelHEBConditionsWrapper::select_pointer_i(&p, 0),
                        "HeterogeneousVexelHEBConditionsWrapper", "select_pointer_i(non-heterogeneous): no item.");

  // The HEF selectors report the error and give the last field of the type.
  edm::test::LogCapture capture;
  // The indices 7, 0 and 9 each fall outside the range of the selector called: 0-3 for doubles, 4
  // for the int.
  vexel_conditions::parameters::HeterogeneousVexelHEFParameters hef{};
  EXPECT_EQ(HeterogeneousVexelHEFConditionsWrapper::select_pointer_d_(&hef, 7), &hef.cellCoarseY_);
  EXPECT_EQ(HeterogeneousVexelHEFConditionsWrapper::select_pointer_i_(&hef, 0), &hef.waferTypeL_);
  EXPECT_EQ(&HeterogeneousVexelHEFConditionsWrapper::select_pointer_d_(&p, 9), &p.cellCoarseY_);
  // One error for each of the three calls above; the capture has to exist before the first of
  // them.
  EXPECT_EQ(capture.count(edm::Severity::Error, "HeterogeneousVexelHEFConditionsWrapper"), 3u);
  const auto m = capture.messages();
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m[0].text.find("select_pointer_d(heterogeneous): no item."), std::string::npos);
}
