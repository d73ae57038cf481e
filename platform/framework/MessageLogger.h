#ifndef PLATFORM_FRAMEWORK_MESSAGELOGGER_H
#define PLATFORM_FRAMEWORK_MESSAGELOGGER_H

// Message logger: streams by severity and category.
//
//   edm::LogWarning("VexelTriggerGeometry") << "wafer " << w << " has no module";
//
// A message is formatted only when its severity is enabled for its category: the stream
// operators of a disabled message do nothing. Thresholds come from the job's "MessageLogger"
// service block (see MessageLoggerConfig). Tests capture messages with edm::test::LogCapture
// (platform/testing/LogCapture.h).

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
  }                          // namespace messagelogger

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

  namespace messagelogger {
    // Receives every message of at least `threshold` instead of the standard error stream while it
    // is installed (one sink at a time); the test layer's log capture is one.
    class LogSink {
    public:
      virtual ~LogSink() = default;
      virtual void record(LogMessage&& m) = 0;
    };
    // Throws LogicError when another sink is installed.
    void installSink(LogSink* sink, Severity threshold);
    void removeSink(const LogSink* sink);
  }  // namespace messagelogger

}  // namespace edm

#define LogDebug(category) ::edm::LogDebug_(category)

#endif
