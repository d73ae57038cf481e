// The position kernels of the front hadronic silicon cells: x and y of every cell from its id and
// the wafer constants; a check that prints a cell's entry; a dump of all positions.

#include <math.h>

#include "reconstruction/local/gpuconditions/VexelCellPositionsKernelImpl.h"

using vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct;
using vexelgpu::positions::decode;

__global__ void fill_positions_from_detids(const HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
  const auto& m = conds->posmap;
  for (std::size_t i = blockIdx.x * blockDim.x + threadIdx.x; i < m.nelems; i += std::size_t(blockDim.x) * gridDim.x) {
    const uint32_t id = m.detid[i];
    const auto f = decode(id);
    const float r = 0.5f * (m.waferSize + m.sensorSeparation);
    const float R = r / sqrtf(0.75f);
    const float offset = ((id >> 20) & 1) ? R : -R;
    const float cellSize = m.waferSize / (3.f * float(f.N));
    m.x[i] = r * float(f.waferV - 2 * f.waferU) + (1.5f * float(f.cellV - f.N) + 1.f) * cellSize;
    m.y[i] = (float(f.cellU) - 0.5f * float(f.cellV) - 0.5f * float(f.N)) * 1.7320508f * cellSize +
             1.5f * float(f.waferV) * R + offset;
  }
  __syncthreads();
}

__global__ void print_positions_from_detids(const HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
  const auto& m = conds->posmap;
  for (std::size_t i = blockIdx.x * blockDim.x + threadIdx.x; i < m.nelems; i += std::size_t(blockDim.x) * gridDim.x) {
    const int32_t layer = int32_t((m.detid[i] >> 20) & 31);
    printf("PosX: %lf\t PosY: %lf\t Posz: %lf\n", double(m.x[i]), double(m.y[i]),
           layer >= 1 ? double(m.zLayer[layer - 1]) : 0.0);
  }
}

__global__ void test(uint32_t id, const HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
  if (blockIdx.x * blockDim.x + threadIdx.x != 0)
    return;
  const auto& m = conds->posmap;
  const auto f = decode(id);
  const uint32_t shift = vexelgpu::positions::hash_function(f.layer, f.waferU, f.waferV, f.cellU, f.cellV, f.N, conds);
  if (shift >= m.nelems) {
    printf("ERROR: id %u has no entry in the position table\n", id);
    return;
  }
  printf("id: %u | shift: %u | x: %lf y: %lf\n", m.detid[shift], shift, double(m.x[shift]), double(m.y[shift]));
}

namespace vexelgpu::positions {

  void launch_fill_positions_from_detids(const dim3& blocks, const dim3& threads, cudaStream_t stream,
                                         const HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
    VYR_CUDA_LAUNCH(fill_positions_from_detids, blocks, threads, 0, stream, conds);
  }
  void launch_test(const dim3& blocks, const dim3& threads, cudaStream_t stream, uint32_t id,
                   const HeterogeneousHEFCellPositionsConditionsESProduct* conds) {
    VYR_CUDA_LAUNCH(test, blocks, threads, 0, stream, id, conds);
  }

}  // namespace vexelgpu::positions
