#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEFCELLPOSITIONSCONDITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELHEFCELLPOSITIONSCONDITIONS_H

// HeterogeneousVexelHEFCellPositionsConditions: the (x, y) table of the front hadronic silicon
// cells on every GPU. The host packs the layer z values, the cell counts and the detector ids
// into one pinned block behind room for x and y (the seven arrays back to back, 4 bytes per
// element); the first request on a device copies all but x and y there and runs
// fill_positions_from_detids on the same stream, once per device.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/ESProduct.h"
#include "reconstruction/local/gpuconditions/VexelCellPositionsKernelImpl.h"
#include "reconstruction/local/gpuconditions/VexelPositionsMapping.h"

namespace vexel_conditions::positions {
  enum class HeterogeneousVexelPositionsType { Float = 0, Int32_t = 1, Uint32_t = 2 };
  // Element type of each of the seven arrays, in block order.
  extern const std::vector<HeterogeneousVexelPositionsType> types;
}  // namespace vexel_conditions::positions

class HeterogeneousVexelHEFCellPositionsConditions {
public:
  using Mapping = vexel_conditions::positions::HeterogeneousVexelPositionsMapping;
  using Record = vexel_conditions::HeterogeneousHEFCellPositionsConditionsESProduct;

  explicit HeterogeneousVexelHEFCellPositionsConditions(VexelPositionsMapping* cpuPos);
  ~HeterogeneousVexelHEFCellPositionsConditions();
  HeterogeneousVexelHEFCellPositionsConditions(const HeterogeneousVexelHEFCellPositionsConditions&) = delete;
  HeterogeneousVexelHEFCellPositionsConditions& operator=(const HeterogeneousVexelHEFCellPositionsConditions&) = delete;

  // The device record of the current device, prepared on `stream` on first use.
  const Record* getHeterogeneousConditionsESProductAsync(cudaStream_t stream) const;

  const Mapping& posmap() const { return posmap_; }
  const std::vector<std::size_t>& sizes() const { return sizes_; }
  std::size_t chunk() const { return chunk_; }

  // Array k of a device mapping (float 0-2, int32 3-5, uint32 6), or vector k of the host record
  // (float 0, int 1-3, uint32 4); another index throws.
  static float*& select_pointer_f_(Mapping* cpuObject, const unsigned int& item);
  static int32_t*& select_pointer_i_(Mapping* cpuObject, const unsigned int& item);
  static uint32_t*& select_pointer_u_(Mapping* cpuObject, const unsigned int& item);
  static const std::vector<float>& select_pointer_f_(const VexelPositionsMapping* cpuObject, const unsigned int& item);
  static const std::vector<int>& select_pointer_i_(const VexelPositionsMapping* cpuObject, const unsigned int& item);
  static const std::vector<uint32_t>& select_pointer_u_(const VexelPositionsMapping* cpuObject,
                                                        const unsigned int& item);

private:
  struct GPUData {
    Record* host = nullptr;
    Record* device = nullptr;
    GPUData() = default;
    GPUData(const GPUData&) = delete;
    GPUData& operator=(const GPUData&) = delete;
    ~GPUData();
  };

  void calculate_memory_bytes_(const VexelPositionsMapping* cpuPos);
  void allocate_memory_();
  void transfer_data_to_heterogeneous_pointers_(const VexelPositionsMapping* cpuPos);
  void transfer_data_to_heterogeneous_vars_(const VexelPositionsMapping* cpuPos);
  void fill(GPUData& data, cudaStream_t stream) const;

  Mapping posmap_{};
  std::vector<std::size_t> sizes_;
  std::size_t chunk_ = 0;
  const std::size_t number_position_arrays_ = 2;  // x and y
  vyr::cuda::ESProduct<GPUData> gpuData_;
};

#endif
