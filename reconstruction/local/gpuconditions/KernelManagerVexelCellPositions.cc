/*
 * Turns a cell count into a launch grid once, then uses that grid for both position kernels and
 * checks the runtime's error state after each launch.
 */
#include "reconstruction/local/gpuconditions/KernelManagerVexelCellPositions.h"

// Rounding up lets a partly filled block cover the last cells: n = 257 gives 2 blocks, n = 0 gives
// none.
KernelManagerVexelCellPositions::KernelManagerVexelCellPositions(const std::size_t& n)
    : nb_celpos_(unsigned((n + 255) / 256), 1, 1), nt_celpos_(256, 1, 1) {}

void KernelManagerVexelCellPositions::fill_positions(
    const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* d_conds, cudaStream_t stream) {
  if (nb_celpos_.x == 0)
    return;  // no cells: nothing to launch
  vexelgpu::positions::launch_fill_positions_from_detids(nb_celpos_, nt_celpos_, stream, d_conds);
  cudaCheck(cudaGetLastError());
}

void KernelManagerVexelCellPositions::test_cell_positions(
    uint32_t id, const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* d_conds,
    cudaStream_t stream) {
  if (nb_celpos_.x == 0)
    return;
  vexelgpu::positions::launch_test(nb_celpos_, nt_celpos_, stream, id, d_conds);
  cudaCheck(cudaGetLastError());
}
