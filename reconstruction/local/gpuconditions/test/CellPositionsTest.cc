// The cell-position table on the host emulation: the in-wafer cell order, the table index of an
// id, the positions filled on the device (the bit-20 shift), sizes and the check kernel.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gpu/Context.h"
#include "platform/testing/ExpectThrow.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEFCellPositionsConditions.h"
#include "reconstruction/local/gpuconditions/KernelManagerVexelCellPositions.h"

using vexelgpu::positions::hash_function;
using vexelgpu::positions::map_cell_index;

namespace {

  // Wafer u and v magnitudes (signs in bits 14 and 19), layer in bits 20-24, type in 26-27.
  uint32_t siliconId(int cu, int cv, int wu, int wv, int layer, int type) {
    uint32_t id = (9u << 28) | uint32_t(cu) | (uint32_t(cv) << 5) | (uint32_t(std::abs(wu)) << 10) |
                  (uint32_t(std::abs(wv)) << 15) | (uint32_t(layer) << 20) | (uint32_t(type) << 26);
    if (wu < 0)
      id |= 1u << 14;
    if (wv < 0)
      id |= 1u << 19;
    return id;
  }

  // Two layers (1 and 2) of wafers u, v in [-1, 1]: range 2, so 2 chunks and 2 wafers each counted.
  VexelPositionsMapping mapping(std::vector<uint32_t> ids) {
    VexelPositionsMapping m;
    m.zLayer = {360.f, 365.f};
    m.nCellsLayer = {1000, 1000};
    m.nCellsWaferUChunk = {300, 300, 300, 300};
    m.nCellsHexagon = {100, 100, 100, 100, 100, 100, 100, 100};
    m.detid = std::move(ids);
    m.waferSize = 16.72f;
    m.sensorSeparation = 0.08f;
    m.firstLayer = 1;
    m.lastLayer = 2;
    m.waferMin = -1;
    m.waferMax = 1;
    return m;
  }

  std::vector<float> readBack(const float* device, std::size_t n) {
    std::vector<float> out(n);
    cudaCheck(cudaMemcpy(out.data(), device, n * sizeof(float), cudaMemcpyDeviceToHost));
    return out;
  }

}  // namespace

