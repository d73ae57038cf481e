/*
 * Packs the source vectors of a section into one pinned host block and mirrors that block on each
 * device that asks for it. The constructor measures every field, allocates the block, then places
 * and copies the fields in table order. A request goes through gpuData_, which calls fill when the
 * current device has no record yet. Both passes walk Traits::types with the same sizes_, so a
 * field has the same offset on host and device. The block has no pointer of its own: its address
 * is the record's first field, which must therefore be a double pointer placed at offset 0.
 */
#ifndef RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELCONDITIONSIMPL_H
#define RECONSTRUCTION_LOCAL_GPUCONDITIONS_HETEROGENEOUSVEXELCONDITIONSIMPL_H

// Definitions of the shared wrapper machinery; included by the unit of each section, which
// instantiates it for its traits.

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/framework/Exception.h"
#include "reconstruction/local/gpuconditions/HeterogeneousVexelConditions.h"

namespace vexel_conditions::detail {

  // The block address is stored nowhere but in the host record, so it has to be read and freed
  // before that record goes. An object that was never filled holds null pointers and frees
  // nothing.
  template <typename Record>
  GPUData<Record>::~GPUData() {
    if (host) {
      // The first field of every record is a double pointer at offset 0: the device block.
      double* block = *reinterpret_cast<double**>(&host->params);
      if (block)
        cudaCheck(cudaFree(block));
      cudaCheck(cudaFreeHost(host));
    }
    if (device)
      cudaCheck(cudaFree(device));
  }

  // Field k points `offset` bytes into the block.
  inline void place(const FieldAccess& f, std::byte* block, std::size_t offset) {
    // Exactly one of the two selectors must be set: with d null, i is dereferenced unchecked.
    if (f.d)
      *f.d = reinterpret_cast<double*>(block + offset);
    else
      *f.i = reinterpret_cast<int32_t*>(block + offset);
  }

  template <typename Traits>
  ParametersWrapper<Traits>::ParametersWrapper(const VexelParameters* cpuParams) {
    const auto& types = Traits::types;
    for (std::size_t k = 0; k < types.size(); ++k) {
      if (types[k] != parameters::HeterogeneousVexelParametersType::Double &&
          types[k] != parameters::HeterogeneousVexelParametersType::Int32_t)
        throw vyr::Exception(Traits::category) << "Wrong HeterogeneousVexelParameters type";
      sizes_.push_back(Traits::sourceBytes(*cpuParams, unsigned(k), types[k]));
    }
    // Summed in std::size_t, so the total cannot wrap at 32 bits before the limit is tested.
    std::size_t total = 0;
    for (std::size_t s : sizes_)
      total += s;
    // Offsets are 32-bit on the device side.
    if (total >= std::size_t(std::numeric_limits<int32_t>::max()))
      throw vyr::Exception(Traits::category) << "the parameter block of " << total << " bytes does not fit 2^31 bytes";
    chunk_ = total;
    std::byte* block = nullptr;
    cudaCheck(cudaMallocHost(&block, chunk_));
    std::size_t offset = 0;
    // Field k must be placed before its copy, because copySource writes through the pointer that
    // place has just set. With four double vectors of 3 entries and 5 ints the sizes are 24, 24,
    // 24, 24 and 20, the offsets 0, 24, 48, 72 and 96, and chunk_ is 116.
    for (std::size_t k = 0; k < types.size(); ++k) {
      place(Traits::field(params_, unsigned(k), types[k]), block, offset);
      Traits::copySource(*cpuParams, params_, unsigned(k), types[k]);
      offset += sizes_[k];
    }
  }

  template <typename Traits>
  ParametersWrapper<Traits>::~ParametersWrapper() {
    double* block = *reinterpret_cast<double* const*>(&params_);
    cudaCheck(cudaFreeHost(block));
  }

  template <typename Traits>
  void ParametersWrapper<Traits>::fill(GPUData<Record>& data, cudaStream_t stream) const {
    const auto& types = Traits::types;
    cudaCheck(cudaMallocHost(&data.host, sizeof(Record)));
    // Zeroed so that the destructor finds a null block address until place has written the first
    // field.
    std::memset(data.host, 0, sizeof(Record));
    std::byte* block = nullptr;
    cudaCheck(cudaMalloc(&block, chunk_));
    cudaCheck(cudaMalloc(&data.device, sizeof(Record)));
    const double* hostBlock = *reinterpret_cast<double* const*>(&params_);
    cudaCheck(cudaMemcpyAsync(block, hostBlock, chunk_, cudaMemcpyHostToDevice, stream));
    std::size_t offset = 0;
    for (std::size_t k = 0; k < types.size(); ++k) {
      if (types[k] != parameters::HeterogeneousVexelParametersType::Double &&
          types[k] != parameters::HeterogeneousVexelParametersType::Int32_t)
        throw vyr::Exception(Traits::category)
            << "compare this functions' logic with vexel_conditions::parameters::" << Traits::tableName;
      // These are device addresses kept in a host record; the host must not dereference them.
      place(Traits::field(data.host->params, unsigned(k), types[k]), block, offset);
      offset += sizes_[k];
    }
    // Queued after the loop because the device copy needs the finished pointers. The copy is
    // asynchronous, so data.host has to stay alive and unchanged until the stream has run it.
    cudaCheck(cudaMemcpyAsync(data.device, data.host, sizeof(Record), cudaMemcpyHostToDevice, stream));
  }

  template <typename Traits>
  auto ParametersWrapper<Traits>::getHeterogeneousConditionsESProductAsync(cudaStream_t stream) const -> const Record* {
    const auto& data = gpuData_.dataForCurrentDeviceAsync(stream,
                                                          [this](GPUData<Record>& d, cudaStream_t s) { fill(d, s); });
    return data.device;
  }

  // Copies source vector `values` into the field.
  template <typename T>
  void copyInto(T* field, const std::vector<T>& values) {
    std::copy(values.begin(), values.end(), field);
  }
  // Taken for int sources: the template cannot deduce one T where int32_t and int differ, and this
  // overload wins where they are the same type.
  inline void copyInto(int32_t* field, const std::vector<int>& values) {
    std::copy(values.begin(), values.end(), field);
  }

}  // namespace vexel_conditions::detail

#endif
