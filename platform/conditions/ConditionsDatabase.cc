/*
 * Stores conditions payloads in an SQLite file and reads them back: a tag names a series of
 * validity starts, and each start refers to a payload by the hash of its bytes. Opening either
 * creates the tables or verifies that the file has the expected id, version and columns, so the
 * other methods can rely on the layout. A write records its whole batch in one transaction, and a
 * read recomputes the hash before it hands out data. Access goes through the one connection opened
 * by the constructor, and database errors are thrown as edm::Exception naming the file.
 */
#include "platform/conditions/ConditionsDatabase.h"

#include <sqlite3.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>
#include <filesystem>

#include "platform/framework/Exception.h"

namespace cond {

  namespace {

    using edm::errors::ErrorCodes;

    // Returns the exception unthrown, with the path already in its text, so that callers can
    // append the reason and throw it in one expression.
    edm::Exception fileError(ErrorCodes code, const std::string& path) {
      edm::Exception e(code);
      e << "conditions database '" << path << "': ";
      return e;
    }

    // One prepared statement, finalised on scope exit.
    class Statement {
    public:
      Statement(sqlite3* db, const std::string& path, const char* sql) : db_(db), path_(path) {
        // When preparing fails, SQLite leaves stmt_ null and the destructor does not run, so
        // nothing is left to finalise.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
          throw fileError(edm::errors::FormatIncompatibility, path)
              << "cannot read it as a conditions database (" << sqlite3_errmsg(db) << ")";
      }
      ~Statement() { sqlite3_finalize(stmt_); }
      Statement(const Statement&) = delete;
      Statement& operator=(const Statement&) = delete;

      Statement& bind(int i, const std::string& s) {
        // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes during the
        // call, so a temporary string may be passed.
        check(sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
      }
      Statement& bindBlob(int i, const std::string& s) {
        // An empty string still has a non-null data pointer, so it is stored as a blob of length
        // zero and not as NULL, which the data column forbids.
        check(sqlite3_bind_blob(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
      }
      Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
      }
      // True while a row is there.
      bool step() {
        // A statement without result rows, such as an INSERT, does all its work in the first step
        // and returns false. Any other outcome, a locked file or a broken constraint included, is
        // thrown.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
          return true;
        if (rc == SQLITE_DONE)
          return false;
        throw fileError(edm::errors::FileReadError, path_) << sqlite3_errmsg(db_);
      }
      std::string text(int col) const {
        // The text is fetched before its length, because fetching may convert the value and change
        // the byte count. NULL becomes an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
      }
      std::string blob(int col) const {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL; both become an
        // empty string.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
      }
      std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
      int columnType(int col) const { return sqlite3_column_type(stmt_, col); }

    private:
      void check(int rc) const {
        if (rc != SQLITE_OK)
          throw fileError(edm::errors::FileWriteError, path_) << sqlite3_errmsg(db_);
      }
      sqlite3* db_;
      // Only a reference: the path string must outlive the statement.
      const std::string& path_;
      sqlite3_stmt* stmt_ = nullptr;
    };

    std::int64_t pragmaValue(sqlite3* db, const std::string& path, const char* sql) {
      Statement s(db, path, sql);
      // No row counts as 0.
      return s.step() ? s.integer(0) : 0;
    }

    std::string now() {
      // UTC in whole seconds, so the stored times do not depend on the local time zone.
      return boost::posix_time::to_iso_extended_string(boost::posix_time::second_clock::universal_time());
    }

    // Payloads are keyed by hash, so many iovs rows can share one. seq grows with each insertion
    // and orders rows of a tag that have the same since.
    const char* kSchema =
        "CREATE TABLE tags (name TEXT PRIMARY KEY NOT NULL, record TEXT NOT NULL, object_type TEXT NOT NULL,"
        " time_type TEXT NOT NULL, insertion_time TEXT NOT NULL);"
        "CREATE TABLE payloads (hash TEXT PRIMARY KEY NOT NULL, object_type TEXT NOT NULL, streamer TEXT NOT NULL,"
        " size INTEGER NOT NULL, data BLOB NOT NULL, insertion_time TEXT NOT NULL);"
        "CREATE TABLE iovs (tag TEXT NOT NULL REFERENCES tags(name), since INTEGER NOT NULL,"
        " payload_hash TEXT NOT NULL REFERENCES payloads(hash), insertion_time TEXT NOT NULL,"
        " seq INTEGER PRIMARY KEY AUTOINCREMENT);";

  }  // namespace