TEST(CellPositions, CellOrderInAWafer) {
  struct Row {
    float u, v;
    uint32_t N, index;
  };
  for (const Row& r : {Row{0, 0, 12, 0}, Row{12, 0, 12, 12}, Row{0, 1, 12, 13}, Row{11, 11, 12, 209},
                       Row{1, 12, 12, 222}, Row{12, 12, 12, 233}, Row{23, 23, 12, 431}, Row{15, 15, 8, 191}})
    EXPECT_EQ(map_cell_index(r.u, r.v, r.N), r.index) << r.u << "," << r.v << " N " << r.N;
  testing::internal::CaptureStdout();
  EXPECT_EQ(map_cell_index(0.f, 20.f, 12), 99u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: The cell was not found!\n");
}

TEST(CellPositions, TableIndexOfAnId) {
  VexelPositionsMapping host = mapping({siliconId(0, 0, 0, 0, 1, 0)});
  HeterogeneousVexelHEFCellPositionsConditions conditions(&host);
  const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct record{conditions.posmap()};
  // First layer, lowest wafer coordinates: only the place in the wafer.
  EXPECT_EQ(hash_function(1, -1, -1, 12, 0, 12, &record), 12u);
  // Layer 2, wafer (0, 1): one layer, one chunk and two wafers before it.
  EXPECT_EQ(hash_function(2, 0, 1, 0, 1, 12, &record), 1000u + 300u + 200u + 13u);
  // Outside the tables: no cell.
  EXPECT_EQ(hash_function(0, 0, 0, 0, 0, 12, &record), vexelgpu::positions::kNoCell);
  EXPECT_EQ(hash_function(1, -2, 0, 0, 0, 12, &record), vexelgpu::positions::kNoCell);
  EXPECT_EQ(hash_function(3, 0, 0, 0, 0, 12, &record), vexelgpu::positions::kNoCell);
}

TEST(CellPositions, BlockSizes) {
  VexelPositionsMapping host = mapping({1u, 2u, 3u});
  HeterogeneousVexelHEFCellPositionsConditions conditions(&host);
  EXPECT_EQ(conditions.sizes(), (std::vector<std::size_t>{12, 12, 32, 8, 16, 32, 12}));
  EXPECT_EQ(conditions.chunk(), 124u);
  EXPECT_EQ(conditions.posmap().zLayer[1], 365.f);
  EXPECT_EQ(conditions.posmap().zLayer[7], 0.f);  // beyond the host's layer z values
  EXPECT_EQ(conditions.posmap().nelems, 3u);
  EXPECT_EQ(conditions.posmap().layerLimit, 2);
  VexelPositionsMapping* none = nullptr;
  EXPECT_THROW_CATEGORY(HeterogeneousVexelHEFCellPositionsConditions::select_pointer_i_(none, 4),
                        "HeterogeneousVexelHEFCellPositionsConditions",
                        "select_pointer_i(non-heterogeneous): no item (typed 4).");
  EXPECT_THROW_CATEGORY(
      HeterogeneousVexelHEFCellPositionsConditions::select_pointer_f_(
          const_cast<HeterogeneousVexelHEFCellPositionsConditions::Mapping*>(&conditions.posmap()), 3),
      "HeterogeneousVexelHEFCellPositionsConditions", "select_pointer_f(heterogeneous): no item (typed 3).");
}

// Ids equal but for bit 20 (layer 2 against layer 3): x equal, y 2R apart.
TEST(CellPositions, FilledOnTheDeviceWithTheBit20Shift) {
  const uint32_t even = siliconId(3, 4, 1, -1, 2, 1), odd = even | (1u << 20);
  VexelPositionsMapping host = mapping({even, odd, siliconId(0, 0, 0, 0, 1, 0)});
  host.lastLayer = 3;
  HeterogeneousVexelHEFCellPositionsConditions conditions(&host);
  auto stream = vyr::cuda::getStreamCache().get();
  const auto* device = conditions.getHeterogeneousConditionsESProductAsync(stream.get());
  EXPECT_EQ(conditions.getHeterogeneousConditionsESProductAsync(stream.get()), device);
  cudaCheck(cudaStreamSynchronize(stream.get()));
  vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct record;
  cudaCheck(cudaMemcpy(&record, device, sizeof(record), cudaMemcpyDeviceToHost));
  const auto x = readBack(record.posmap.x, 3), y = readBack(record.posmap.y, 3);
  const float r = 0.5f * (16.72f + 0.08f), R = r / std::sqrt(0.75f);
  EXPECT_EQ(x[0], x[1]);
  EXPECT_NEAR(y[1] - y[0], 2 * R, 1e-4);
  const float cell = 16.72f / 24.f;
  EXPECT_FLOAT_EQ(x[0], r * float(-1 - 2 * 1) + (1.5f * float(4 - 8) + 1.f) * cell);
  EXPECT_FLOAT_EQ(y[0], (3.f - 2.f - 4.f) * 1.7320508f * cell + 1.5f * -1.f * R - R);

  // The check kernel prints the entry the id's index points to.
  KernelManagerVexelCellPositions km(3);
  EXPECT_EQ(km.blocks().x, 1u);
  EXPECT_EQ(km.threads().x, 256u);
  testing::internal::CaptureStdout();
  km.test_cell_positions(siliconId(0, 0, -1, -1, 1, 0), device, stream.get());
  cudaCheck(cudaStreamSynchronize(stream.get()));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("id: " + std::to_string(even) + " | shift: 0 | x:", 0), 0u) << printed;
}
