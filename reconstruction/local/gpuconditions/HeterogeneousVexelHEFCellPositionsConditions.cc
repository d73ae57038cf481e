/*
 * Builds the host block of cell position inputs and, per device, a copy whose x and y are computed
 * there. The constructor sizes seven arrays, allocates one pinned block, points posmap_ into it
 * and fills everything except x and y. On a device's first request fill allocates an equal block,
 * rebuilds the same layout, copies the part from zLayer onwards and queues the position kernel.
 * The host record has no x and y vectors, so its selector indices run two behind the table's.
 */
#include "reconstruction/local/gpuconditions/HeterogeneousVexelHEFCellPositionsConditions.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/framework/Exception.h"
#include "reconstruction/local/gpuconditions/KernelManagerVexelCellPositions.h"

namespace {
  constexpr const char* kCategory = "HeterogeneousVexelHEFCellPositionsConditions";
  using Type = vexel_conditions::positions::HeterogeneousVexelPositionsType;
}  // namespace

namespace vexel_conditions::positions {
  // Block order, shared by sizes_, the mapping selectors and the pointer chain in fill; a change
  // here must be made in all of them. Each element type takes 4 bytes, so arrays can sit back to
  // back without padding.
  const std::vector<HeterogeneousVexelPositionsType> types = {
      Type::Float, Type::Float, Type::Float, Type::Int32_t, Type::Int32_t, Type::Int32_t, Type::Uint32_t};
}  // namespace vexel_conditions::positions

using vexel_conditions::positions::types;

// Returns a reference to the pointer member, which lets the caller assign the array's address.
float*& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_f_(Mapping* m, const unsigned int& item) {
  switch (item) {
    case 0:
      return m->x;
    case 1:
      return m->y;
    case 2:
      return m->zLayer;
  }
  throw vyr::Exception(kCategory) << "select_pointer_f(heterogeneous): no item (typed " << item << ").";
}

int32_t*& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_i_(Mapping* m, const unsigned int& item) {
  switch (item) {
    case 3:
      return m->nCellsLayer;
    case 4:
      return m->nCellsWaferUChunk;
    case 5:
      return m->nCellsHexagon;
  }
  throw vyr::Exception(kCategory) << "select_pointer_i(heterogeneous): no item (typed " << item << ").";
}

uint32_t*& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_u_(Mapping* m, const unsigned int& item) {
  if (item == 6)
    return m->detid;
  throw vyr::Exception(kCategory) << "select_pointer_u(heterogeneous): no item (typed " << item << ").";
}

// zLayer is array 2 of the mapping but float vector 0 of the host record, since x and y have no
// host source.
const std::vector<float>& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_f_(
    const VexelPositionsMapping* c, const unsigned int& item) {
  if (item == 0)
    return c->zLayer;
  throw vyr::Exception(kCategory) << "select_pointer_f(non-heterogeneous): no item (typed " << item << ").";
}

const std::vector<int>& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_i_(const VexelPositionsMapping* c,
                                                                                        const unsigned int& item) {
  switch (item) {
    case 1:
      return c->nCellsLayer;
    case 2:
      return c->nCellsWaferUChunk;
    case 3:
      return c->nCellsHexagon;
  }
  throw vyr::Exception(kCategory) << "select_pointer_i(non-heterogeneous): no item (typed " << item << ").";
}

const std::vector<uint32_t>& HeterogeneousVexelHEFCellPositionsConditions::select_pointer_u_(
    const VexelPositionsMapping* c, const unsigned int& item) {
  if (item == 4)
    return c->detid;
  throw vyr::Exception(kCategory) << "select_pointer_u(non-heterogeneous): no item (typed " << item << ").";
}

// The order is fixed: allocation needs the sizes, and the pointers need the allocated block.
HeterogeneousVexelHEFCellPositionsConditions::HeterogeneousVexelHEFCellPositionsConditions(
    VexelPositionsMapping* cpuPos) {
  calculate_memory_bytes_(cpuPos);
  allocate_memory_();
  transfer_data_to_heterogeneous_pointers_(cpuPos);
  transfer_data_to_heterogeneous_vars_(cpuPos);
}

