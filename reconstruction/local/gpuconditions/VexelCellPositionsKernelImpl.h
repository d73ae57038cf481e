#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELCELLPOSITIONSKERNELIMPL_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_VEXELCELLPOSITIONSKERNELIMPL_H

// The cell-position table on a device: the record of pointers into the device block, the index
// functions shared by host and device, and the launchers of the position kernels.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/gpu/Cuda.h"

namespace vexel_conditions {
  namespace positions {

    struct HeterogeneousVexelPositionsMapping {
      float* x;
      float* y;
      float* zLayer;
      int32_t* nCellsLayer;
      int32_t* nCellsWaferUChunk;
      int32_t* nCellsHexagon;
      uint32_t* detid;
      float waferSize;
      float sensorSeparation;
      int32_t firstLayer;
      int32_t layerLimit;
      int32_t waferMax;
      int32_t waferMin;
      std::size_t nelems;
    };

  }  // namespace positions

  struct HeterogeneousHEFCellPositionsConditionsESProduct {
    positions::HeterogeneousVexelPositionsMapping posmap;
  };

}  // namespace vexel_conditions

namespace vexelgpu::positions {

  // Returned by hash_function for a cell outside the tables.
  constexpr uint32_t kNoCell = 0xFFFFFFFFu;

  // Position of cell (u, v) among the 3 N^2 cells of a hexagonal wafer, counted row by row; 99
  // (after a message) when (u, v) is not a cell of the wafer.
  __host__ __device__ inline uint32_t map_cell_index(const float& cu, const float& cv, const uint32_t& N) {
    uint32_t counter = 0;
    for (uint32_t v = 0; v < N; ++v)
      for (uint32_t u = 0; u <= N + v; ++u) {
        if (cu == float(u) && cv == float(v))
          return counter;
        ++counter;
      }
    for (uint32_t v = N; v < 2 * N; ++v)
      for (uint32_t u = v - N + 1; u < 2 * N; ++u) {
        if (cu == float(u) && cv == float(v))
          return counter;
        ++counter;
      }
    printf("ERROR: The cell was not found!\n");
    return 99;
  }

  // Index of a cell in the position arrays: the cells of the layers before it, of the wafer-u
  // chunks before it in its layer, of the wafers before it in its chunk, and its place in the
  // wafer. A layer outside [firstLayer, layerLimit] or wafer coordinates outside
  // [waferMin, waferMax] would sum outside the tables: they give kNoCell.
  __host__ __device__ inline uint32_t hash_function(
      const int32_t& layer, const int32_t& waferU, const int32_t& waferV, const int32_t& cellU, const int32_t& cellV,
      const int32_t& N, const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
    const auto& m = conds->posmap;
    const int32_t l = layer - m.firstLayer;
    const int32_t range = m.waferMax - m.waferMin;
    const int32_t wu = waferU - m.waferMin;
    const int32_t wv = waferV - m.waferMin;
    if (l < 0 || layer > m.layerLimit || wu < 0 || wv < 0 || wu > range || wv > range)
      return kNoCell;
    uint32_t s1 = 0, s2 = 0, s3 = 0;
    for (int32_t i = 0; i < l; ++i)
      s1 += uint32_t(m.nCellsLayer[i]);
    for (int32_t j = 0; j < wu; ++j)
      s2 += uint32_t(m.nCellsWaferUChunk[range * l + j]);
    for (int32_t k = 0; k < wv; ++k)
      s3 += uint32_t(m.nCellsHexagon[(range * l + wu) * range + k]);
    return s1 + s2 + s3 + map_cell_index(float(cellU), float(cellV), uint32_t(N));
  }

  // Fields of a silicon cell id used by the position kernels.
  struct CellFields {
    int32_t cellU, cellV, waferU, waferV, N, layer;
  };
  __host__ __device__ inline CellFields decode(uint32_t id) {
    CellFields f;
    f.cellU = int32_t(id & 31);
    f.cellV = int32_t((id >> 5) & 31);
    f.waferU = int32_t((id >> 10) & 15) * (((id >> 14) & 1) ? -1 : 1);
    f.waferV = int32_t((id >> 15) & 15) * (((id >> 19) & 1) ? -1 : 1);
    f.N = ((id >> 26) & 3) == 0 ? 12 : 8;
    f.layer = int32_t((id >> 20) & 31);
    return f;
  }

  // Launchers, on the stream, of the position kernels over a grid of `blocks` x 256 threads.
  void launch_fill_positions_from_detids(
      const dim3& blocks, const dim3& threads, cudaStream_t stream,
      const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* conds);
  void launch_test(const dim3& blocks, const dim3& threads, cudaStream_t stream, uint32_t id,
                   const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* conds);

}  // namespace vexelgpu::positions

#endif
