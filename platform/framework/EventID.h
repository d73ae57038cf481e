/*
 * Plain value types that name where data belongs: one groups the run, luminosity block and event
 * numbers, the other wraps a stream number. Both compare by value, and the grouped one prints as a
 * single line for messages.
 */
#ifndef PLATFORM_FRAMEWORK_EVENTID_H
#define PLATFORM_FRAMEWORK_EVENTID_H

// Identifiers of events, luminosity blocks, runs and streams.

#include <cstdint>
#include <ostream>

namespace edm {

  using RunNumber_t = unsigned int;
  using LuminosityBlockNumber_t = unsigned int;
  using EventNumber_t = unsigned long long;

  class EventID {
  public:
    EventID() = default;
    EventID(RunNumber_t run, LuminosityBlockNumber_t lumi, EventNumber_t event)
        : run_(run), lumi_(lumi), event_(event) {}
    RunNumber_t run() const { return run_; }
    LuminosityBlockNumber_t luminosityBlock() const { return lumi_; }
    EventNumber_t event() const { return event_; }
    bool operator==(const EventID&) const = default;

  private:
    // A default-constructed id is 0, 0, 0 and equals another default one; nothing here marks it as
    // unset.
    RunNumber_t run_ = 0;
    LuminosityBlockNumber_t lumi_ = 0;
    EventNumber_t event_ = 0;
  };

  inline std::ostream& operator<<(std::ostream& os, const EventID& id) {
    return os << "run " << id.run() << " lumi " << id.luminosityBlock() << " event " << id.event();
  }

  class StreamID {
  public:
    explicit StreamID(unsigned int value) : value_(value) {}
    unsigned int value() const { return value_; }
    // Implicit on the way out, so a StreamID can index an array directly; the way in needs an
    // explicit constructor call.
    operator unsigned int() const { return value_; }
    bool operator==(const StreamID&) const = default;

  private:
    unsigned int value_;
  };

}  // namespace edm

#endif
