/*
 * Keeps the launch grid, fixed at construction from the cell count, on which the fill and test
 * kernels run. The caller supplies the device record and the stream at each call.
 */
#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_KERNELMANAGERVEXELCELLPOSITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_KERNELMANAGERVEXELCELLPOSITIONS_H

// Launches the position kernels for n cells: blocks of 256 threads, (n + 255) / 256 blocks.

#include <cstddef>
#include <cstdint>

#include "reconstruction/local/gpuconditions/VexelCellPositionsKernelImpl.h"

class KernelManagerVexelCellPositions {
public:
  explicit KernelManagerVexelCellPositions(const std::size_t& n);

  // Work is enqueued on the stream, so synchronize it before reading positions back.
  void fill_positions(const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* d_conds,
                      cudaStream_t stream = nullptr);
  void test_cell_positions(uint32_t id,
                           const vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct* d_conds,
                           cudaStream_t stream = nullptr);

  const dim3& blocks() const { return nb_celpos_; }
  const dim3& threads() const { return nt_celpos_; }

private:
  // An x of 0 makes both launch methods return early.
  dim3 nb_celpos_;
  dim3 nt_celpos_;
};

#endif