  const char* timeTypeName(TimeType t) { return t == TimeType::RunNumber ? "runnumber" : "timestamp"; }

  // The match is exact, including case. The where text only opens the error message, to tell the
  // user which setting is meant.
  TimeType timeTypeFromName(const std::string& name, const std::string& where) {
    if (name == "runnumber")
      return TimeType::RunNumber;
    if (name == "timestamp")
      return TimeType::Timestamp;
    throw edm::Exception(edm::errors::Configuration)
        << where << ": time type '" << name << "' is neither \"runnumber\" nor \"timestamp\"";
  }

  ConditionsDatabase::ConditionsDatabase(const std::string& path, Mode mode) : path_(path) {
    std::error_code ec;
    // With the error code passed, a path that cannot be examined counts as missing instead of
    // throwing a filesystem error.
    const bool exists = std::filesystem::exists(path, ec);
    if (mode == Mode::ReadOnly && !exists)
      throw fileError(edm::errors::FileOpenError, path) << "no such file";
    if (exists && !std::filesystem::is_regular_file(path, ec))
      throw fileError(edm::errors::FileOpenError, path) << "not a regular file";
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails. The message belongs to it, so
      // it is copied before the handle is closed.
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw fileError(edm::errors::FileOpenError, path) << why;
    }
    sqlite3_extended_result_codes(db_, 1);
    try {
      // Only a missing or empty file may be initialised. A file with content is checked even in
      // Create mode, so a foreign file is refused and not overwritten.
      checkFormat(mode == Mode::Create && (!exists || std::filesystem::file_size(path, ec) == 0));
    } catch (...) {
      // The destructor does not run when the constructor throws, so the connection has to be
      // closed here.
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }

  // Closing needs every statement finalised first; they are all local to the methods, and so gone
  // by now.
  ConditionsDatabase::~ConditionsDatabase() { sqlite3_close(db_); }

  std::string ConditionsDatabase::errorText() const { return sqlite3_errmsg(db_); }

  void ConditionsDatabase::checkFormat(bool mayInitialise) {
    if (mayInitialise) {
      createSchema();
      return;
    }
    // Reading the header pages fails here for a file that is no SQLite database.
    std::int64_t appId = 0;
    try {
      // Both a failed prepare and a failed step end in the handler below, which turns the read
      // error of step into FormatIncompatibility.
      appId = pragmaValue(db_, path_, "PRAGMA application_id");
    } catch (const edm::Exception&) {
      throw fileError(edm::errors::FormatIncompatibility, path_)
          << "cannot read it as a conditions database (" << errorText() << ")";
    }
    if (appId != kApplicationId) {
      char hex[16];
      // The mask keeps the low 32 bits, so that a negative id prints as eight digits: -1 gives
      // 0xffffffff. With the prefix and the terminator that takes 11 of the 16 characters.
      std::snprintf(hex, sizeof hex, "0x%08llx", static_cast<unsigned long long>(appId & 0xffffffff));
      throw fileError(edm::errors::FormatIncompatibility, path_)
          << "not a conditions database of this project (application id " << hex << ")";
    }
    const auto version = pragmaValue(db_, path_, "PRAGMA user_version");
    // The match must be exact: an older format is refused just like a newer one.
    if (version != kFormatVersion)
      throw fileError(edm::errors::FormatIncompatibility, path_)
          << "format version " << version << ", this program reads version " << kFormatVersion;
    // Every table with every column it must have.
    Statement(db_, path_, "SELECT name, record, object_type, time_type, insertion_time FROM tags LIMIT 0");
    Statement(db_, path_, "SELECT hash, object_type, streamer, size, data, insertion_time FROM payloads LIMIT 0");
    Statement(db_, path_, "SELECT tag, since, payload_hash, insertion_time, seq FROM iovs LIMIT 0");
  }

