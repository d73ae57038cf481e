/*
 * Keeps log messages in a vector behind one mutex, from when the constructor installs the object
 * as the logger's sink until the destructor removes it.
 */
#include "platform/testing/LogCapture.h"

namespace edm::test {

  LogCapture::LogCapture(Severity threshold) { messagelogger::installSink(this, threshold); }

  LogCapture::~LogCapture() { messagelogger::removeSink(this); }

  std::vector<LogMessage> LogCapture::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so the caller can walk the result while other threads still log.
    return messages_;
  }

  std::size_t LogCapture::count(Severity s, std::string_view category) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& m : messages_)
      n += (m.severity == s && m.category == category);
    return n;
  }

  void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

  void LogCapture::record(LogMessage&& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(m));
  }

}  // namespace edm::test
