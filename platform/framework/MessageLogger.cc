/*
 * Decides whether a log message is worth formatting and writes finished messages to standard error
 * or to an installed sink. A MessageSender asks enabled() when it is built, gathers text in its
 * stream and passes the result to dispatch() from its destructor. Thresholds, category overrides
 * and the sink share one process-wide state, whose atomics let enabled() answer without the mutex
 * as long as no override is set.
 */
#include "platform/framework/MessageLogger.h"

#include <atomic>
#include <iostream>
#include <unordered_map>

#include "platform/framework/Exception.h"
#include "platform/framework/ModuleContext.h"

namespace edm {

  const char* severityName(Severity s) {
    switch (s) {
      case Severity::Debug:
        return "DEBUG";
      case Severity::Info:
        return "INFO";
      case Severity::Warning:
        return "WARNING";
      case Severity::Error:
        return "ERROR";
    }
    return "?";
  }

  Severity severityFromName(std::string_view name) {
    if (name == "DEBUG")
      return Severity::Debug;
    if (name == "INFO")
      return Severity::Info;
    if (name == "WARNING")
      return Severity::Warning;
    if (name == "ERROR")
      return Severity::Error;
    // The match is exact and case-sensitive, so "warning" ends up here too.
    throw Exception(errors::Configuration)
        << "unknown message severity '" << name << "' (expected DEBUG, INFO, WARNING or ERROR)";
  }

  namespace {
    struct LoggerState {
      std::mutex mutex;
      std::atomic<int> threshold{static_cast<int>(Severity::Info)};
      std::atomic<bool> hasOverrides{false};
      std::unordered_map<std::string, Severity> overrides;  // guarded by mutex
      messagelogger::LogSink* capture = nullptr;            // guarded by mutex
      // One above Error, so no severity reaches it while no sink is installed: for Error the test
      // is 3 >= 4.
      std::atomic<int> captureThreshold{static_cast<int>(Severity::Error) + 1};
    };
    LoggerState& state() {
      // Built on first use with thread-safe initialisation, so logging from another file's static
      // initialisers finds it ready.
      static LoggerState s;
      return s;
    }
  }  // namespace

  namespace messagelogger {
    bool enabled(Severity s, std::string_view category) {
      auto& st = state();
      int sv = static_cast<int>(s);
      // Tested before the thresholds so that a sink also gets messages they would silence: a sink
      // at Debug gives 0 >= 0 although the default is Info.
      if (sv >= st.captureThreshold.load(std::memory_order_relaxed))
        return true;
      if (st.hasOverrides.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(st.mutex);
        auto it = st.overrides.find(std::string(category));
        // An override replaces the default in both directions: with the default at Warning and the
        // category at Info, an Info message gives 1 >= 1 and passes.
        if (it != st.overrides.end())
          return sv >= static_cast<int>(it->second);
      }
      return sv >= st.threshold.load(std::memory_order_relaxed);
    }

    void dispatch(LogMessage&& m, bool verbatim) {
      auto& st = state();
      // Held through the write so that messages from different threads do not mix. The mutex is
      // not recursive, so a sink's record() must not log.
      std::lock_guard<std::mutex> lock(st.mutex);
      if (st.capture) {
        st.capture->record(std::move(m));
        return;
      }
      if (verbatim) {
        std::cerr << m.text << '\n';
      } else {
        std::cerr << '[' << severityName(m.severity) << "] " << m.category;
        if (!m.module.empty())
          std::cerr << " (" << m.module << ')';
        std::cerr << ": " << m.text << '\n';
      }
    }

    void setThreshold(Severity s) { state().threshold = static_cast<int>(s); }
    void setCategoryThreshold(const std::string& category, Severity s) {
      auto& st = state();
      std::lock_guard<std::mutex> lock(st.mutex);
      st.overrides[category] = s;
      st.hasOverrides = true;
    }
    void resetThresholds() {
      auto& st = state();
      std::lock_guard<std::mutex> lock(st.mutex);
      st.threshold = static_cast<int>(Severity::Info);
      st.overrides.clear();
      st.hasOverrides = false;
    }
  }  // namespace messagelogger

  MessageSender::MessageSender(Severity s, std::string_view category, bool verbatim)
      : severity_(s), verbatim_(verbatim) {
    if (messagelogger::enabled(s, category)) {
      category_ = category;
      stream_.emplace();
    }
  }

  MessageSender::~MessageSender() {
    if (!stream_)
      return;
    LogMessage m{severity_, std::move(category_), stream_->str(), {}};
    // This is the context of the thread that destroys the sender; the label is copied because the
    // context only points to it.
    if (const auto* ctx = currentModuleContext())
      m.module = ctx->label ? *ctx->label : std::string();
    messagelogger::dispatch(std::move(m), verbatim_);
  }

  namespace messagelogger {
    void installSink(LogSink* sink, Severity threshold) {
      auto& st = state();
      std::lock_guard<std::mutex> lock(st.mutex);
      if (st.capture)
        throw Exception(errors::LogicError) << "only one log sink (LogCapture) may be active at a time";
      st.capture = sink;
      st.captureThreshold = static_cast<int>(threshold);
    }
    void removeSink(const LogSink* sink) {
      auto& st = state();
      std::lock_guard<std::mutex> lock(st.mutex);
      // Removing a sink that is not the installed one changes nothing, so it cannot unhook
      // another.
      if (st.capture != sink)
        return;
      st.capture = nullptr;
      st.captureThreshold = static_cast<int>(Severity::Error) + 1;
    }
  }  // namespace messagelogger

}  // namespace edm
