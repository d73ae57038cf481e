#ifndef PLATFORM_ROOTIO_ROOTBUFFER_H
#define PLATFORM_ROOTIO_ROOTBUFFER_H

// Big-endian serialisation buffer for ROOT-format records.
//
// Positions that the format stores inside a record (class tags, object references, basket
// entry offsets) count from the start of the record's key, so the buffer is told the key
// length and adds it. Versioned objects carry a leading byte count that is patched when the
// object ends.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rootio::detail {

  inline constexpr std::uint32_t kByteCountMask = 0x40000000;
  inline constexpr std::uint32_t kNewClassTag = 0xFFFFFFFF;
  inline constexpr std::uint32_t kClassMask = 0x80000000;
  inline constexpr std::uint32_t kMapOffset = 2;
  // TObject status bits of an object on the heap that has not been deleted.
  inline constexpr std::uint32_t kObjectBits = 0x03000000;

  class RootBuffer {
  public:
    explicit RootBuffer(std::uint32_t keyLen = 0) : keyLen_(keyLen) {}

    // Empties the buffer (keeping its storage) for a record with the given key length.
    void reset(std::uint32_t keyLen) {
      buf_.clear();
      keyLen_ = keyLen;
      classTags_.clear();
    }

    std::size_t size() const { return buf_.size(); }
    const std::uint8_t* data() const { return buf_.data(); }
    std::uint8_t* data() { return buf_.data(); }
    std::uint32_t keyLen() const { return keyLen_; }
    std::vector<std::uint8_t>& bytes() { return buf_; }

    void u8(std::uint8_t v) { buf_.push_back(v); }
    void u16(std::uint16_t v) {
      std::uint8_t* d = grow(2);
      d[0] = std::uint8_t(v >> 8);
      d[1] = std::uint8_t(v);
    }
    void u32(std::uint32_t v) {
      std::uint8_t* d = grow(4);
      d[0] = std::uint8_t(v >> 24);
      d[1] = std::uint8_t(v >> 16);
      d[2] = std::uint8_t(v >> 8);
      d[3] = std::uint8_t(v);
    }
    void u64(std::uint64_t v) {
      u32(std::uint32_t(v >> 32));
      u32(std::uint32_t(v));
    }
    void i16(std::int16_t v) { u16(std::uint16_t(v)); }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void i64(std::int64_t v) { u64(std::uint64_t(v)); }
    void f32(float v) {
      std::uint32_t u;
      std::memcpy(&u, &v, 4);
      u32(u);
    }
    void f64(double v) {
      std::uint64_t u;
      std::memcpy(&u, &v, 8);
      u64(u);
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void raw(const void* p, std::size_t n) {
      if (n)
        std::memcpy(grow(n), p, n);
    }

    // TString: one length byte, or 255 and a 32-bit length, then the characters.
    void tstring(std::string_view s) {
      if (s.size() < 255) {
        u8(std::uint8_t(s.size()));
      } else {
        u8(255);
        u32(std::uint32_t(s.size()));
      }
      raw(s.data(), s.size());
    }

    void patchU32(std::size_t pos, std::uint32_t v) {
      buf_[pos] = std::uint8_t(v >> 24);
      buf_[pos + 1] = std::uint8_t(v >> 16);
      buf_[pos + 2] = std::uint8_t(v >> 8);
      buf_[pos + 3] = std::uint8_t(v);
    }

    // A versioned object: byte count (patched by endObject) and version.
    std::size_t beginObject(std::uint16_t version) {
      std::size_t pos = buf_.size();
      u32(0);
      u16(version);
      return pos;
    }
    void endObject(std::size_t countPos) {
      patchU32(countPos, std::uint32_t(buf_.size() - countPos - 4) | kByteCountMask);
    }

    // An object behind a polymorphic pointer: byte count, class tag (the class name on first
    // use within this record, a reference to that first use afterwards), then the versioned
    // object. Returns the position of the outer byte count; objectRef() of it is what a later
    // reference to the same object writes.
    std::size_t beginAny(std::string_view className) {
      std::size_t pos = buf_.size();
      u32(0);
      auto it = classTags_.find(std::string(className));
      if (it != classTags_.end()) {
        u32(it->second | kClassMask);
      } else {
        std::uint32_t tag = std::uint32_t(buf_.size()) + keyLen_ + kMapOffset;
        u32(kNewClassTag);
        raw(className.data(), className.size());
        u8(0);
        classTags_.emplace(std::string(className), tag);
      }
      return pos;
    }
    void endAny(std::size_t countPos) { endObject(countPos); }
    std::uint32_t objectRef(std::size_t countPos) const { return std::uint32_t(countPos) + keyLen_ + kMapOffset; }

    // TObject with no byte count: version 1, unique id 0, status bits.
    void tobject() {
      u16(1);
      u32(0);
      u32(kObjectBits);
    }
    void tnamed(std::string_view name, std::string_view title) {
      auto c = beginObject(1);
      tobject();
      tstring(name);
      tstring(title);
      endObject(c);
    }

  private:
    std::uint8_t* grow(std::size_t n) {
      std::size_t at = buf_.size();
      buf_.resize(at + n);
      return buf_.data() + at;
    }

    std::vector<std::uint8_t> buf_;
    std::uint32_t keyLen_;
    std::unordered_map<std::string, std::uint32_t> classTags_;
  };

}  // namespace rootio::detail

#endif
