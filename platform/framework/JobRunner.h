#ifndef PLATFORM_FRAMEWORK_JOBRUNNER_H
#define PLATFORM_FRAMEWORK_JOBRUNNER_H

// The job runner behind `ptomaine JOB.json [--events N] [--streams N]`.
//
// It builds the services, the event-setup producers and the modules of the path (one instance
// of each stream module per stream), then runs the events of the source (an empty source that
// numbers events, or an input source made by name, see InputSource.h): runs and
// luminosity blocks in order, the events of each run spread over the streams on oneTBB without a
// stop at the luminosity blocks (each stream instance and each module that sees blocks still gets
// them in order). It reports progress on long jobs and a closing summary. An error ends the job
// with a ModuleFailure naming the module; `ptomaine` turns that into a message and a non-zero exit
// code.
//
// Job file (JSON, comments allowed):
//   { "process": "DEMO", "maxEvents": 100, "streams": 4,
//     "source": { "@type": "EmptySource", "firstRun": 1, "numberEventsInRun": 0,
//                 "numberEventsInLuminosityBlock": 0, "firstLuminosityBlock": 1, "firstEvent": 1 },
//     (or "source": { "@type": "EventFileSource", "fileNames": [...] }; "maxEvents": -1 then reads
//      every event of the source)
//     "services": { "RandomNumberGeneratorService": { "seed": 1 },
//                   "MessageLogger": { "threshold": "WARNING", "categories": { "VexFE": "INFO" } } },
//     "eventSetup": { "geometry": { "@type": "VexelGeometryESProducer", ... } },
//     "modules": { "digis": { "@type": "SyntheticDigiProducer", ... }, ... },
//     "path": [ "digis", ... ] }

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"

namespace edm {

  struct JobOptions {
    bool loadPlugins = true;
    std::vector<std::string> pluginDirs;  // empty: the build's plug-in folder
    long long maxEvents = -1;             // >= 0 overrides the job file
    int streams = 0;                      // > 0 overrides the job file
    bool showProgress = true;
    bool printSummary = true;
    std::ostream* out = nullptr;  // summary; null: standard output
  };

  struct ModuleSummary {
    std::string label, type;
    unsigned long long calls = 0;
    double seconds = 0;
  };

  struct JobSummary {
    unsigned long long events = 0;
    unsigned long long passed = 0;  // events that passed every filter
    unsigned streams = 0;
    double wallSeconds = 0;
    std::vector<ModuleSummary> modules;
  };

  class Worker;
  class ServiceBase;
  class InputSource;

  class JobRunner {
  public:
    explicit JobRunner(const ParameterSet& job, JobOptions options = JobOptions());
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs the whole job. Throws ModuleFailure (or a configuration error) on failure.
    JobSummary run();

    // Called after the path, for every event, on the event's thread (tests inspect products).
    void setEventObserver(std::function<void(const EventPrincipal&)> f) { observer_ = std::move(f); }

    EventSetupImpl& eventSetup() { return *eventSetup_; }
    const ProductRegistry& productRegistry() const { return registry_; }
    unsigned streams() const { return streams_; }

    // At most this many streams per core: more only add memory and scheduling work.
    static constexpr unsigned kMaxStreamsPerCore = 4;
    static unsigned maxStreams();

  private:
    void configureMessageLogger(const ParameterSet& ps);
    void makeServices(const ParameterSet& job);
    void makeEventSetup(const ParameterSet& job);
    void makeModules(const ParameterSet& job);
    // The events of one run: the streams take them in order without stopping at the luminosity
    // blocks; each stream instance moves to the next block when it meets its first event.
    struct RunEvents;
    void runEvents(const RunEvents& r, JobSummary& summary);
    void runEmptySource(JobSummary& summary, const EventSetup& es);
    void runInputSource(JobSummary& summary, const EventSetup& es);
    void runOneRun(RunEvents& events, JobSummary& summary, const EventSetup& es);
    void advanceStream(unsigned s, long& current, std::size_t k, const RunEvents& r, const EventSetup& es);
    void printSummary(const JobSummary& s) const;

    JobOptions options_;
    std::string process_;
    long long maxEvents_ = 0;
    unsigned streams_ = 1;
    ParameterSet source_;
    std::unique_ptr<InputSource> input_;  // null: the empty source
    // Services stay registered exactly as long as the runner (also when its constructor throws).
    struct RegisteredServices {
      std::vector<std::shared_ptr<ServiceBase>> list;
      ~RegisteredServices();
    };
    RegisteredServices services_;
    std::unique_ptr<EventSetupImpl> eventSetup_;
    std::vector<std::unique_ptr<Worker>> workers_;
    ProductRegistry registry_;
    std::vector<std::unique_ptr<EventPrincipal>> principals_;
    std::function<void(const EventPrincipal&)> observer_;
    bool ran_ = false;
  };

  // The `ptomaine` program as a function; returns the process exit code.
  int ptomaine(int argc, char** argv, char** envp);

}  // namespace edm

using edm::ptomaine;

#endif
