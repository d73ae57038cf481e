#ifndef PLATFORM_CONDITIONS_CONDITIONSDATABASE_H
#define PLATFORM_CONDITIONS_CONDITIONSDATABASE_H

// A conditions database file (SQLite) with three tables:
//
//   tags      name, record, object type, time type, insertion time
//   iovs      tag, since (start of validity), payload hash, insertion time, insertion order
//   payloads  hash, object type, streamer (how the bytes were written), size, data, insertion time
//
// A payload is valid from its "since" until the next "since" of its tag. Payloads are stored
// once by content: the hash is a 64-bit FNV-1a checksum of the data, checked again on every
// read, so a damaged payload is an error instead of a wrong object. The file carries our own
// application id and a format version; a file without them (another program's database, or not
// a database at all) is refused with an error naming the file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/conditions/Time.h"

struct sqlite3;

namespace cond {

  struct TagInfo {
    std::string name, record, objectType, timeType, insertionTime;
  };

  struct IovInfo {
    std::string tag;
    Time_t since = 0;
    std::string payloadHash, insertionTime;
  };

  struct Payload {
    std::string hash, objectType, streamer, insertionTime;
    std::string data;
  };

  // One payload to add to a tag (created when new).
  struct PayloadWrite {
    std::string tag, record, objectType;
    TimeType timeType = TimeType::RunNumber;
    Time_t since = 0;
    std::string streamer, data;
  };

  class ConditionsDatabase {
  public:
    static constexpr std::int32_t kApplicationId = 0x56584344;  // "VXCD"
    static constexpr int kFormatVersion = 1;
    // Bound on one payload's size: larger blobs are refused when written and when read.
    static constexpr std::size_t kMaxPayloadBytes = 64u << 20;

    enum class Mode { ReadOnly, Create };  // Create: make the file when missing, else open for writing
    ConditionsDatabase(const std::string& path, Mode mode);
    ~ConditionsDatabase();
    ConditionsDatabase(const ConditionsDatabase&) = delete;
    ConditionsDatabase& operator=(const ConditionsDatabase&) = delete;

    const std::string& path() const { return path_; }

    std::vector<TagInfo> tags() const;
    // The intervals of a tag by increasing since (equal since: insertion order).
    std::vector<IovInfo> iovs(const std::string& tag) const;
    // The payload with this hash, its data checked against the hash.
    Payload payload(const std::string& hash) const;

    // Adds every entry in one transaction (all or nothing); returns the payload hashes.
    std::vector<std::string> write(const std::vector<PayloadWrite>& entries);

    static std::string hashOf(const std::string& data);

  private:
    void checkFormat(bool mayInitialise);
    void createSchema();
    std::string errorText() const;

    std::string path_;
    sqlite3* db_ = nullptr;
  };

}  // namespace cond

#endif