  void ConditionsDatabase::createSchema() {
    // The tables, application id and version go into one transaction, so a failure cannot leave a
    // file with tables but no id.
    const std::string sql = std::string("BEGIN;") + kSchema +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            ";PRAGMA user_version = " + std::to_string(kFormatVersion) + ";COMMIT;";
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The reason is copied before the message is freed and before ROLLBACK can replace the
      // connection's error text.
      std::string why = err ? err : errorText();
      sqlite3_free(err);
      // sqlite3_exec stops at the first failing statement, which can leave the transaction open.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw fileError(edm::errors::FileWriteError, path_) << "cannot create the tables: " << why;
    }
  }

  std::vector<TagInfo> ConditionsDatabase::tags() const {
    Statement s(db_, path_, "SELECT name, record, object_type, time_type, insertion_time FROM tags ORDER BY name");
    std::vector<TagInfo> out;
    while (s.step())
      out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return out;
  }

  std::vector<IovInfo> ConditionsDatabase::iovs(const std::string& tag) const {
    // Starts come in ascending order, and rows with an equal since in the order they were
    // inserted. An unknown tag gives an empty list, not an error.
    Statement s(db_, path_, "SELECT since, payload_hash, insertion_time FROM iovs WHERE tag = ?1 ORDER BY since, seq");
    s.bind(1, tag);
    std::vector<IovInfo> out;
    while (s.step())
      out.push_back({tag, static_cast<Time_t>(s.integer(0)), s.text(1), s.text(2)});
    return out;
  }

  Payload ConditionsDatabase::payload(const std::string& hash) const {
    Statement s(db_, path_,
                "SELECT object_type, streamer, insertion_time, size, length(data), data FROM payloads WHERE hash = ?1");
    s.bind(1, hash);
    if (!s.step())
      throw fileError(edm::errors::FileReadError, path_) << "no payload with hash " << hash;
    const auto size = s.integer(3), length = s.integer(4);
    // The length is checked before the blob is copied out. A record that says 10 bytes for a blob
    // of 8 is refused here.
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxPayloadBytes || size != length)
      throw fileError(edm::errors::FileReadError, path_)
          << "payload " << hash << " holds " << length << " bytes, its record says " << size;
    Payload p{hash, s.text(0), s.text(1), s.text(2), s.blob(5)};
    // The key is the hash of the content, so changed bytes are noticed even when their number is
    // right.
    if (hashOf(p.data) != hash)
      throw fileError(edm::errors::FileReadError, path_) << "payload " << hash << " is damaged (checksum mismatch)";
    return p;
  }

  namespace {

    // The tag of one write: created when missing, else it must hold the same kind of payload.
    void writeTag(sqlite3* db, const std::string& path, const PayloadWrite& w, const std::string& when) {
      Statement find(db, path, "SELECT record, object_type, time_type FROM tags WHERE name = ?1");
      find.bind(1, w.tag);
      if (find.step()) {
        // Record, object type and time type must all agree, or the tag would mix payloads that its
        // readers cannot treat alike.
        if (find.text(0) != w.record || find.text(1) != w.objectType || find.text(2) != timeTypeName(w.timeType))
          throw fileError(edm::errors::FileWriteError, path)
              << "tag '" << w.tag << "' holds " << find.text(1) << " of record " << find.text(0) << " by "
              << find.text(2) << ", not " << w.objectType << " of record " << w.record << " by "
              << timeTypeName(w.timeType);
        // An existing tag keeps its row, including its first insertion time.
        return;
      }
      Statement insert(db, path,
                       "INSERT INTO tags (name, record, object_type, time_type, insertion_time)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)");
      insert.bind(1, w.tag).bind(2, w.record).bind(3, w.objectType).bind(4, std::string(timeTypeName(w.timeType)));
      insert.bind(5, when).step();
    }

