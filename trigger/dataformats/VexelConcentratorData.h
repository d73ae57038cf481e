#ifndef TRIGGER_DATAFORMATS_VEXELCONCENTRATORDATA_H
#define TRIGGER_DATAFORMATS_VEXELCONCENTRATORDATA_H

// One output word of the data concentrator: the data word, its index within the module and
// the detector id it belongs to.

#include <cstdint>

namespace l1t {

  class VexelConcentratorData {
  public:
    VexelConcentratorData() = default;
    VexelConcentratorData(std::uint32_t data, std::uint32_t index, std::uint32_t detid)
        : data_(data), index_(index), detid_(detid) {}

    std::uint32_t data() const { return data_; }
    std::uint32_t index() const { return index_; }
    std::uint32_t detId() const { return detid_; }
    void setData(std::uint32_t data) { data_ = data; }
    void setIndex(std::uint32_t index) { index_ = index; }
    void setDetId(std::uint32_t detid) { detid_ = detid; }

    bool operator==(const VexelConcentratorData&) const = default;

  private:
    std::uint32_t data_ = 0;
    std::uint32_t index_ = 0;
    std::uint32_t detid_ = 0;
  };

}  // namespace l1t

#endif
