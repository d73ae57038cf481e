#ifndef PLATFORM_EVENTIO_EVENTFILE_H
#define PLATFORM_EVENTIO_EVENTFILE_H

// Event files: the stored products of a job's events, one compressed record per event.
//
// Layout (little-endian):
//   header    "VXEVENTS", format version (u32, now 2), compression (u32: 0 none, 1 zlib, 2 zstd),
//             CRC-32 of the 16 bytes before it
//   registry  record: the stored products (persistent type name, module label, instance, process)
//   events    one record each: run, luminosity block, event number, then each product present in
//             the event as (registry index, size, Boost.Serialization bytes); compressed
//   index     record: per event its record's offset and id, for random access
//   trailer   offset of the index (u64), "VXEVINDX", CRC-32 of the 16 bytes before it
// Every record is (kind u32, stored size u32, raw size u32, CRC-32 u32) and its bytes; the CRC
// covers the first three fields and the stored bytes.
//
// The writer writes to a temporary file beside the output and renames it when it is closed; a
// writer destroyed before close() removes the temporary file. The reader checks everything it
// reads and reports a damaged, truncated or foreign file as an error naming the file and record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/eventio/ProductSerializer.h"
#include "platform/framework/Event.h"

namespace edm::eventio {

  inline constexpr std::uint32_t kFormatVersion = 2;
  enum class Compression : std::uint32_t { None = 0, Zlib = 1, Zstd = 2 };
  // "none", "zlib" or "zstd"; anything else throws a configuration error naming `where`.
  Compression compressionFromName(const std::string& name, const std::string& where);

  // A stored product: its serializer and its names.
  struct StoredProductDescription {
    const ProductSerializer* serializer;
    std::string moduleLabel, instance, process;
  };

  class EventFileWriter {
  public:
    // Creates the temporary file and writes the header. The output must not be one of the job's
    // inputs.
    EventFileWriter(std::string fileName, Compression compression, int level);
    ~EventFileWriter();
    EventFileWriter(const EventFileWriter&) = delete;
    EventFileWriter& operator=(const EventFileWriter&) = delete;

    // The stored products, once, before the first event.
    void writeRegistry(const std::vector<StoredProductDescription>& products);
    bool hasRegistry() const { return registryWritten_; }

    // One event: serializes and compresses the products of the principal at the given job
    // registry indices, one per stored product (registry position k of the file: products[k],
    // whose type must be the principal's product type); products missing from the event are left
    // out. Several threads may call this at once, after writeRegistry.
    void writeEvent(const EventPrincipal& principal, const std::vector<int>& productIndices);

    // Writes the index and the trailer and renames the file to its name.
    void close();

    const std::string& fileName() const { return fileName_; }
    std::uint64_t eventsWritten() const;

  private:
    struct Buffers {
      std::vector<char> raw, stored, product;
    };
    std::unique_ptr<Buffers> takeBuffers();
    void giveBack(std::unique_ptr<Buffers> b);
    void append(std::uint32_t kind, const std::vector<char>& stored, std::size_t rawSize);
    void writeAll(const void* data, std::size_t size);

    std::string fileName_, temporary_;
    Compression compression_;
    int level_;
    int fd_ = -1;
    bool registryWritten_ = false, closed_ = false;
    std::uint64_t offset_ = 0;
    struct IndexEntry {
      std::uint64_t offset;
      EventID id;
    };
    mutable std::mutex mutex_;  // file position, index, buffer pool
    std::vector<IndexEntry> index_;
    std::vector<std::unique_ptr<Buffers>> pool_;
    std::vector<const ProductSerializer*> serializers_;  // by registry position
  };

  class EventFileReader {
  public:
    // Opens the file and reads its header, index and registry.
    explicit EventFileReader(std::string fileName);
    ~EventFileReader();
    EventFileReader(const EventFileReader&) = delete;
    EventFileReader& operator=(const EventFileReader&) = delete;

    const std::string& fileName() const { return fileName_; }
    Compression compression() const { return compression_; }
    const std::vector<StoredProductDescription>& products() const { return products_; }
    // Events in increasing (run, luminosity block, event) order, whatever order they were written.
    std::size_t size() const { return index_.size(); }
    const EventID& eventID(std::size_t i) const { return index_[i].id; }

    // Reads event i and puts its products into the principal at slot slots[k] for registry
    // position k of this file. Thread-safe.
    void readEvent(std::size_t i, EventPrincipal& principal, const std::vector<unsigned>& slots) const;

  private:
    struct IndexEntry {
      std::uint64_t offset;
      EventID id;
      std::size_t record;  // position in the file
    };
    struct Buffers {
      std::vector<char> stored, raw;
    };
    void readHeader();
    std::uint64_t readTrailer();
    void readIndex(std::uint64_t offset);
    void readRegistry();
    // Reads and checks the record at `offset` into b.raw (decompressed when `compressed`).
    std::uint32_t readRecord(std::uint64_t offset, std::uint64_t end, bool compressed, Buffers& b,
                             const std::string& what) const;
    void readAt(void* data, std::size_t size, std::uint64_t offset, const std::string& what) const;
    [[noreturn]] void fail(int code, const std::string& what, const std::string& why) const;
    std::string eventName(std::size_t i) const;

    std::string fileName_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0, indexOffset_ = 0;
    Compression compression_ = Compression::None;
    std::vector<StoredProductDescription> products_;
    std::vector<IndexEntry> index_;
    mutable std::mutex poolMutex_;
    mutable std::vector<std::unique_ptr<Buffers>> pool_;
  };

  // Several files read as one sequence of events: the products of all files in one registry,
  // the events of the files one after the other.
  class EventFileChain {
  public:
    explicit EventFileChain(const std::vector<std::string>& fileNames);
    // The files' products, for an event principal of their own (process: the first product's).
    const ProductRegistry& registry() const { return registry_; }
    const std::vector<StoredProductDescription>& products() const { return products_; }
    std::size_t size() const { return starts_.back(); }
    EventID eventID(std::size_t i) const;
    // Event i into a principal whose registry holds this chain's products at the positions of
    // registry() (thread-safe). An index out of range throws.
    void readEvent(std::size_t i, EventPrincipal& principal) const;

  private:
    std::vector<std::unique_ptr<EventFileReader>> files_;
    std::vector<std::vector<unsigned>> slots_;  // per file: registry position of each product
    std::vector<std::size_t> starts_;           // first event of each file, then the total
    std::vector<StoredProductDescription> products_;
    ProductRegistry registry_;
  };

}  // namespace edm::eventio

#endif
