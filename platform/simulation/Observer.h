#ifndef PLATFORM_SIMULATION_OBSERVER_H
#define PLATFORM_SIMULATION_OBSERVER_H

// An observer of one kind of simulation signal (run, event, track or step): the registry calls
// update with the signal's argument.

template <typename T>
class Observer {
public:
  virtual ~Observer() = default;
  virtual void update(T) = 0;
};

#endif
