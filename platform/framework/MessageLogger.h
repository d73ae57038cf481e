#ifndef PLATFORM_FRAMEWORK_MESSAGELOGGER_H
#define PLATFORM_FRAMEWORK_MESSAGELOGGER_H

// Message logger: streams by severity and category.
//
//   edm::LogWarning("VexelTriggerGeometry") << "wafer " << w << " has no module";
//
// A message is formatted only when its severity is enabled for its category: the stream
// operators of a disabled message do nothing. Thresholds come from the job's "MessageLogger"
// service block (see MessageLoggerConfig). Tests capture messages with edm::test::LogCapture.

#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace edm {

  enum class Severity { Debug = 0, Info = 1, Warning = 2, Error = 3 };
  const char* severityName(Severity s);
  Severity severityFromName(std::string_view name);  // "DEBUG", "INFO", "WARNING", "ERROR"

  struct LogMessage {
    Severity severity;
    std::string category;
    std::string text;
    std::string module;  // label of the module that logged it, empty outside modules
  };

  namespace messagelogger {
    // Whether a message of this severity and category is to be formatted at all.
    bool enabled(Severity s, std::string_view category);
    void dispatch(LogMessage&& message, bool verbatim);
    // Thresholds: the default threshold, and per-category overrides.
    void setThreshold(Severity s);
    void setCategoryThreshold(const std::string& category, Severity s);
    void resetThresholds();  // back to the defaults: INFO, no overrides
  }  // namespace messagelogger

  class MessageSender {
  public:
    MessageSender(Severity s, std::string_view category, bool verbatim = false);
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;
    ~MessageSender();

    template <typename T>
    MessageSender& operator<<(const T& value) {
      if (stream_)
        *stream_ << value;
      return *this;
    }
    MessageSender& operator<<(std::ostream& (*manip)(std::ostream&)) {
      if (stream_)
        *stream_ << manip;
      return *this;
    }
    bool isEnabled() const { return stream_.has_value(); }

  private:
    Severity severity_;
    bool verbatim_;
    std::string category_;
    std::optional<std::ostringstream> stream_;
  };

  struct LogError : MessageSender {
    explicit LogError(std::string_view c) : MessageSender(Severity::Error, c) {}
  };
  struct LogWarning : MessageSender {
    explicit LogWarning(std::string_view c) : MessageSender(Severity::Warning, c) {}
  };
  struct LogInfo : MessageSender {
    explicit LogInfo(std::string_view c) : MessageSender(Severity::Info, c) {}
  };
  // Information without the message header.
  struct LogVerbatim : MessageSender {
    explicit LogVerbatim(std::string_view c) : MessageSender(Severity::Info, c, true) {}
  };
  struct LogPrint : MessageSender {
    explicit LogPrint(std::string_view c) : MessageSender(Severity::Info, c) {}
  };
  struct LogDebug_ : MessageSender {
    explicit LogDebug_(std::string_view c) : MessageSender(Severity::Debug, c) {}
  };

  namespace test {
    // While alive, every message (of an enabled severity) is recorded here instead of being printed.
    // Thread-safe; one capture at a time.
    class LogCapture {
    public:
      explicit LogCapture(Severity threshold = Severity::Debug);
      ~LogCapture();
      LogCapture(const LogCapture&) = delete;
      LogCapture& operator=(const LogCapture&) = delete;

      std::vector<LogMessage> messages() const;
      std::size_t count(Severity s, std::string_view category) const;
      void clear();

      void record(LogMessage&& m);

    private:
      mutable std::mutex mutex_;
      std::vector<LogMessage> messages_;
    };
  }  // namespace test

}  // namespace edm

#define LogDebug(category) ::edm::LogDebug_(category)

#endif
