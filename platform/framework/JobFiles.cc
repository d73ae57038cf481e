/*
 * Keeps two process-wide records: a mutex-guarded list of normalized input paths, and a fixed
 * array of atomic slots holding temporary file names. Callers note inputs and later compare an
 * output with them, while the slots are filled and cleared as outputs open and close. The signal
 * handler walks only the slots, because taking a mutex or allocating memory is not allowed there.
 */
#include "platform/framework/JobFiles.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/framework/Exception.h"

namespace edm::jobfiles {

  namespace {
    std::mutex& inputsMutex() {
      static std::mutex m;
      return m;
    }
    std::vector<std::string>& inputs() {
      static std::vector<std::string> v;
      return v;
    }

    // Slots read by the signal handler: only atomics and unlink there.
    std::atomic<char*> temporaries[kMaxTemporaries];

    extern "C" void removeTemporariesAndDie(int sig) {
      for (auto& slot : temporaries)
        if (char* path = slot.load())
          ::unlink(path);
      // Restoring the default action before raising makes the process end by the signal itself, so
      // its parent sees that cause and not a normal exit.
      std::signal(sig, SIG_DFL);
      std::raise(sig);
    }
  }  // namespace

  void noteInput(const std::string& path) {
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec).lexically_normal().string();
    std::lock_guard<std::mutex> lock(inputsMutex());
    for (const auto& p : inputs())
      if (p == full)
        return;
    inputs().push_back(full);
  }

  std::string inputMatching(const std::string& output) {
    std::error_code ec;
    // An output that does not exist yet cannot be one of the inputs.
    if (!std::filesystem::exists(output, ec))
      return {};
    std::lock_guard<std::mutex> lock(inputsMutex());
    for (const auto& p : inputs())
      if (std::filesystem::equivalent(p, output, ec) && !ec)
        return p;
    return {};
  }

  void registerTemporary(const std::string& path) {
    // The slot needs its own C string, since the handler may read it long after the caller's
    // string is gone.
    char* copy = ::strdup(path.c_str());
    for (auto& slot : temporaries) {
      char* expected = nullptr;
      if (slot.compare_exchange_strong(expected, copy))
        return;
    }
    std::free(copy);
    throw vyr::Exception("FileOpenError")
        << "cannot track temporary file '" << path << "': more than " << kMaxTemporaries << " output files open";
  }

  void unregisterTemporary(const std::string& path) {
    for (auto& slot : temporaries) {
      char* p = slot.load();
      // The exchange empties the slot before the string is freed.
      if (p && path == p && slot.compare_exchange_strong(p, nullptr)) {
        std::free(p);
        return;
      }
    }
  }

  void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }

}  // namespace edm::jobfiles
