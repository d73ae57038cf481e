/*
 * Shrinks a record payload with zlib block by block, and gives up on the whole payload as soon as
 * one block does not fit in its own uncompressed size. Settings are validated by a separate
 * function, which has to accept them first because the level derived from them indexes a fixed
 * array. Deflate states are kept per thread, so concurrent callers share none.
 */
#include "platform/rootio/Compression.h"

#include <zlib.h>

#include <memory>

#include "platform/framework/Exception.h"

namespace rootio::detail {

  namespace {
    // The largest size that the header's 3-byte fields can hold.
    constexpr std::size_t kMaxBlock = 0xFFFFFF;
    constexpr std::size_t kBlockHeader = 9;

    // One deflate state per thread and level, reset between blocks: setting a state up costs
    // more than compressing a small basket.
    class Deflater {
    public:
      explicit Deflater(int level) {
        if (deflateInit(&z_, level) != Z_OK)
          throw vyr::Exception("RootIO") << "zlib cannot start compression at level " << level;
      }
      ~Deflater() { deflateEnd(&z_); }
      // zlib's internal state points back to its z_stream, so a copy would not be usable.
      Deflater(const Deflater&) = delete;
      Deflater& operator=(const Deflater&) = delete;

      // Compresses in[0..n) into out (capacity cap); returns the compressed size, or 0 when it
      // does not fit.
      std::size_t run(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t cap) {
        deflateReset(&z_);
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = uInt(n);
        z_.next_out = out;
        z_.avail_out = uInt(cap);
        // Z_FINISH asks for the whole stream in one call; any result but Z_STREAM_END means that
        // the output space ran out or the call failed.
        int rc = deflate(&z_, Z_FINISH);
        if (rc != Z_STREAM_END)
          return 0;
        return cap - z_.avail_out;
      }

    private:
      // Zeroed so that deflateInit finds null allocator hooks and uses its defaults.
      z_stream z_{};
    };

    Deflater& deflater(int level) {
      // One slot per level 0 to 9, filled on first use.
      thread_local std::unique_ptr<Deflater> states[10];
      if (!states[level])
        states[level] = std::make_unique<Deflater>(level);
      return *states[level];
    }
  }  // namespace

  void checkCompressionSettings(int settings) {
    if (settings < 0)
      throw vyr::Exception("RootIO") << "compression setting " << settings << " is negative";
    // For example 104 gives algorithm 1, level 4, while 404 gives algorithm 4 and is refused.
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
      // Output larger than the input is of no use: the payload is then stored as it is.
      std::size_t start = out.size();
      out.resize(start + kBlockHeader + chunk);
      // The capacity is the chunk size, so a block that would grow returns 0.
      std::size_t produced = deflater(level).run(in + done, chunk, out.data() + start + kBlockHeader, chunk);
      if (produced == 0) {
        out.clear();
        return false;
      }
      std::uint8_t* h = out.data() + start;
      h[0] = 'Z';
      h[1] = 'L';
      h[2] = Z_DEFLATED;
      // The sizes leave out the 9 header bytes; 0x012345 is stored as 45 23 01.
      h[3] = std::uint8_t(produced);
      h[4] = std::uint8_t(produced >> 8);
      h[5] = std::uint8_t(produced >> 16);
      h[6] = std::uint8_t(chunk);
      h[7] = std::uint8_t(chunk >> 8);
      h[8] = std::uint8_t(chunk >> 16);
      out.resize(start + kBlockHeader + produced);
      done += chunk;
    }
    // Headers count too: 20 bytes packed into 15 make 24, so the result is false, and out still
    // holds the blocks.
    return out.size() < n;
  }

}  // namespace rootio::detail
