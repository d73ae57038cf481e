#ifndef PLATFORM_ROOTIO_TKEY_H
#define PLATFORM_ROOTIO_TKEY_H

// The header in front of every record of a file, and the copy of it that a directory's key
// list holds.

#include <cstdint>
#include <string>

#include "platform/rootio/RootBuffer.h"

namespace rootio::detail {

  inline constexpr std::int64_t kStartBigFile = 2000000000;

  struct KeyHeader {
    std::int32_t nbytes = 0;   // header + stored data
    std::int16_t version = 4;  // 4, or 1004 with 64-bit offsets
    std::int32_t objLen = 0;   // data before compression
    std::uint32_t datime = 0;
    std::int16_t keyLen = 0;
    std::int16_t cycle = 1;
    std::int64_t seekKey = 0;
    std::int64_t seekPdir = 0;
    std::string className;
    std::string name;
    std::string title;

    bool big() const { return version > 1000; }
    static std::int32_t length(bool big, const std::string& cls, const std::string& name, const std::string& title);
    void write(RootBuffer& buf) const;
  };

  // The current date and time in the packed form of the format.
  std::uint32_t datimeNow();

  inline std::size_t tstringSize(const std::string& s) { return s.size() + (s.size() < 255 ? 1 : 5); }

}  // namespace rootio::detail

#endif
