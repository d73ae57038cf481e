#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELCONDITIONS_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELCONDITIONS_H

// Geometry parameter vectors of a section on every GPU: the records of device pointers (one
// field per entry of the section's type table) and the machinery the three section wrappers
// share. The host packs the vectors into one pinned block, fields back to back in table order;
// the first request on a device copies the block and a record pointing into it to that device
// (once per device, see vyr::cuda::ESProduct).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/Cuda.h"
#include "platform/gpu/ESProduct.h"
#include "reconstruction/local/gpuconditions/VexelParameters.h"

namespace vexel_conditions {
  namespace parameters {

    enum class HeterogeneousVexelParametersType { Double = 0, Int32_t = 1 };

    extern const std::array<HeterogeneousVexelParametersType, 5> typesEE;
    extern const std::array<HeterogeneousVexelParametersType, 5> typesHEF;
    extern const std::array<HeterogeneousVexelParametersType, 2> typesHEB;

    struct HeterogeneousVexelEEParameters {
      double* cellFineX_;
      double* cellFineY_;
      double* cellCoarseX_;
      double* cellCoarseY_;
      int32_t* waferTypeL_;
    };
    struct HeterogeneousVexelHEFParameters {
      double* cellFineX_;
      double* cellFineY_;
      double* cellCoarseX_;
      double* cellCoarseY_;
      int32_t* waferTypeL_;
    };
    struct HeterogeneousVexelHEBParameters {
      double* testD_;
      int32_t* testI_;
    };

  }  // namespace parameters

  struct HeterogeneousEEConditionsESProduct {
    parameters::HeterogeneousVexelEEParameters params;
  };
  struct HeterogeneousHEFConditionsESProduct {
    parameters::HeterogeneousVexelHEFParameters params;
  };
  struct HeterogeneousHEBConditionsESProduct {
    parameters::HeterogeneousVexelHEBParameters params;
  };

  namespace detail {

    // Host and device copies of a section's record for one device; frees the device block
    // (through host's first field), then host, then device.
    template <typename Record>
    struct GPUData {
      Record* host = nullptr;
      Record* device = nullptr;
      GPUData() = default;
      GPUData(const GPUData&) = delete;
      GPUData& operator=(const GPUData&) = delete;
      ~GPUData();
    };

    // Field k of a record, through the section's selectors: a double field or an int field.
    struct FieldAccess {
      double** d = nullptr;
      int32_t** i = nullptr;
    };

    // Sizes, block and per-device copies, for a record of N fields of the given types.
    //   Traits::Record: the device record (with `params`); Traits::field(params&, k): FieldAccess;
    //   Traits::sourceBytes(const VexelParameters&, k, type): bytes of source vector k;
    //   Traits::copySource(const VexelParameters&, params&, k, type); Traits::category,
    //   Traits::tableName; Traits::types.
    template <typename Traits>
    class ParametersWrapper {
    public:
      using Record = typename Traits::Record;
      using Params = decltype(Record::params);

      explicit ParametersWrapper(const VexelParameters* cpuParams);
      ~ParametersWrapper();
      ParametersWrapper(const ParametersWrapper&) = delete;
      ParametersWrapper& operator=(const ParametersWrapper&) = delete;

      // The device record of the current device, prepared on `stream` when the device has none.
      const Record* getHeterogeneousConditionsESProductAsync(cudaStream_t stream) const;

      const Params& params() const { return params_; }
      const std::vector<std::size_t>& sizes() const { return sizes_; }
      std::size_t chunk() const { return chunk_; }

    private:
      void fill(GPUData<Record>& data, cudaStream_t stream) const;

      Params params_{};
      std::vector<std::size_t> sizes_;
      std::size_t chunk_ = 0;
      vyr::cuda::ESProduct<GPUData<Record>> gpuData_;
    };

  }  // namespace detail
}  // namespace vexel_conditions

#endif
