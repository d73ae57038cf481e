#ifndef PLATFORM_SIMULATION_SIMACTIVITYREGISTRY_H
#define PLATFORM_SIMULATION_SIMACTIVITYREGISTRY_H

// The signals of a simulation thread and their observers. Each signal calls its observers in the
// order in which they were connected. The registry also keeps the order of all connections
// across signals (connections()), which tells in what order a maker wired an object.
//
//   registry.connect(static_cast<Observer<const BeginOfEvent*>*>(sd));
//   registry.beginOfEventSignal_(&beginOfEvent);
//
// The argument types wrap what the signal is about; `(*arg)()` gives the run, event or track.

#include <string>
#include <type_traits>
#include <vector>

#include "platform/simulation/G4Event.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/Observer.h"

template <typename T>
class SimActivityWrapper {
public:
  explicit SimActivityWrapper(const T* t) : t_(t) {}
  const T* operator()() const { return t_; }

private:
  const T* t_;
};

struct BeginOfRun : SimActivityWrapper<G4Run> {
  using SimActivityWrapper::SimActivityWrapper;
};
struct EndOfRun : SimActivityWrapper<G4Run> {
  using SimActivityWrapper::SimActivityWrapper;
};
struct BeginOfEvent : SimActivityWrapper<G4Event> {
  using SimActivityWrapper::SimActivityWrapper;
};
struct EndOfEvent : SimActivityWrapper<G4Event> {
  using SimActivityWrapper::SimActivityWrapper;
};
struct BeginOfTrack : SimActivityWrapper<G4Track> {
  using SimActivityWrapper::SimActivityWrapper;
};
struct EndOfTrack : SimActivityWrapper<G4Track> {
  using SimActivityWrapper::SimActivityWrapper;
};

template <typename T>
class SimSignal {
public:
  void connect(Observer<T>* o) { observers_.push_back(o); }
  void operator()(T arg) const {
    for (Observer<T>* o : observers_)
      o->update(arg);
  }
  const std::vector<Observer<T>*>& observers() const { return observers_; }
  bool empty() const { return observers_.empty(); }

private:
  std::vector<Observer<T>*> observers_;
};

class SimActivityRegistry {
public:
  SimSignal<const BeginOfRun*> beginOfRunSignal_;
  SimSignal<const BeginOfEvent*> beginOfEventSignal_;
  SimSignal<const BeginOfTrack*> beginOfTrackSignal_;
  SimSignal<const G4Step*> g4StepSignal_;
  SimSignal<const EndOfTrack*> endOfTrackSignal_;
  SimSignal<const EndOfEvent*> endOfEventSignal_;
  SimSignal<const EndOfRun*> endOfRunSignal_;

  void connect(Observer<const BeginOfRun*>* o) { add(beginOfRunSignal_, o, "BeginOfRun"); }
  void connect(Observer<const BeginOfEvent*>* o) { add(beginOfEventSignal_, o, "BeginOfEvent"); }
  void connect(Observer<const BeginOfTrack*>* o) { add(beginOfTrackSignal_, o, "BeginOfTrack"); }
  void connect(Observer<const G4Step*>* o) { add(g4StepSignal_, o, "Step"); }
  void connect(Observer<const EndOfTrack*>* o) { add(endOfTrackSignal_, o, "EndOfTrack"); }
  void connect(Observer<const EndOfEvent*>* o) { add(endOfEventSignal_, o, "EndOfEvent"); }
  void connect(Observer<const EndOfRun*>* o) { add(endOfRunSignal_, o, "EndOfRun"); }

  // Connects every observer interface that T has, in signal order (run, event, track, step,
  // end of track, end of event, end of run).
  template <typename T>
  void connectAll(T* obj);

  // The signal names of all connections so far, in connection order.
  const std::vector<std::string>& connections() const { return connections_; }

private:
  template <typename S, typename O>
  void add(S& signal, O* o, const char* name) {
    signal.connect(o);
    connections_.emplace_back(name);
  }
  std::vector<std::string> connections_;
};

template <typename T>
void SimActivityRegistry::connectAll(T* obj) {
  if constexpr (std::is_base_of_v<Observer<const BeginOfRun*>, T>)
    connect(static_cast<Observer<const BeginOfRun*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const BeginOfEvent*>, T>)
    connect(static_cast<Observer<const BeginOfEvent*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const BeginOfTrack*>, T>)
    connect(static_cast<Observer<const BeginOfTrack*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const G4Step*>, T>)
    connect(static_cast<Observer<const G4Step*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const EndOfTrack*>, T>)
    connect(static_cast<Observer<const EndOfTrack*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const EndOfEvent*>, T>)
    connect(static_cast<Observer<const EndOfEvent*>*>(obj));
  if constexpr (std::is_base_of_v<Observer<const EndOfRun*>, T>)
    connect(static_cast<Observer<const EndOfRun*>*>(obj));
}

#endif
