/*
 * Writes event files, reads them back, and presents several of them as one sequence of events.
 * Writer threads serialize and compress into pooled buffers, then take the mutex to note the
 * offset and append, so records lie in the order threads reach the lock; close() writes the
 * collected index. The reader takes header, trailer, registry and index in that order, because the
 * trailer's index offset bounds the registry and event records. It then fetches events by
 * position, in sorted order. The chain maps each file's product positions to slots of one merged
 * registry.
 */
#include "platform/eventio/EventFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/framework/JobFiles.h"

// Fields are copied to and from memory as they are, so a big-endian host would write and read them
// with their bytes reversed.
static_assert(std::endian::native == std::endian::little, "event files are written little-endian");

namespace edm::eventio {

  namespace {
    constexpr char kMagic[8] = {'V', 'X', 'E', 'V', 'E', 'N', 'T', 'S'};
    constexpr char kTrailerMagic[8] = {'V', 'X', 'E', 'V', 'I', 'N', 'D', 'X'};
    // Header: 8 magic bytes and three u32, 20 bytes. Trailer: u64 offset, 8 magic bytes and a u32,
    // also 20. Record header: four u32, 16.
    constexpr std::size_t kHeaderSize = 20, kTrailerSize = 20, kRecordHeaderSize = 16;
    constexpr std::uint32_t kRegistryKind = 0x49474552;  // "REGI"
    constexpr std::uint32_t kEventKind = 0x544e5645;     // "EVNT"
    constexpr std::uint32_t kIndexKind = 0x58444e49;     // "INDX"
    // Offset u64, run u32, luminosity block u32, event u64: 8 + 4 + 4 + 8 = 24. close() and
    // readIndex must agree on this.
    constexpr std::size_t kIndexEntrySize = 24;
    // No record of ours decompresses to more than this: a larger size marks a damaged record.
    constexpr std::uint32_t kMaxRawSize = 1u << 30;

    // Passing an earlier result as start continues the checksum, so a record's head and its bytes
    // can be covered without joining them in one buffer.
    std::uint32_t crc(const void* data, std::size_t size, std::uint32_t start = 0) {
      return std::uint32_t(::crc32(start, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
    }

    // Appends the value's own bytes, so the type of the argument sets the field width in the file.
    // Callers cast to fixed-width types for that reason.
    template <class T>
    void put(std::vector<char>& out, T value) {
      const char* p = reinterpret_cast<const char*>(&value);
      out.insert(out.end(), p, p + sizeof(T));
    }
    void putString(std::vector<char>& out, const std::string& s) {
      put(out, std::uint32_t(s.size()));
      out.insert(out.end(), s.begin(), s.end());
    }

    // Reads fields from a checked record, throwing at its end.
    struct Cursor {
      const char* p;
      const char* end;
      template <class T>
      T get() {
        // Compares against the bytes left instead of advancing p first, so no pointer beyond the
        // end is ever formed.
        if (std::size_t(end - p) < sizeof(T))
          throw std::out_of_range("record ends inside a field");
        T v;
        // Names have arbitrary lengths, so later fields may be unaligned; memcpy reads them where
        // a pointer cast could not.
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
      }
      std::string getString() {
        const auto n = get<std::uint32_t>();
        // The length comes from the file and is checked before the string is built from it.
        if (std::size_t(end - p) < n)
          throw std::out_of_range("record ends inside a name");
        std::string s(p, n);
        p += n;
        return s;
      }
      std::size_t left() const { return std::size_t(end - p); }
    };

    void compress(Compression c, int level, const std::vector<char>& in, std::vector<char>& out) {
      if (c == Compression::Zstd) {
        // Sized for the worst case first, then cut to the bytes actually produced.
        out.resize(ZSTD_compressBound(in.size()));
        const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level);
        if (ZSTD_isError(n))
          throw Exception(errors::FileWriteError) << "zstd compression failed: " << ZSTD_getErrorName(n);
        out.resize(n);
      } else {
        // n goes in as the capacity of out and comes back as the compressed size.
        uLongf n = compressBound(uLong(in.size()));
        out.resize(n);
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                      uLong(in.size()), level) != Z_OK)
          throw Exception(errors::FileWriteError) << "zlib compression failed";
        out.resize(n);
      }
    }

