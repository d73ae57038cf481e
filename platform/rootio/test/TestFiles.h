/*
 * Builds the folder path from the process id and the running test's suite and name, so tests in
 * parallel processes do not meet. Use one object per test: a second one would get the same path
 * and empty it.
 */
#ifndef PLATFORM_ROOTIO_TEST_TESTFILES_H
#define PLATFORM_ROOTIO_TEST_TESTFILES_H

// A scratch folder per test, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace rootio::test {

  class ScratchDir {
  public:
    ScratchDir() {
      // This is null outside a running test, so the object must be created inside a test body.
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = std::string(info->test_suite_name()) + "-" + info->name();
      // Parameterised tests have slashes in their names, which would otherwise create nested
      // folders.
      for (auto& c : name)
        if (c == '/')
          c = '_';
      path_ = std::filesystem::temp_directory_path() / ("rootio-" + std::to_string(::getpid()) + "-" + name);
      // Clears what a crashed run with the same process id may have left.
      std::filesystem::remove_all(path_);
      std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
  };

}  // namespace rootio::test

#endif