// Element counts: x and y one per detector id, zLayer as many as the wafer counts (the slots
// past the host's layer z values are zero), the others their host vectors.
void HeterogeneousVexelHEFCellPositionsConditions::calculate_memory_bytes_(const VexelPositionsMapping* cpuPos) {
  const std::size_t nelems = cpuPos->detid.size();
  for (std::size_t k = 0; k < types.size(); ++k) {
    std::size_t count = 0;
    switch (types[k]) {
      case Type::Float:
        // Floats are expected at indices 0 to 2; a Float entry further on would otherwise be sized
        // like zLayer.
        if (k > 2)
          throw vyr::Exception(kCategory) << "Wrong HeterogeneousVexelPositions type (Float)";
        count = k < number_position_arrays_ ? nelems : cpuPos->nCellsHexagon.size();
        break;
      case Type::Int32_t:
        // Shifts the table index to the host index: 3, 4 and 5 become 1, 2 and 3, and detid below
        // goes from 6 to 4.
        count = select_pointer_i_(cpuPos, unsigned(k - 2)).size();
        break;
      case Type::Uint32_t:
        count = select_pointer_u_(cpuPos, unsigned(k - 2)).size();
        break;
      default:
        throw vyr::Exception(kCategory) << "Wrong HeterogeneousVexelPositions type";
    }
    // Sizes are in bytes. With 100 detector ids and 3 entries in each count vector they are 400,
    // 400, 12, 12, 12, 12 and 400, together 1248.
    sizes_.push_back(count * 4);
  }
}

// Leaves the start of the block in posmap_.x, from which the next step derives the other pointers
// and which the destructor frees.
void HeterogeneousVexelHEFCellPositionsConditions::allocate_memory_() {
  std::size_t total = 0;
  for (std::size_t s : sizes_)
    total += s;
  if (total >= std::size_t(std::numeric_limits<int32_t>::max()))
    throw vyr::Exception(kCategory) << "the position block of " << total << " bytes does not fit 2^31 bytes";
  chunk_ = total;
  cudaCheck(cudaMallocHost(&posmap_.x, chunk_));
}

void HeterogeneousVexelHEFCellPositionsConditions::transfer_data_to_heterogeneous_pointers_(
    const VexelPositionsMapping* cpuPos) {
  // Saved before the loop, whose first pass assigns x again, to the same address because its
  // offset is 0.
  auto* block = reinterpret_cast<std::byte*>(posmap_.x);
  std::size_t offset = 0;
  for (std::size_t k = 0; k < types.size(); ++k) {
    const unsigned item = unsigned(k);
    switch (types[k]) {
      case Type::Float:
        select_pointer_f_(&posmap_, item) = reinterpret_cast<float*>(block + offset);
        break;
      case Type::Int32_t:
        select_pointer_i_(&posmap_, item) = reinterpret_cast<int32_t*>(block + offset);
        break;
      case Type::Uint32_t:
        select_pointer_u_(&posmap_, item) = reinterpret_cast<uint32_t*>(block + offset);
        break;
      default:
        throw vyr::Exception(kCategory) << "Wrong HeterogeneousVexelPositionsMapping type";
    }
    offset += sizes_[k];
  }
  // The slot count comes from nCellsHexagon and not from zLayer. With 5 slots and 3 z values,
  // slots 3 and 4 become zero; with more z values than slots the surplus is dropped, so the copy
  // cannot run into nCellsLayer.
  const std::size_t zSlots = sizes_[2] / 4;
  const std::size_t zCopied = std::min(zSlots, cpuPos->zLayer.size());
  std::copy_n(cpuPos->zLayer.begin(), zCopied, posmap_.zLayer);
  // Needed because cudaMallocHost does not clear the memory it returns. The x and y parts stay
  // unwritten on the host, and fill does not copy them.
  std::fill(posmap_.zLayer + zCopied, posmap_.zLayer + zSlots, 0.f);
  std::copy(cpuPos->nCellsLayer.begin(), cpuPos->nCellsLayer.end(), posmap_.nCellsLayer);
  std::copy(cpuPos->nCellsWaferUChunk.begin(), cpuPos->nCellsWaferUChunk.end(), posmap_.nCellsWaferUChunk);
  std::copy(cpuPos->nCellsHexagon.begin(), cpuPos->nCellsHexagon.end(), posmap_.nCellsHexagon);
  std::copy(cpuPos->detid.begin(), cpuPos->detid.end(), posmap_.detid);
}