    // False when the bytes do not decompress to exactly out.size() bytes.
    bool decompress(Compression c, const std::vector<char>& in, std::vector<char>& out) {
      if (c == Compression::Zstd) {
        const std::size_t n = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
        return !ZSTD_isError(n) && n == out.size();
      }
      // zlib also succeeds when the data end before the buffer is full, so the size it reports is
      // compared as well.
      uLongf n = uLongf(out.size());
      return uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                        uLong(in.size())) == Z_OK &&
             n == out.size();
    }
  }  // namespace

  Compression compressionFromName(const std::string& name, const std::string& where) {
    if (name == "none")
      return Compression::None;
    if (name == "zlib")
      return Compression::Zlib;
    if (name == "zstd")
      return Compression::Zstd;
    throw Exception(errors::Configuration) << where << ": compression '" << name << "' is none of none, zlib, zstd";
  }

  // ---------------------------------------------------------------------------------------------
  // Writer

  EventFileWriter::EventFileWriter(std::string fileName, Compression compression, int level)
      : fileName_(std::move(fileName)), compression_(compression), level_(level) {
    if (auto in = jobfiles::inputMatching(fileName_); !in.empty())
      throw Exception(errors::Configuration)
          << "event file '" << fileName_ << "' is an input of this job ('" << in << "'): it would be overwritten";
    // The temporary file lies in the output's directory, so the final rename stays within one file
    // system; the process id keeps concurrent jobs apart.
    temporary_ = fileName_ + ".tmp." + std::to_string(::getpid());
    // Registered before it is created, so the file does not exist unregistered even for a moment.
    // A failed open takes the registration back.
    jobfiles::registerTemporary(temporary_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      // Saved at once, because the calls that follow may change errno.
      const int e = errno;
      jobfiles::unregisterTemporary(temporary_);
      throw Exception(errors::FileOpenError)
          << "cannot create event file '" << temporary_ << "' (for '" << fileName_ << "'): " << std::strerror(e);
    }
    std::vector<char> header(kMagic, kMagic + 8);
    put(header, kFormatVersion);
    put(header, std::uint32_t(compression_));
    // The checksum is computed before put appends it, so it covers the 16 bytes already in the
    // header.
    put(header, crc(header.data(), header.size()));
    writeAll(header.data(), header.size());
  }

  EventFileWriter::~EventFileWriter() {
    // close() sets closed_ as its last step, so a writer whose rename failed still removes its
    // temporary file here.
    if (closed_)
      return;
    if (fd_ >= 0)
      ::close(fd_);
    ::unlink(temporary_.c_str());
    jobfiles::unregisterTemporary(temporary_);
  }

  void EventFileWriter::writeAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // write may accept fewer bytes than asked. offset_ advances with each accepted piece and so
    // stays equal to the file position, which the index relies on.
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        throw Exception(errors::FileWriteError)
            << "cannot write event file '" << temporary_ << "' (for '" << fileName_ << "'): " << std::strerror(errno);
      p += n;
      size -= std::size_t(n);
      offset_ += std::uint64_t(n);
    }
  }

  void EventFileWriter::append(std::uint32_t kind, const std::vector<char>& stored, std::size_t rawSize) {
    // Keeps both sizes within their u32 fields and within the limit the reader puts on
    // decompressed records.
    if (stored.size() > kMaxRawSize || rawSize > kMaxRawSize)
      throw Exception(errors::FileWriteError) << "event file '" << fileName_ << "': a record of " << rawSize
                                              << " bytes is larger than the " << kMaxRawSize << " bytes allowed";
    std::uint32_t head[4] = {kind, std::uint32_t(stored.size()), std::uint32_t(rawSize), 0};
    // The first 12 bytes are kind, stored size and raw size; their checksum is the start value for
    // that of the stored bytes. readRecord repeats the same chain.
    head[3] = crc(stored.data(), stored.size(), crc(head, 12));
    writeAll(head, sizeof head);
    writeAll(stored.data(), stored.size());
  }

  void EventFileWriter::writeRegistry(const std::vector<StoredProductDescription>& products) {
    std::vector<char> payload;
    put(payload, std::uint32_t(products.size()));
    for (const auto& p : products) {
      // readRegistry reads the four strings back in this order.
      putString(payload, p.serializer->persistentName());
      putString(payload, p.moduleLabel);
      putString(payload, p.instance);
      putString(payload, p.process);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (registryWritten_)
      throw Exception(errors::LogicError) << "event file '" << fileName_ << "': the registry is written once";
    // The registry is stored uncompressed whatever the file's compression, with equal stored and
    // raw sizes, as readRecord demands.
    append(kRegistryKind, payload, payload.size());
    // Position k here is the registry index that writeEvent stores with each product.
    for (const auto& p : products)
      serializers_.push_back(p.serializer);
    registryWritten_ = true;
  }

  // Hands out a used buffer pair when there is one, so its capacity is kept from event to event.
  // The pool grows to the largest number of events being written at once.
  std::unique_ptr<EventFileWriter::Buffers> EventFileWriter::takeBuffers() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pool_.empty())
      return std::make_unique<Buffers>();
    auto b = std::move(pool_.back());
    pool_.pop_back();
    return b;
  }

  void EventFileWriter::giveBack(std::unique_ptr<Buffers> b) {
    std::lock_guard<std::mutex> lock(mutex_);
    pool_.push_back(std::move(b));
  }

  void EventFileWriter::writeEvent(const EventPrincipal& principal, const std::vector<int>& productIndices) {
    // Read without the lock: serializers_ does not change after writeRegistry has returned, which
    // is why the registry must come before the first event.
    if (productIndices.size() != serializers_.size())
      throw Exception(errors::LogicError) << "event file '" << fileName_ << "': " << productIndices.size()
                                          << " products for a registry of " << serializers_.size();
    auto b = takeBuffers();
    try {
      auto& raw = b->raw;
      raw.clear();
      put(raw, std::uint32_t(principal.id().run()));
      put(raw, std::uint32_t(principal.id().luminosityBlock()));
      put(raw, std::uint64_t(principal.id().event()));
      // The number of products present is known after the loop, so a zero holds its place and is
      // overwritten below.
      const std::size_t countAt = raw.size();
      put(raw, std::uint32_t(0));
      std::uint32_t count = 0;
      for (std::size_t k = 0; k < productIndices.size(); ++k) {
        // A product missing from the event leaves no bytes. The stored k therefore may skip
        // values, and the reader places products by k, not by their order.
        const auto* slot = principal.slot(unsigned(productIndices[k]));
        if (!slot)
          continue;
        put(raw, std::uint32_t(k));
        // Kept as an offset, not a pointer, because the serializer may make raw reallocate.
        const std::size_t sizeAt = raw.size();
        put(raw, std::uint32_t(0));
        serializers_[k]->write(*slot, raw);
        // The 4 bytes of the size field are not counted. For the first product sizeAt is 24 (20
        // bytes of id and count, 4 of k); if 100 bytes are serialized, raw ends at 128 and the
        // size is 128 - 24 - 4 = 100.
        const auto size = std::uint32_t(raw.size() - sizeAt - 4);
        std::memcpy(raw.data() + sizeAt, &size, 4);
        ++count;
      }
      std::memcpy(raw.data() + countAt, &count, 4);
      // Done before the lock is taken, so threads compress in parallel and wait for each other
      // just for the append.
      if (compression_ != Compression::None)
        compress(compression_, level_, raw, b->stored);
      const auto& stored = compression_ == Compression::None ? raw : b->stored;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!registryWritten_ || closed_)
        throw Exception(errors::LogicError) << "event file '" << fileName_ << "': an event outside the open file";
      // offset_ is the start of this record until append moves it on, so the index entry has to
      // come first, under the same lock.
      index_.push_back({offset_, principal.id()});
      append(kEventKind, stored, raw.size());
    } catch (...) {
      // Unwinding has already released the lock taken inside the try block; giveBack locks the
      // same non-recursive mutex and would otherwise deadlock.
      giveBack(std::move(b));
      throw;
    }
    giveBack(std::move(b));
  }

  std::uint64_t EventFileWriter::eventsWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index_.size();
  }

  void EventFileWriter::close() {
    // Gives a job without events a valid registry of zero products, which the reader expects right
    // after the header. It must run before the lock below, since writeRegistry takes the mutex
    // itself.
    if (!registryWritten_)
      writeRegistry({});
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
      return;
    std::vector<char> payload;
    // The count, then 24 bytes per event: two events make 8 + 2 * 24 = 56 bytes.
    put(payload, std::uint64_t(index_.size()));
    for (const auto& e : index_) {
      put(payload, e.offset);
      put(payload, std::uint32_t(e.id.run()));
      put(payload, std::uint32_t(e.id.luminosityBlock()));
      put(payload, std::uint64_t(e.id.event()));
    }
    // Taken before append moves offset_ past the index record.
    const std::uint64_t indexOffset = offset_;
    append(kIndexKind, payload, payload.size());
    std::vector<char> trailer;
    // The trailer has a fixed size and comes last, so the reader can find it from the file size
    // alone and reach the index from there.
    put(trailer, indexOffset);
    trailer.insert(trailer.end(), kTrailerMagic, kTrailerMagic + 8);
    put(trailer, crc(trailer.data(), trailer.size()));
    writeAll(trailer.data(), trailer.size());
    // Checked because some file systems report a failed write no sooner than at close.
    if (::close(fd_) != 0)
      throw Exception(errors::FileWriteError)
          << "cannot close event file '" << temporary_ << "' (for '" << fileName_ << "'): " << std::strerror(errno);
    fd_ = -1;
    // The output name appears in one step and with complete contents; until then a file already
    // there under that name stays untouched.
    if (std::rename(temporary_.c_str(), fileName_.c_str()) != 0)
      throw Exception(errors::FileWriteError)
          << "cannot rename '" << temporary_ << "' to event file '" << fileName_ << "': " << std::strerror(errno);
    jobfiles::unregisterTemporary(temporary_);
    closed_ = true;
  }

  // ---------------------------------------------------------------------------------------------
  // Reader

  EventFileReader::EventFileReader(std::string fileName) : fileName_(std::move(fileName)) {
    fd_ = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      throw Exception(errors::FileOpenError)
          << "cannot open event file '" << fileName_ << "': " << std::strerror(errno);
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    try {
      struct stat st {};
      if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        fail(errors::FileOpenError, "header", "not a regular file");
      fileSize_ = std::uint64_t(st.st_size);
      jobfiles::noteInput(fileName_);
      readHeader();
      // Needed before the registry is read: the index offset is the limit that registry and event
      // records may not cross.
      indexOffset_ = readTrailer();
      readRegistry();
      readIndex(indexOffset_);
    } catch (...) {
      ::close(fd_);
      throw;
    }
  }

  EventFileReader::~EventFileReader() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  void EventFileReader::fail(int code, const std::string& what, const std::string& why) const {
    throw Exception(errors::ErrorCodes(code)) << "event file '" << fileName_ << "', " << what << ": " << why;
  }

  // pread takes its own offset and leaves the descriptor's position alone, so several threads can
  // read through the same fd_. Short reads are continued, and reaching the end of the file early
  // is an error.
  void EventFileReader::readAt(void* data, std::size_t size, std::uint64_t offset, const std::string& what) const {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::pread(fd_, p, size, off_t(offset));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        fail(errors::FileReadError, what, std::string("read error: ") + std::strerror(errno));
      if (n == 0)
        fail(errors::FileReadError, what, "the file ends inside it (truncated file)");
      p += n;
      size -= std::size_t(n);
      offset += std::uint64_t(n);
    }
  }

  void EventFileReader::readHeader() {
    // At least 20 + 20 = 40 bytes. This also keeps the subtraction of the trailer size in
    // readTrailer from wrapping.
    if (fileSize_ < kHeaderSize + kTrailerSize)
      fail(errors::FileReadError, "header",
           "the file has " + std::to_string(fileSize_) +
               " bytes, too few for an event file (truncated or foreign file)");
    char h[kHeaderSize];
    readAt(h, kHeaderSize, 0, "header");
    // Tested before the checksum, so a foreign file is reported as such and not as a damaged one.
    if (std::memcmp(h, kMagic, 8) != 0)
      fail(errors::FormatIncompatibility, "header", "not an event file (wrong magic bytes)");
    std::uint32_t version, compression, check;
    std::memcpy(&version, h + 8, 4);
    std::memcpy(&compression, h + 12, 4);
    std::memcpy(&check, h + 16, 4);
    if (check != crc(h, 16))
      fail(errors::FileReadError, "header", "checksum mismatch (damaged file)");
    if (version != kFormatVersion)
      fail(errors::FormatIncompatibility, "header",
           "format version " + std::to_string(version) + ", this reader reads version " +
               std::to_string(kFormatVersion));
    // Relies on Zstd having the largest value of the enum; a compression added after it has to
    // move this bound.
    if (compression > std::uint32_t(Compression::Zstd))
      fail(errors::FormatIncompatibility, "header", "unknown compression " + std::to_string(compression));
    compression_ = Compression(compression);
  }

  std::uint64_t EventFileReader::readTrailer() {
    char t[kTrailerSize];
    readAt(t, kTrailerSize, fileSize_ - kTrailerSize, "trailer");
    std::uint64_t offset;
    std::uint32_t check;
    std::memcpy(&offset, t, 8);
    std::memcpy(&check, t + 16, 4);
    if (std::memcmp(t + 8, kTrailerMagic, 8) != 0)
      fail(errors::FileReadError, "trailer", "no index at the end of the file (truncated file, or not closed)");
    if (check != crc(t, 16))
      fail(errors::FileReadError, "trailer", "checksum mismatch (damaged file)");
    // The index record's header must fit between the file header and the trailer. In a file of 100
    // bytes the trailer starts at 80, so offsets 20 to 64 pass.
    if (offset < kHeaderSize || offset + kRecordHeaderSize > fileSize_ - kTrailerSize)
      fail(errors::FileReadError, "trailer", "index offset " + std::to_string(offset) + " outside the file");
    return offset;
  }

  std::uint32_t EventFileReader::readRecord(std::uint64_t offset, std::uint64_t end, bool compressed, Buffers& b,
                                            const std::string& what) const {
    // offset > end is tested before the subtraction, which would wrap for unsigned values.
    if (offset < kHeaderSize || offset > end || end - offset < kRecordHeaderSize)
      fail(errors::FileReadError, what, "record offset outside the file");
    std::uint32_t head[4];
    readAt(head, sizeof head, offset, what);
    const std::uint32_t stored = head[1], raw = head[2];
    // Bounded by the room up to end before the buffer is resized, so a damaged size cannot ask for
    // more memory than the file has bytes.
    if (stored > end - offset - kRecordHeaderSize)
      fail(errors::FileReadError, what,
           "record of " + std::to_string(stored) + " bytes runs past its end (truncated or damaged file)");
    b.stored.resize(stored);
    readAt(b.stored.data(), stored, offset + kRecordHeaderSize, what);
    if (crc(b.stored.data(), stored, crc(head, 12)) != head[3])
      fail(errors::FileReadError, what, "checksum mismatch (damaged file)");
    // Registry and index pass false here, as they are stored plain even in a compressed file.
    if (!compressed || compression_ == Compression::None) {
      if (raw != stored)
        fail(errors::FileReadError, what, "stored and raw sizes differ in an uncompressed record");
      // Hands the bytes over without a copy; the buffer that was in raw stays in b.stored for
      // reuse.
      std::swap(b.raw, b.stored);
      return head[0];
    }
    // raw decides the allocation below and is not bounded by the file size, hence a limit of its
    // own.
    if (raw > kMaxRawSize)
      fail(errors::FileReadError, what, "record size " + std::to_string(raw) + " beyond the largest allowed");
    b.raw.resize(raw);
    if (!decompress(compression_, b.stored, b.raw))
      fail(errors::FileReadError, what, "the record does not decompress (damaged file)");
    return head[0];
  }

  void EventFileReader::readRegistry() {
    const std::string what = "registry record at byte " + std::to_string(kHeaderSize);
    Buffers b;
    if (readRecord(kHeaderSize, indexOffset_, false, b, what) != kRegistryKind)
      fail(errors::FileReadError, what, "not a registry record (damaged file)");
    try {
      Cursor c{b.raw.data(), b.raw.data() + b.raw.size()};
      const auto n = c.get<std::uint32_t>();
      // Each product has four strings with a 4-byte length, so it takes at least 16 bytes. With 40
      // bytes left, a count above 2 is refused before the loop starts.
      if (n > c.left() / 16)
        throw std::out_of_range("more products than the record can hold");
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::string name = c.getString();
        // Braces evaluate their elements from left to right, so the three getString calls yield
        // label, instance and process in file order. Function arguments in parentheses would not
        // guarantee that.
        StoredProductDescription d{ProductSerializerRegistry::instance().find(name), c.getString(), c.getString(),
                                   c.getString()};
        if (!d.serializer)
          fail(errors::FormatIncompatibility, what,
               "product type '" + name + "' of module '" + d.moduleLabel + "' has no serializer in this program");
        products_.push_back(std::move(d));
      }
      if (c.left() != 0)
        throw std::out_of_range("bytes after the last product");
    } catch (const std::out_of_range& e) {
      fail(errors::FileReadError, what, std::string("malformed registry: ") + e.what());
    }
  }

  void EventFileReader::readIndex(std::uint64_t offset) {
    const std::string what = "index record at byte " + std::to_string(offset);
    Buffers b;
    if (readRecord(offset, fileSize_ - kTrailerSize, false, b, what) != kIndexKind)
      fail(errors::FileReadError, what, "not an index record (damaged file)");
    Cursor c{b.raw.data(), b.raw.data() + b.raw.size()};
    // A record too short for the count gets the largest value, which the next test rejects.
    const auto n = c.left() >= 8 ? c.get<std::uint64_t>() : ~0ull;
    // The division bounds n first, so n * 24 cannot overflow in the second test, which then
    // demands an exact fit: n = 2 needs 48 bytes left.
    if (n > c.left() / kIndexEntrySize || c.left() != n * kIndexEntrySize)
      fail(errors::FileReadError, what, "malformed index");
    index_.reserve(std::size_t(n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto at = c.get<std::uint64_t>();
      const auto run = c.get<std::uint32_t>(), lumi = c.get<std::uint32_t>();
      const auto event = c.get<std::uint64_t>();
      // The registry record starts at kHeaderSize, so an event must lie beyond it, and before the
      // index.
      if (at <= kHeaderSize || at >= offset)
        fail(errors::FileReadError, what,
             "event " + std::to_string(i) + " at byte " + std::to_string(at) + " outside the event records");
      // i is the position in writing order; it survives the sort below and names the record in
      // error messages.
      index_.push_back({at, EventID(run, lumi, event), i});
    }
    // Parallel writers leave the events in no fixed order. Sorting by id makes event i independent
    // of that, and the stable sort keeps events with equal ids in file order.
    std::stable_sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) {
      const auto& x = a.id;
      const auto& y = b.id;
      if (x.run() != y.run())
        return x.run() < y.run();
      if (x.luminosityBlock() != y.luminosityBlock())
        return x.luminosityBlock() < y.luminosityBlock();
      return x.event() < y.event();
    });
  }

  std::string EventFileReader::eventName(std::size_t i) const {
    const auto& e = index_[i];
    return "event record " + std::to_string(e.record) + " (run " + std::to_string(e.id.run()) + ", lumi " +
           std::to_string(e.id.luminosityBlock()) + ", event " + std::to_string(e.id.event()) + ") at byte " +
           std::to_string(e.offset);
  }

  void EventFileReader::readEvent(std::size_t i, EventPrincipal& principal, const std::vector<unsigned>& slots) const {
    if (i >= index_.size())
      throw Exception(errors::LogicError) << "event file '" << fileName_ << "': event " << i << " of " << index_.size();
    // The pool lock is held just to take or return buffers, not while reading or decompressing.
    std::unique_ptr<Buffers> b;
    {
      std::lock_guard<std::mutex> lock(poolMutex_);
      if (!pool_.empty()) {
        b = std::move(pool_.back());
        pool_.pop_back();
      }
    }
    if (!b)
      b = std::make_unique<Buffers>();
    // Returns the buffers on every way out, exceptions included. It is declared after b and so
    // destroyed before it, while b still owns them.
    struct GiveBack {
      const EventFileReader& r;
      std::unique_ptr<Buffers>& b;
      ~GiveBack() {
        std::lock_guard<std::mutex> lock(r.poolMutex_);
        r.pool_.push_back(std::move(b));
      }
    } giveBack{*this, b};

    const std::string what = eventName(i);
    if (readRecord(index_[i].offset, indexOffset_, true, *b, what) != kEventKind)
      fail(errors::FileReadError, what, "not an event record (damaged file)");
    try {
      Cursor c{b->raw.data(), b->raw.data() + b->raw.size()};
      const auto run = c.get<std::uint32_t>(), lumi = c.get<std::uint32_t>();
      const auto event = c.get<std::uint64_t>();
      // The id is stored in both the record and the index, so an index entry that points at
      // another event's record is noticed.
      if (!(EventID(run, lumi, event) == index_[i].id))
        fail(errors::FileReadError, what, "the record holds another event than the index says (damaged file)");
      const auto n = c.get<std::uint32_t>();
      if (n > products_.size())
        throw std::out_of_range("more products than the registry holds");
      for (std::uint32_t j = 0; j < n; ++j) {
        const auto k = c.get<std::uint32_t>();
        const auto size = c.get<std::uint32_t>();
        // k is checked before it indexes slots and products_ below.
        if (k >= products_.size() || size > c.left())
          throw std::out_of_range("a product outside the registry or the record");
        // The principal must arrive with these slots empty: a product left from an earlier event
        // would be reported as a duplicate.
        if (principal.slot(slots[k]))
          throw std::out_of_range("a product stored twice");
        try {
          principal.setSlot(slots[k], products_[k].serializer->read(c.p, size));
        } catch (const vyr::Exception& e) {
          // Adds the product's name to the serializer's message, and reports the failure as a read
          // error of this record.
          fail(errors::FileReadError, what,
               "product '" + products_[k].moduleLabel + ":" + products_[k].instance + "': " + e.message());
        }
        // Advances by the stored size, whatever the serializer consumed, so the next product is
        // found at its own start.
        c.p += size;
      }
      if (c.left() != 0)
        throw std::out_of_range("bytes after the last product");
    } catch (const std::out_of_range& e) {
      fail(errors::FileReadError, what, std::string("malformed event record: ") + e.what());
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Chain

  EventFileChain::EventFileChain(const std::vector<std::string>& fileNames) {
    // starts_ has one entry more than there are files: files with 3 and 2 events give 0, 3, 5, and
    // the last entry is the total.
    starts_.push_back(0);
    for (const auto& name : fileNames) {
      files_.push_back(std::make_unique<EventFileReader>(name));
      std::vector<unsigned> slots;
      for (const auto& p : files_.back()->products()) {
        const InputTag tag(p.moduleLabel, p.instance, p.process);
        // A product with the same type and names in several files gets one registry position; a
        // negative result means it is new to the chain.
        int at = registry_.find(p.serializer->type(), tag);
        if (at < 0) {
          at = int(
              registry_.add({p.serializer->type(), p.serializer->typeName(), p.moduleLabel, p.instance, p.process}));
          products_.push_back(p);
        }
        slots.push_back(unsigned(at));
      }
      slots_.push_back(std::move(slots));
      starts_.push_back(starts_.back() + files_.back()->size());
    }
    if (!products_.empty())
      registry_.setProcessName(products_.front().process);
  }

  EventID EventFileChain::eventID(std::size_t i) const {
    // Finds the first start above i and steps back one. With starts 0, 3, 5, event 3 gives file 1,
    // local event 0. Files without events repeat a start and are passed over. For i out of range f
    // is one past the last file, so it is not used before the check below.
    const auto f = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    if (i >= size())
      throw Exception(errors::LogicError) << "event files: event " << i << " of " << size();
    return files_[f]->eventID(i - starts_[f]);
  }

  void EventFileChain::readEvent(std::size_t i, EventPrincipal& principal) const {
    if (i >= size())
      throw Exception(errors::LogicError) << "event files: event " << i << " of " << size();
    const auto f = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
    // slots_[f] translates the registry positions of this file into those of the chain's registry,
    // which the principal must share.
    files_[f]->readEvent(i - starts_[f], principal, slots_[f]);
  }

}  // namespace edm::eventio
