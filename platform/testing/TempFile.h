#ifndef PLATFORM_TESTING_TEMPFILE_H
#define PLATFORM_TESTING_TEMPFILE_H

// A file with the given content in the test's temporary folder (never the working folder), named
// uniquely per process and object, and removed when the object goes.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

namespace edm::test {

  class TempFile {
  public:
    // `suffix` ends the file's name (e.g. ".txt").
    TempFile(const std::string& content, const std::string& suffix) {
      static std::atomic<int> counter{0};
      path_ = (std::filesystem::path(testing::TempDir()) /
               ("vexel_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + suffix))
                  .string();
      std::ofstream(path_, std::ios::binary) << content;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
  };

}  // namespace edm::test

#endif
