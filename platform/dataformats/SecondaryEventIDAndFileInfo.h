#ifndef PLATFORM_DATAFORMATS_SECONDARYEVENTIDANDFILEINFO_H
#define PLATFORM_DATAFORMATS_SECONDARYEVENTIDANDFILEINFO_H

// Where a mixed pile-up event came from: its event id and a hash of the source (file) it was read
// from.

#include <cstddef>

#include "platform/framework/EventID.h"

namespace edm {

  class SecondaryEventIDAndFileInfo {
  public:
    SecondaryEventIDAndFileInfo() = default;
    SecondaryEventIDAndFileInfo(const EventID& id, std::size_t fileNameHash) : id_(id), fileNameHash_(fileNameHash) {}
    const EventID& eventID() const { return id_; }
    std::size_t fileNameHash() const { return fileNameHash_; }
    bool operator==(const SecondaryEventIDAndFileInfo&) const = default;

    template <typename F>
    void visitFields(F&& f) {
      f("id", id_);
      f("fileNameHash", fileNameHash_);
    }

  private:
    EventID id_;
    std::size_t fileNameHash_ = 0;
  };

}  // namespace edm

#endif
