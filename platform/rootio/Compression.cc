#include "platform/rootio/Compression.h"

#include <zlib.h>

#include "platform/framework/Exception.h"

namespace rootio::detail {

  namespace {
    constexpr std::size_t kMaxBlock = 0xFFFFFF;
    constexpr std::size_t kBlockHeader = 9;
  }  // namespace

  void checkCompressionSettings(int settings) {
    if (settings < 0)
      throw vyr::Exception("RootIO") << "compression setting " << settings << " is negative";
    int algorithm = settings / 100;
    int level = settings % 100;
    if (algorithm > 1)
      throw vyr::Exception("RootIO") << "compression setting " << settings << " asks for algorithm " << algorithm
                                     << "; only zlib (algorithm 1, settings 101 to 109) is supported";
    if (level > 9)
      throw vyr::Exception("RootIO") << "compression setting " << settings << " has level " << level
                                     << "; levels go from 0 (none) to 9";
  }

  bool compressPayload(const std::uint8_t* in, std::size_t n, int settings, std::vector<std::uint8_t>& out) {
    int level = settings % 100;
    out.clear();
    if (level == 0 || n == 0)
      return false;
    std::size_t done = 0;
    while (done < n) {
      std::size_t chunk = std::min(kMaxBlock, n - done);
      uLongf bound = compressBound(uLong(chunk));
      std::size_t start = out.size();
      out.resize(start + kBlockHeader + bound);
      uLongf produced = bound;
      if (compress2(out.data() + start + kBlockHeader, &produced, in + done, uLong(chunk), level) != Z_OK)
        throw vyr::Exception("RootIO") << "zlib failed to compress a block of " << chunk << " bytes";
      // A block that would not fit its 3-byte size field cannot be stored compressed.
      if (produced > kMaxBlock)
        return false;
      std::uint8_t* h = out.data() + start;
      h[0] = 'Z';
      h[1] = 'L';
      h[2] = Z_DEFLATED;
      h[3] = std::uint8_t(produced);
      h[4] = std::uint8_t(produced >> 8);
      h[5] = std::uint8_t(produced >> 16);
      h[6] = std::uint8_t(chunk);
      h[7] = std::uint8_t(chunk >> 8);
      h[8] = std::uint8_t(chunk >> 16);
      out.resize(start + kBlockHeader + produced);
      done += chunk;
    }
    return out.size() < n;
  }

}  // namespace rootio::detail
