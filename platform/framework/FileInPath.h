#ifndef PLATFORM_FRAMEWORK_FILEINPATH_H
#define PLATFORM_FRAMEWORK_FILEINPATH_H

// A data file named by a relative path, resolved when it is constructed: first against the
// folder of the job file that named it, then against the project's data roots (the source tree).
// A file that exists nowhere throws edm::Exception of category FileInPathError.

#include <string>
#include <vector>

namespace edm {

  class FileInPath {
  public:
    FileInPath() = default;
    // `baseDir`: folder tried first (the job file's folder), may be empty.
    explicit FileInPath(const std::string& path, const std::string& baseDir = "");

    const std::string& relativePath() const { return relative_; }
    const std::string& fullPath() const { return full_; }
    bool operator==(const FileInPath& o) const { return full_ == o.full_; }

    // The data roots tried after the job file's folder. Defaults to the source tree.
    static void setDataRoots(std::vector<std::string> roots);
    static std::vector<std::string> dataRoots();

  private:
    std::string relative_;
    std::string full_;
  };

}  // namespace edm

#endif
