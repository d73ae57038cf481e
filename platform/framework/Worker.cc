/*
 * Implements what workers of all kinds share: forwarding transitions to the virtual hooks,
 * counting and timing events per stream, and turning a module's exception into a ModuleFailure. It
 * also defines the factories for module makers and parameter descriptions. The counters must be
 * sized by allocateStreams() before the first event.
 */
#include "platform/framework/detail/Worker.h"

#include <sstream>

EDM_DEFINE_PLUGIN_FACTORY(edm::ModuleFactory, "ModuleFactory");
EDM_DEFINE_PLUGIN_FACTORY(edm::ParameterDescriptionFactory, "ParameterDescriptionFactory");

namespace edm {

  std::string ModuleFailure::describe() const {
    std::ostringstream os;
    os << "module '" << label_ << "' of type " << type_ << " failed in " << transitionName(transition_);
    // Other transitions carry an id that is empty or has a zero event number, so it is printed
    // only for events.
    if (transition_ == Transition::Event)
      os << " (" << event_ << ")";
    os << ": " << category() << ": " << message();
    return os.str();
  }

  // Must be called from inside a catch block: the bare throw raises the current exception again to
  // sort it by type, and without one it would end the process.
  void rethrowAsModuleFailure(const std::string& label, const std::string& type, Transition t, const EventID& id) {
    try {
      throw;
    } catch (const vyr::Exception& e) {
      // The failure is a new object, so the context lines have to be copied over or they would be
      // lost.
      ModuleFailure failure(e.category(), e.message(), label, type, t, id);
      for (const auto& line : e.context())
        failure.addContext(line);
      throw failure;
    } catch (const std::exception& e) {
      throw ModuleFailure("StdException", e.what(), label, type, t, id);
    } catch (...) {
      throw ModuleFailure("Unknown", "an exception of unknown type", label, type, t, id);
    }
  }

  Worker::Worker(std::string label, std::string type, unsigned index)
      : label_(std::move(label)), type_(std::move(type)), index_(index) {}
  Worker::~Worker() = default;

  void Worker::allocateStreams(unsigned n) { stats_.assign(n, Stats{}); }

  void Worker::beginJob() { doBeginJob(); }
  void Worker::beginRun(const Run& r, const EventSetup& es) { doBeginRun(r, es); }
  void Worker::beginLuminosityBlock(const LuminosityBlock& l, const EventSetup& es) { doBeginLumi(l, es); }
  void Worker::endLuminosityBlock(const LuminosityBlock& l, const EventSetup& es) { doEndLumi(l, es); }
  void Worker::endRun(const Run& r, const EventSetup& es) { doEndRun(r, es); }
  void Worker::endJob() { doEndJob(); }

  bool Worker::event(EventPrincipal& p, const EventSetup& es) {
    // An exception from doEvent() skips the bookkeeping, so a failed event adds neither time nor a
    // call. For a SerialWorker the time includes waiting for the module's lock.
    auto start = std::chrono::steady_clock::now();
    bool pass = doEvent(p, es);
    // Each stream updates its own element, which is why no lock is needed.
    auto& s = stats_[p.streamID().value()];
    s.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++s.calls;
    return pass;
  }

  double Worker::seconds() const {
    double t = 0;
    for (const auto& s : stats_)
      t += s.seconds;
    return t;
  }
  unsigned long long Worker::calls() const {
    unsigned long long n = 0;
    for (const auto& s : stats_)
      n += s.calls;
    return n;
  }

  WorkerMakerBase::~WorkerMakerBase() = default;
  DescriptionFillerBase::~DescriptionFillerBase() = default;
  ModuleBase::~ModuleBase() = default;

}  // namespace edm
