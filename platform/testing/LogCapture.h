#ifndef PLATFORM_TESTING_LOGCAPTURE_H
#define PLATFORM_TESTING_LOGCAPTURE_H

// Captures the message logger's output for the lifetime of the scope.
//
//   edm::test::LogCapture capture(edm::Severity::Warning);
//   runSomething();
//   EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 0u);
//
// While alive, every message of at least the threshold is recorded here instead of being
// printed. Thread-safe; one capture at a time (a second one throws LogicError).

#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/framework/MessageLogger.h"

namespace edm::test {

  class LogCapture : public messagelogger::LogSink {
  public:
    explicit LogCapture(Severity threshold = Severity::Debug);
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogMessage> messages() const;
    std::size_t count(Severity s, std::string_view category) const;
    void clear();

    void record(LogMessage&& m) override;

  private:
    mutable std::mutex mutex_;
    std::vector<LogMessage> messages_;
  };

}  // namespace edm::test

#endif
