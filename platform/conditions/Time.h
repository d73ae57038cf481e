#ifndef PLATFORM_CONDITIONS_TIME_H
#define PLATFORM_CONDITIONS_TIME_H

// The start of a payload's interval of validity: a run number ("runnumber" tags) or a time in
// seconds since 1970 shifted by 32 bits with the microseconds below ("timestamp" tags).

#include <cstdint>
#include <string>

namespace cond {

  using Time_t = std::uint64_t;

  enum class TimeType { RunNumber, Timestamp };

  // "runnumber" or "timestamp".
  const char* timeTypeName(TimeType t);
  // Throws a configuration error naming `where` for any other text.
  TimeType timeTypeFromName(const std::string& name, const std::string& where);

}  // namespace cond

#endif
