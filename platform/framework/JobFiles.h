#ifndef PLATFORM_FRAMEWORK_JOBFILES_H
#define PLATFORM_FRAMEWORK_JOBFILES_H

// The files a job reads and the temporary files it writes, so that outputs never destroy inputs
// and an interrupted job leaves no half-written file behind.
//
//   edm::jobfiles::noteInput(path);                    // job files, includes, data files
//   if (auto in = edm::jobfiles::inputMatching(out); !in.empty()) refuse(out, in);
//   edm::jobfiles::registerTemporary(tmp);             // removed if SIGINT or SIGTERM arrives
//   ...; rename(tmp, out); edm::jobfiles::unregisterTemporary(tmp);
//   edm::jobfiles::installInterruptHandlers();         // once, by the job runner's main
//
// On SIGINT or SIGTERM the handler removes every registered temporary file, then ends the
// process by the same signal. At most kMaxTemporaries files are registered at a time.

#include <string>

namespace edm::jobfiles {

  inline constexpr unsigned kMaxTemporaries = 64;

  void noteInput(const std::string& path);
  // The noted input that is the same file as `output` (by device and inode), or "".
  std::string inputMatching(const std::string& output);

  void registerTemporary(const std::string& path);
  void unregisterTemporary(const std::string& path);
  void installInterruptHandlers();

}  // namespace edm::jobfiles

#endif
