#ifndef PLATFORM_ROOTIO_COMPRESSION_H
#define PLATFORM_ROOTIO_COMPRESSION_H

// Record compression: the payload is cut into blocks of at most 0xFFFFFF bytes, each stored
// as a 9-byte header ("ZL", method 8, compressed and uncompressed sizes as 3-byte little-endian
// numbers) followed by a zlib stream.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rootio::detail {

  // Checks a compression setting (100 x algorithm + level; 0 means none); throws for an
  // algorithm other than zlib or a level outside 0..9.
  void checkCompressionSettings(int settings);

  // Compresses `in` into `out` at the setting's level. Returns false (leaving the payload to be
  // stored as is) when compression is off or does not make the payload smaller.
  bool compressPayload(const std::uint8_t* in, std::size_t n, int settings, std::vector<std::uint8_t>& out);

}  // namespace rootio::detail

#endif