    void writePayload(sqlite3* db, const std::string& path, const PayloadWrite& w, const std::string& hash,
                      const std::string& when) {
      // Equal bytes are stored once: a later write with the same hash and object type adds no row,
      // and the streamer text and time of the first write stay.
      Statement find(db, path, "SELECT object_type FROM payloads WHERE hash = ?1");
      find.bind(1, hash);
      if (find.step()) {
        // The hash covers the data only, so equal bytes of two object types would share a key; the
        // second type is refused.
        if (find.text(0) != w.objectType)
          throw fileError(edm::errors::FileWriteError, path)
              << "payload " << hash << " is already stored as " << find.text(0) << ", not " << w.objectType;
        return;
      }
      Statement insert(db, path,
                       "INSERT INTO payloads (hash, object_type, streamer, size, data, insertion_time)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      insert.bind(1, hash).bind(2, w.objectType).bind(3, w.streamer);
      insert.bind(4, static_cast<std::int64_t>(w.data.size())).bindBlob(5, w.data).bind(6, when).step();
    }

  }  // namespace

  // Returns the hashes in the order of the entries. An error in one entry undoes the whole batch,
  // and an empty batch commits nothing and returns an empty list.
  std::vector<std::string> ConditionsDatabase::write(const std::vector<PayloadWrite>& entries) {
    // Sizes are checked for the whole batch before the transaction starts, so an oversized payload
    // never takes the write lock.
    for (const auto& w : entries)
      if (w.data.size() > kMaxPayloadBytes)
        throw fileError(edm::errors::FileWriteError, path_)
            << "payload of " << w.data.size() << " bytes for tag '" << w.tag << "' exceeds the bound of "
            << kMaxPayloadBytes << " bytes";
    // IMMEDIATE takes the write lock at once, so no other connection can add a tag or payload
    // between the look-ups and the inserts below.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw fileError(edm::errors::FileWriteError, path_) << errorText();
    std::vector<std::string> hashes;
    try {
      // One time for the batch, so that the rows it adds carry the same insertion time.
      const std::string when = now();
      for (const auto& w : entries) {
        const std::string hash = hashOf(w.data);
        // Tag and payload come before the iovs row that refers to them. A tag repeated within the
        // batch finds the row its first entry made.
        writeTag(db_, path_, w, when);
        writePayload(db_, path_, w, hash, when);
        Statement iov(db_, path_,
                      "INSERT INTO iovs (tag, since, payload_hash, insertion_time) VALUES (?1, ?2, ?3, ?4)");
        iov.bind(1, w.tag).bind(2, static_cast<std::int64_t>(w.since)).bind(3, hash).bind(4, when).step();
        hashes.push_back(hash);
      }
      if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw fileError(edm::errors::FileWriteError, path_) << errorText();
    } catch (...) {
      // The result is ignored, so the caller gets the error that stopped the batch and not one
      // from the rollback.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return hashes;
  }

  // 64-bit FNV-1a over the bytes, xor first and then multiply, with the product wrapping modulo
  // 2^64. Stored payloads are found and verified by this value, so any change to it makes existing
  // files unreadable.
  std::string ConditionsDatabase::hashOf(const std::string& data) {
    std::uint64_t h = 14695981039346656037ull;
    // unsigned char matters: a signed byte of 0x80 or more would be sign-extended and flip the
    // upper bits of h.
    for (unsigned char c : data) {
      h ^= c;
      h *= 1099511628211ull;
    }
    // 16 hex digits, padded with zeros to a fixed width, and the terminator.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
  }

}  // namespace cond