void HeterogeneousVexelHEFCellPositionsConditions::transfer_data_to_heterogeneous_vars_(
    const VexelPositionsMapping* cpuPos) {
  posmap_.waferSize = cpuPos->waferSize;
  posmap_.sensorSeparation = cpuPos->sensorSeparation;
  posmap_.firstLayer = cpuPos->firstLayer;
  // lastLayer is stored under the name layerLimit.
  posmap_.layerLimit = cpuPos->lastLayer;
  posmap_.waferMax = cpuPos->waferMax;
  posmap_.waferMin = cpuPos->waferMin;
  // Must equal the length of x and y: fill derives the size of the skipped part from it.
  posmap_.nelems = cpuPos->detid.size();
}

// Prepares one device: host record, device block, device record, then the copies and the kernel,
// all queued on one stream. Nothing here waits for that work to finish.
void HeterogeneousVexelHEFCellPositionsConditions::fill(GPUData& data, cudaStream_t stream) const {
  cudaCheck(cudaMallocHost(&data.host, sizeof(Record)));
  // Keeps posmap.x null until the block is allocated, so the destructor can tell whether there is
  // one to free.
  std::memset(data.host, 0, sizeof(Record));
  Mapping& h = data.host->posmap;
  cudaCheck(cudaMalloc(&h.x, chunk_));
  h.waferSize = posmap_.waferSize;
  h.sensorSeparation = posmap_.sensorSeparation;
  h.firstLayer = posmap_.firstLayer;
  h.layerLimit = posmap_.layerLimit;
  h.waferMax = posmap_.waferMax;
  h.waferMin = posmap_.waferMin;
  h.nelems = posmap_.nelems;
  auto* block = reinterpret_cast<std::byte*>(h.x);
  // Each array starts where the previous one ends, as in the host block. With the sizes 400, 400,
  // 12, 12, 12, 12 and 400, y is at 400, zLayer at 800, nCellsLayer at 812, nCellsWaferUChunk at
  // 824, nCellsHexagon at 836 and detid at 848.
  h.y = reinterpret_cast<float*>(block + sizes_[0]);
  h.zLayer = reinterpret_cast<float*>(block + sizes_[0] + sizes_[1]);
  h.nCellsLayer = reinterpret_cast<int32_t*>(reinterpret_cast<std::byte*>(h.zLayer) + sizes_[2]);
  h.nCellsWaferUChunk = reinterpret_cast<int32_t*>(reinterpret_cast<std::byte*>(h.nCellsLayer) + sizes_[3]);
  h.nCellsHexagon = reinterpret_cast<int32_t*>(reinterpret_cast<std::byte*>(h.nCellsWaferUChunk) + sizes_[4]);
  h.detid = reinterpret_cast<uint32_t*>(reinterpret_cast<std::byte*>(h.nCellsHexagon) + sizes_[5]);
  cudaCheck(cudaMalloc(&data.device, sizeof(Record)));
  // The bytes of x and y together, the same as sizes_[0] + sizes_[1]. For 100 ids that is 800, so
  // a block of 1248 bytes has 448 left to copy, starting at zLayer.
  const std::size_t positionBytes = number_position_arrays_ * posmap_.nelems * 4;
  cudaCheck(cudaMemcpyAsync(h.zLayer, posmap_.zLayer, chunk_ - positionBytes, cudaMemcpyHostToDevice, stream));
  // The record must be complete by now, and data.host must not change until the stream has made
  // this copy.
  cudaCheck(cudaMemcpyAsync(data.device, data.host, sizeof(Record), cudaMemcpyHostToDevice, stream));
  // Queued last: the kernel reads its inputs through the device record, so both copies have to
  // come before it on the stream.
  KernelManagerVexelCellPositions km(posmap_.nelems);
  km.fill_positions(data.device, stream);
}

const HeterogeneousVexelHEFCellPositionsConditions::Record*
HeterogeneousVexelHEFCellPositionsConditions::getHeterogeneousConditionsESProductAsync(cudaStream_t stream) const {
  const auto& data = gpuData_.dataForCurrentDeviceAsync(stream, [this](GPUData& d, cudaStream_t s) { fill(d, s); });
  return data.device;
}

// Reads the device block's address from the host record before freeing that record, which holds
// the address.
HeterogeneousVexelHEFCellPositionsConditions::GPUData::~GPUData() {
  if (host) {
    if (host->posmap.x)
      cudaCheck(cudaFree(host->posmap.x));
    cudaCheck(cudaFreeHost(host));
  }
  if (device)
    cudaCheck(cudaFree(device));
}

// One call releases all seven arrays, since x is the start of their common block.
HeterogeneousVexelHEFCellPositionsConditions::~HeterogeneousVexelHEFCellPositionsConditions() {
  cudaCheck(cudaFreeHost(posmap_.x));
}
