/*
 * Turns a parsed job description into services, event-setup producers and path workers, then
 * drives them through runs, luminosity blocks and events on several streams. The constructor does
 * the setup in a fixed order, after which run() may be called once. Either source cuts its events
 * into one RunEvents per run; runOneRun brackets that with the run transitions, and runEvents lets
 * the streams draw event indices from a shared counter. LumiGate keeps block transitions in order
 * for single-instance modules while streams overlap. The command-line part parses the arguments,
 * builds a JobRunner and maps exceptions to an exit status.
 */
#include "platform/framework/JobRunner.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/framework/ESProducer.h"
#include "platform/framework/InputSource.h"
#include "platform/framework/JobFiles.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Service.h"
#include "platform/framework/detail/Worker.h"

namespace edm {

  namespace {
    using Clock = std::chrono::steady_clock;

    // Runs f, turning any error into a Configuration-style error that names `what`.
    template <typename F>
    auto naming(const std::string& what, F&& f) -> decltype(f()) {
      try {
        return f();
      } catch (const ModuleFailure&) {
        // Passed on as it is, because runCommandLine reports a ModuleFailure through its own
        // describe(), which a plain vyr::Exception would lose.
        throw;
      } catch (const vyr::Exception& e) {
        // The category is kept and the context lines are copied over, so only the message changes.
        // Exceptions of other types are not caught here and leave without the name.
        vyr::Exception named(e.category(), what + ": " + e.message());
        for (const auto& line : e.context())
          named.addContext(line);
        throw named;
      }
    }
    // Warns about each parameter of a module that its description does not know (a misspelt
    // name would otherwise be ignored in favour of the default). Modules whose description
    // accepts anything are not checked.
    void warnUnknownParameters(const std::string& label, const std::string& type, const ParameterSet& ps) {
      // A type without a registered description gives nothing to compare with, so it is skipped
      // silently.
      auto filler = ParameterDescriptionFactory::get()->tryToCreate(type);
      if (!filler)
        return;
      ConfigurationDescriptions d;
      filler->fill(d);
      if (d.descriptions().empty())
        return;
      // One description that accepts anything is enough to end the check, since no name could then
      // be called unknown.
      for (const auto& [dlabel, desc] : d.descriptions())
        if (desc.isUnknown())
          return;
      for (const auto& name : ps.getParameterNames()) {
        bool known = false;
        for (const auto& [dlabel, desc] : d.descriptions()) {
          const auto& optional = desc.optionalNames();
          // A name counts as known if at least one of the descriptions has it, either with a
          // default value or as an optional parameter without one.
          known = known || desc.defaults().exists(name) ||
                  std::find(optional.begin(), optional.end(), name) != optional.end();
        }
        if (!known)
          LogWarning("ptomaine") << "module '" << label << "' (" << type << "): parameter '" << name
                                 << "' is not one of its parameters and is ignored";
      }
    }
  }  // namespace

  // The order of the steps matters. Plugins are loaded first because the factories used below get
  // their entries from them, the process name is set before products are registered under it, and
  // the stream count is fixed before services and workers are sized by it. Services come before
  // event-setup producers and modules, so they are already in the registry while those are
  // constructed.
  JobRunner::JobRunner(const ParameterSet& job, JobOptions options) : options_(std::move(options)) {
    if (options_.loadPlugins) {
      auto dirs = options_.pluginDirs;
      if (dirs.empty())
        dirs.push_back(edmplugin::PluginManager::defaultPluginDirectory());
      edmplugin::PluginManager::get().loadPluginDirectories(dirs);
    }
    process_ = job.getUntrackedParameter<std::string>("process", "PTOMAINE");
    registry_.setProcessName(process_);
    source_ = job.getUntrackedParameter<ParameterSet>("source", ParameterSet());
    auto sourceType = source_.getUntrackedParameter<std::string>("@type", "EmptySource");
    // A command-line value of 0 or more wins over the job file; a negative option means that none
    // was given. With an input source -1 is accepted and -2 is not, and with "EmptySource" both
    // are refused.
    maxEvents_ = options_.maxEvents >= 0 ? options_.maxEvents : job.getParameter<long long>("maxEvents");
    // An input source runs all its events for -1.
    if (maxEvents_ < 0 && !(maxEvents_ == -1 && sourceType != "EmptySource"))
      throw Exception(errors::Configuration)
          << "parameter 'maxEvents' must not be negative (-1, every event, is for a source that reads events)";
    // Here 0 means that no option was given, so the job file's value applies, or one stream if it
    // has none. The range check covers both origins, and only after it is the narrowing to
    // unsigned known to keep the value.
    long long streams = options_.streams > 0 ? options_.streams : job.getUntrackedParameter<long long>("streams", 1);
    if (streams < 1 || streams > static_cast<long long>(maxStreams()))
      throw Exception(errors::Configuration) << "parameter 'streams' must be from 1 to " << maxStreams() << " ("
                                             << kMaxStreamsPerCore << " per core), not " << streams;
    streams_ = static_cast<unsigned>(streams);
    if (sourceType != "EmptySource") {
      if (!InputSourceFactory::get()->has(sourceType))
        throw Exception(errors::Configuration)
            << "source.@type: unknown source '" << sourceType << "' (\"EmptySource\" or a registered input source)";
      // The source is only created here. Its products are registered in makeModules, ahead of
      // those of the modules.
      input_ = naming("source", [&] { return InputSourceFactory::get()->create(sourceType, source_); });
    }
    makeServices(job);
    makeEventSetup(job);
    makeModules(job);
  }

  JobRunner::~JobRunner() {
    // Workers go before the event setup, so no module outlives the conditions it was run with. The
    // services are still registered during both steps, because members are destroyed after this
    // body.
    workers_.clear();
    eventSetup_.reset();
  }

  // Lives in a member's destructor rather than in ~JobRunner, so the services also leave the
  // process-wide registry when the JobRunner constructor throws halfway, in which case ~JobRunner
  // does not run.
  JobRunner::RegisteredServices::~RegisteredServices() {
    for (const auto& s : list)
      ServiceRegistry::instance().remove(s.get());
  }

  void JobRunner::configureMessageLogger(const ParameterSet& ps) {
    // Thresholds are process-wide state, so they return to their defaults before the job's own
    // settings are applied.
    messagelogger::resetThresholds();
    if (ps.exists("threshold"))
      messagelogger::setThreshold(severityFromName(ps.getParameter<std::string>("threshold")));
    if (ps.exists("categories")) {
      auto cats = ps.getParameter<ParameterSet>("categories");
      for (const auto& c : cats.getParameterNames())
        messagelogger::setCategoryThreshold(c, severityFromName(cats.getParameter<std::string>(c)));
    }
  }

  void JobRunner::makeServices(const ParameterSet& job) {
    // Done even without a "services" block, so that settings from an earlier job in the same
    // process do not carry over.
    messagelogger::resetThresholds();
    if (!job.exists("services"))
      return;
    auto services = job.getParameter<ParameterSet>("services");
    unsigned nModules = 0;
    // Counts the labels on the path, not the entries of "modules", because just the modules on the
    // path get workers.
    if (job.exists("path"))
      nModules = job.getParameter<std::vector<std::string>>("path").size();
    for (const auto& name : services.getParameterNames()) {
      auto ps = services.getParameter<ParameterSet>(name);
      // The message logger is configured through free functions and not created by the service
      // factory, so it gets no entry in the registry or in the list.
      if (name == "MessageLogger") {
        configureMessageLogger(ps);
        continue;
      }
      // The service's name doubles as its type unless "@type" says otherwise.
      auto type = ps.getUntrackedParameter<std::string>("@type", name);
      std::shared_ptr<ServiceBase> s = naming("service '" + name + "'",
                                              [&] { return ServiceFactory::get()->create(type, ps); });
      // Sized before it is added to the registry, so a service cannot be found there before it
      // knows the number of streams and modules.
      s->preallocate(streams_, nModules);
      ServiceRegistry::instance().add(s);
      services_.list.push_back(std::move(s));
    }
  }

  void JobRunner::makeEventSetup(const ParameterSet& job) {
    eventSetup_ = std::make_unique<EventSetupImpl>();
    if (!job.exists("eventSetup"))
      return;
    auto es = job.getParameter<ParameterSet>("eventSetup");
    for (const auto& label : es.getParameterNames()) {
      auto ps = es.getParameter<ParameterSet>(label);
      auto type = ps.getParameter<std::string>("@type");
      // Creation and registration both run inside naming, so an error from either one mentions the
      // producer's label and type.
      naming("event-setup producer '" + label + "' of type " + type,
             [&] { eventSetup_->add(ESProducerFactory::get()->create(type, ps), label); });
    }
  }

  // Builds the workers in path order, then registers products, then resolves what the instances
  // consume, then creates the principals. Each stage needs the previous one complete: resolving
  // while registering, for example, would show a module just the products of those before it.
  void JobRunner::makeModules(const ParameterSet& job) {
    auto modules = job.getUntrackedParameter<ParameterSet>("modules", ParameterSet());
    auto path = job.getUntrackedParameter<std::vector<std::string>>("path", {});
    for (std::size_t i = 0; i < path.size(); ++i) {
      const auto& label = path[i];
      for (std::size_t j = 0; j < i; ++j)
        if (path[j] == label)
          throw Exception(errors::Configuration) << "path: module '" << label << "' appears twice";
      if (!modules.exists(label))
        throw Exception(errors::Configuration) << "path: no module labelled '" << label << "' in \"modules\"";
      auto ps = modules.getParameter<ParameterSet>(label);
      auto type = ps.getParameter<std::string>("@type");
      // The module receives its label as a parameter, and the set is told its place in the job,
      // such as "modules.tracks" for the label "tracks", so that the position is known where the
      // set is used.
      ps.addParameter<std::string>("@module_label", label);
      ps.setPath(modules.path().empty() ? "modules." + label : modules.path() + "." + label);
      auto maker = naming("module '" + label + "'", [&] { return ModuleFactory::get()->create(type); });
      warnUnknownParameters(label, type, ps);
      // The path position i is handed to the worker as its module index. It stays below the module
      // count given to the services' preallocate.
      workers_.push_back(maker->makeWorker(ps, label, type, static_cast<unsigned>(i), streams_));
    }
    for (const auto& name : modules.getParameterNames())
      if (std::find(path.begin(), path.end(), name) == path.end())
        LogWarning("ptomaine") << "module '" << name << "' is not on the path and will not run";

    // The source's products come first; the modules' products are registered from their first
    // instance, and every stream instance must agree.
    if (input_)
      input_->registerProducts(registry_);
    for (auto& w : workers_) {
      auto& first = w->instance(0);
      for (const auto& p : first.producedProducts())
        registry_.add({p.type, p.typeName, w->label(), p.instance, process_});
      // The first instance stands for the whole module in the registry, so the others must declare
      // the same types and instance labels in the same order. A different order is refused too,
      // because the comparison goes index by index.
      for (unsigned k = 1; k < w->instanceCount(); ++k) {
        const auto& other = w->instance(k).producedProducts();
        bool same = other.size() == first.producedProducts().size();
        for (std::size_t j = 0; same && j < other.size(); ++j)
          same = other[j].type == first.producedProducts()[j].type &&
                 other[j].instance == first.producedProducts()[j].instance;
        if (!same)
          throw Exception(errors::Configuration)
              << "module '" << w->label() << "': its stream instances declare different products";
      }
    }
    for (auto& w : workers_)
      for (unsigned k = 0; k < w->instanceCount(); ++k)
        registry_.resolve(w->instance(k));
    // One principal per stream, reused for the stream's events. They hold a pointer to the
    // registry and are created once it is complete.
    for (unsigned s = 0; s < streams_; ++s)
      principals_.push_back(std::make_unique<EventPrincipal>(&registry_, StreamID(s)));
  }

  namespace {
    // A single-instance module that sees luminosity blocks gets them in order although the streams
    // overlap blocks: an event of a later block waits at the module until every event of the
    // module's current block has passed it (or been dropped before it), then the module ends that
    // block and begins the next. Events of earlier blocks never wait for later ones, so the wait
    // always ends.
    class LumiGate {
    public:
      // The gate keeps references to the run's block and count lists, so it must not outlive them.
      // Block 0 is taken as already begun: the creator calls beginLuminosityBlock for it, and
      // current_ starts at 0.
      LumiGate(Worker& worker, const std::vector<LuminosityBlock>& blocks,
               const std::vector<unsigned long long>& counts)
          : worker_(worker), blocks_(blocks), counts_(counts), done_(blocks.size(), 0) {}

      // Before an event of block k enters the module.
      void enter(std::size_t k, const EventSetup& es, const std::atomic<bool>& stop) {
        // The lock is held through the module's end and begin calls as well, so no event can slip
        // into the module between two blocks.
        std::unique_lock<std::mutex> lock(mutex_);
        while (current_ < k) {
          // With counts {3, 1}, an event of block 1 sleeps here until done_[0] reaches 3. An event
          // of block 2 goes round the loop twice, first for block 0 and then for block 1, so no
          // block is skipped.
          cv_.wait(lock, [&] { return stop.load() || current_ >= k || done_[current_] == counts_[current_]; });
          // Tested before the counts, because after a failure the awaited events may never arrive.
          if (stop.load())
            throw Stopped();
          // Another stream made the transition while this one slept, so it must not be made again.
          if (current_ >= k)
            break;
          worker_.endLuminosityBlock(blocks_[current_], es);
          ++current_;
          worker_.beginLuminosityBlock(blocks_[current_], es);
          // Events of the block just begun may be waiting.
          cv_.notify_all();
        }
      }
      // After an event of block k has passed the module, or stopped before it.
      void passed(std::size_t k) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Rejected events must be counted too. A single missing call would leave done_ below its
          // total and later blocks waiting.
          ++done_[k];
        }
        cv_.notify_all();
      }
      // Taking the mutex for a moment closes the gap between a waiter's test of the stop flag and
      // its going to sleep; without it the notification could fall into that gap and be lost. The
      // caller sets the flag first.
      void wakeAll() {
        { std::lock_guard<std::mutex> lock(mutex_); }
        cv_.notify_all();
      }
      // After the run's events: ends the current block and passes through the rest.
      void finish(const EventSetup& es) {
        // Takes no lock, so it may be called only after the streams have finished. Blocks after
        // the current one exist here when their events were all dropped before the module; it
        // still sees them begin and end.
        worker_.endLuminosityBlock(blocks_[current_], es);
        for (++current_; current_ < blocks_.size(); ++current_) {
          worker_.beginLuminosityBlock(blocks_[current_], es);
          worker_.endLuminosityBlock(blocks_[current_], es);
        }
      }
      Worker& worker() { return worker_; }
      // Thrown by enter to unwind a waiting stream out of the path after another one failed. It is
      // not an error of its own and is not recorded as one.
      struct Stopped {};

    private:
      // The worker is borrowed; it belongs to the JobRunner.
      Worker& worker_;
      const std::vector<LuminosityBlock>& blocks_;
      const std::vector<unsigned long long>& counts_;
      std::mutex mutex_;
      std::condition_variable cv_;
      // Index of the block the module is in; it only grows. Guarded by mutex_, like done_, until
      // the streams have ended.
      std::size_t current_ = 0;
      std::vector<unsigned long long> done_;
    };
  }  // namespace

  namespace {
    // Every 5 s of a long job (1000 events or more), the events done and the rate of this run.
    void reportProgress(unsigned long long done, unsigned long long doneInRun, long long maxEvents,
                        Clock::time_point runStart) {
      // Shared by the streams and kept across runs, so the interval does not restart with each
      // run. Zero means that no time has been stored yet.
      static std::atomic<long long> lastReport{0};
      auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
      long long last = lastReport.load();
      // Several streams may find the interval over at once; the exchange lets one of them print
      // and the others move on. The very first call just stores the time, so nothing is printed
      // before about 5 s have gone by.
      if (now - last > 5000 && lastReport.compare_exchange_strong(last, now) && last != 0) {
        double t = std::chrono::duration<double>(Clock::now() - runStart).count();
        std::cerr << "ptomaine: " << done << "/" << maxEvents << " events (" << std::fixed << std::setprecision(1)
                  << (t > 0 ? double(doneInRun) / t : 0) << " events/s in this run)\n";
      } else if (last == 0) {
        lastReport.compare_exchange_strong(last, now);
      }
    }

    // Runs body(s) for every stream s, each on its own thread of an arena of that many threads.
    void runOnStreams(unsigned streams, const std::function<void(unsigned)>& body) {
      // A grain size of 1 with the simple partitioner splits the range down to single streams, so
      // that no task is given two streams to run one after the other while a thread is idle.
      oneapi::tbb::task_arena arena(static_cast<int>(streams));
      arena.execute([&] {
        oneapi::tbb::parallel_for(
            oneapi::tbb::blocked_range<unsigned>(0, streams, 1),
            [&](const oneapi::tbb::blocked_range<unsigned>& range) {
              for (unsigned s = range.begin(); s != range.end(); ++s)
                body(s);
            },
            oneapi::tbb::simple_partitioner());
      });
    }
    // Runs the event of block k through the path, module by module, until a filter rejects it;
    // every gated module after that still counts the event as passed. True when it passed all.
    bool runPath(std::vector<std::unique_ptr<Worker>>& workers, std::vector<std::unique_ptr<LumiGate>>& gates,
                 EventPrincipal& p, std::size_t k, const EventSetup& es, const std::atomic<bool>& stop) {
      bool pass = true;
      std::size_t w = 0;
      for (; w < workers.size() && pass; ++w) {
        // If the module throws, passed is not called for this event. That is acceptable because
        // the caller then stops the streams and wakes the gates instead of waiting for the counts.
        if (gates[w])
          gates[w]->enter(k, es, stop);
        pass = workers[w]->event(p, es);
        if (gates[w])
          gates[w]->passed(k);
      }
      // Starts at the module after the rejecting one, whose own gate was already told in the loop
      // above. After a full pass w equals the number of workers and nothing is left to do.
      for (; w < workers.size(); ++w)
        if (gates[w])
          gates[w]->passed(k);
      return pass;
    }
  }  // namespace

  // One run's share of events, as parallel lists with an entry per block. For blocks of 3 and 1
  // events counts is {3, 1} and starts is {0, 3, 4}, so starts.back() is the number of events in
  // the run.
  struct JobRunner::RunEvents {
    RunNumber_t run;
    unsigned long long firstEvent;
    std::vector<LuminosityBlock> blocks;
    std::vector<unsigned long long> counts;
    // Index of each block's first event within the run, and one past the last.
    std::vector<unsigned long long> starts;
    // With an input source: the index of the run's first event in the source.
    std::size_t sourceFirst = 0;
  };

  // Here current is the block the stream is in, or -1 before its first. Going from -1 to 2 begins
  // 0, ends 0, begins 1, ends 1 and begins 2, so blocks without events for this stream are seen as
  // well. It never goes back, and calling it for the block already reached does nothing.
  void JobRunner::advanceStream(unsigned s, long& current, std::size_t k, const RunEvents& r, const EventSetup& es) {
    // Stream instances end their block and begin the next ones, in path order, up to block k.
    while (current < long(k)) {
      if (current >= 0)
        for (auto& w : workers_)
          w->endStreamLuminosityBlock(s, r.blocks[std::size_t(current)], es);
      ++current;
      for (auto& w : workers_)
        w->beginStreamLuminosityBlock(s, r.blocks[std::size_t(current)], es);
    }
  }

  // Processes the events of one run and returns after the last stream is done, so runs never
  // overlap. It needs at least one block, which runOneRun checks. The summary is updated just at
  // the end, so a failed run adds nothing to it.
  void JobRunner::runEvents(const RunEvents& r, JobSummary& summary) {
    EventSetup es = eventSetup_->eventSetup();
    const unsigned long long count = r.starts.back();
    std::atomic<unsigned long long> next{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> passed{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto jobStart = Clock::now();

    // Gates of the single-instance modules that see blocks, by path position (null: none).
    std::vector<std::unique_ptr<LumiGate>> gates(workers_.size());
    for (std::size_t w = 0; w < workers_.size(); ++w)
      if (workers_[w]->seesLuminosityBlocks()) {
        // The gate assumes that its first block is open, hence the begin call right here, before
        // the streams start.
        gates[w] = std::make_unique<LumiGate>(*workers_[w], r.blocks, r.counts);
        workers_[w]->beginLuminosityBlock(r.blocks.front(), es);
      }
    // Each stream touches just its own entry, so no lock is needed.
    std::vector<long> streamBlock(streams_, -1);

    auto runEvent = [&](EventPrincipal& p, std::size_t k, unsigned long long i) {
      if (input_) {
        // The source is asked by its own index: with sourceFirst 3, the run's event 0 is the
        // source's event 3. The principal gets its id before read fills in the products.
        p.reset(input_->eventID(r.sourceFirst + i));
        input_->read(r.sourceFirst + i, p);
      } else {
        // Without a source the id is computed: with firstEvent 5 and starts {0, 3, 4}, index 3
        // becomes event 8 in the second block.
        p.reset(EventID(r.run, r.blocks[k].luminosityBlock(), r.firstEvent + i));
      }
      // Adds 1 for an event that passed the whole path and 0 for a rejected one. The observer
      // below sees both kinds, while the principal still holds the event.
      passed += runPath(workers_, gates, p, k, es, stop);
      if (observer_)
        observer_(p);
      // Clears the event's id as soon as it is done, instead of leaving it in place until the
      // stream takes its next one.
      p.reset(EventID());
    };

    // What each stream runs: take the next free index, find its block, move the stream's instances
    // into that block and process the event. Faster streams simply take more events, so which
    // stream gets which event can differ between jobs.
    auto body = [&](unsigned s) {
      EventPrincipal& p = *principals_[s];
      std::size_t k = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        // The counter hands each index out once. Streams may push it past count, which ends their
        // loops.
        unsigned long long i = next.fetch_add(1);
        if (i >= count)
          break;
        // The indices a stream gets only grow, so k moves forward and need not start again from 0.
        // With starts {0, 3, 4}, index 2 stays in block 0 and index 3 moves on to block 1.
        while (i >= r.starts[k + 1])
          ++k;
        try {
          advanceStream(s, streamBlock[s], k, r, es);
          runEvent(p, k, i);
        } catch (const LumiGate::Stopped&) {
          break;
        } catch (...) {
          // The first failure is kept and later ones are dropped. An exception must not leave the
          // body, since the other streams could still be waiting at a gate.
          std::lock_guard<std::mutex> lock(failureMutex);
          if (!failure)
            failure = std::current_exception();
          // Set before the gates are woken: a waiter that woke and still read false would go back
          // to sleep for good.
          stop = true;
          for (auto& g : gates)
            if (g)
              g->wakeAll();
          break;
        }
        // Here i + 1 is how far the indices have been handed out, so the figure is approximate
        // while other streams work on lower ones. The summary does not change during the run and
        // can be read without a lock.
        if (options_.showProgress && maxEvents_ >= 1000)
          reportProgress(summary.events + i + 1, i + 1, maxEvents_, jobStart);
      }
    };

    runOnStreams(streams_, body);
    // Rethrown on the calling thread once the streams have ended. The end-of-block calls below are
    // then left out.
    if (failure)
      std::rethrow_exception(failure);
    // Every stream instance and every gated module sees every block of the run, also those in
    // which it got no event.
    for (unsigned s = 0; s < streams_; ++s) {
      // Runs after the parallel part on this one thread, stream by stream. A stream that got no
      // event at all starts from -1 and passes through each of the blocks here.
      advanceStream(s, streamBlock[s], r.blocks.size() - 1, r, es);
      for (auto& w : workers_)
        w->endStreamLuminosityBlock(s, r.blocks.back(), es);
    }
    // The single-instance modules end their last block after the stream instances have ended
    // theirs.
    for (auto& g : gates)
      if (g)
        g->finish(es);
    summary.events += count;
    summary.passed += passed;
  }

  // Workers begin the job before the services hear of it, and the same order holds at the end. If
  // anything between throws, the modules get no endJob; the services are told through jobFailed
  // and the exception goes on to the caller.
  JobSummary JobRunner::run() {
    if (ran_)
      throw Exception(errors::LogicError) << "a job runs once";
    // Set before the work starts, so a job that failed cannot be run again either.
    ran_ = true;
    JobSummary summary;
    summary.streams = streams_;
    auto start = Clock::now();
    EventSetup es = eventSetup_->eventSetup();
    try {
      for (auto& w : workers_)
        w->beginJob();
      for (const auto& s : services_.list)
        s->postBeginJob();

      if (input_)
        runInputSource(summary, es);
      else
        runEmptySource(summary, es);
      for (auto& w : workers_)
        w->endJob();
      for (const auto& s : services_.list)
        s->postEndJob();
    } catch (...) {
      for (const auto& s : services_.list)
        s->jobFailed();
      throw;
    }
    // Covers beginJob to the services' postEndJob, but not the construction of the modules. Calls
    // and seconds are read from the workers after that, when they no longer change.
    summary.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& w : workers_)
      summary.modules.push_back({w->label(), w->type(), w->calls(), w->seconds()});
    if (options_.printSummary)
      printSummary(summary);
    return summary;
  }

  void JobRunner::runOneRun(RunEvents& events, JobSummary& summary, const EventSetup& es) {
    Run r(events.run);
    // Services learn of the run before the first module sees it.
    for (const auto& s : services_.list)
      s->preBeginRun(events.run);
    for (auto& w : workers_)
      w->beginRun(r, es);
    // A run without blocks, as with zero events, still gets its begin and end calls, but runEvents
    // would find no first block to open.
    if (!events.blocks.empty())
      runEvents(events, summary);
    for (auto& w : workers_)
      w->endRun(r, es);
  }

  // Cuts the requested number of events into runs and blocks. With 10 events, 4 per run and 3 per
  // block, the runs hold 4, 4 and 2 events in blocks of 3+1, 3+1 and 2. Event numbers continue
  // from one run to the next, while block numbers start again at 1 after the first run.
  void JobRunner::runEmptySource(JobSummary& summary, const EventSetup& es) {
    auto firstRun = source_.getUntrackedParameter<unsigned>("firstRun", 1u);
    auto firstLumi = source_.getUntrackedParameter<unsigned>("firstLuminosityBlock", 1u);
    auto firstEvent = source_.getUntrackedParameter<unsigned long long>("firstEvent", 1ull);
    auto perRun = source_.getUntrackedParameter<unsigned long long>("numberEventsInRun", 0ull);
    auto perLumi = source_.getUntrackedParameter<unsigned long long>("numberEventsInLuminosityBlock", 0ull);
    // The constructor refused negative values for this source, so the conversion keeps the value.
    unsigned long long total = static_cast<unsigned long long>(maxEvents_);
    // Zero means one run for everything. The lower bound of 1 keeps the run length from being zero
    // when no events are asked for.
    if (perRun == 0)
      perRun = std::max<unsigned long long>(total, 1);
    // A block cannot be longer than its run, so zero or a larger value gives one block per run.
    if (perLumi == 0 || perLumi > perRun)
      perLumi = perRun;

    unsigned long long done = 0;
    RunNumber_t run = firstRun;
    unsigned long long eventNumber = firstEvent;
    // The second condition lets a job of zero events go through one empty run, so that its modules
    // still see the run transitions; the break at the end of the loop stops it there.
    while (done < total || (total == 0 && run == firstRun)) {
      // The blocks of the run, whose events the streams take in one go.
      RunEvents events{run, eventNumber, {}, {}, {0}};
      unsigned long long inRun = 0;
      // The configured first block number applies just to the first run.
      LuminosityBlockNumber_t lumi = run == firstRun ? firstLumi : 1;
      while (inRun < perRun && done < total) {
        // The smallest of the block size, the rest of the run and the rest of the job. With blocks
        // of 3 and 1 event left in the run, n is 1.
        unsigned long long n = std::min({perLumi, perRun - inRun, total - done});
        events.blocks.emplace_back(run, lumi);
        events.counts.push_back(n);
        events.starts.push_back(events.starts.back() + n);
        done += n;
        inRun += n;
        eventNumber += n;
        ++lumi;
      }
      runOneRun(events, summary, es);
      ++run;
      if (total == 0)
        break;
    }
  }

  // The source's events in its order: a new run where the run number changes, a new block where
  // the block number changes.
  void JobRunner::runInputSource(JobSummary& summary, const EventSetup& es) {
    // With -1 the source's size is the limit; otherwise the smaller of the two is, so asking for
    // more events than the source holds is not an error.
    std::size_t total = input_->size();
    if (maxEvents_ >= 0 && static_cast<unsigned long long>(maxEvents_) < total)
      total = static_cast<std::size_t>(maxEvents_);
    std::size_t i = 0;
    while (i < total) {
      const EventID first = input_->eventID(i);
      // The first event number is 0 because it is not used with a source, whose ids are taken as
      // they are. The last field, i, tells runEvents where this run starts in the source.
      RunEvents events{first.run(), 0, {}, {}, {0}, i};
      std::size_t j = i;
      // For run:block pairs 1:1, 1:1, 1:2, 2:1 the first pass collects counts {2, 1} with starts
      // {0, 2, 3}, and the second run starts at source index 3. Only neighbours are compared, so a
      // run number that came back later would be started as a new run.
      while (j < total && input_->eventID(j).run() == first.run()) {
        const auto lumi = input_->eventID(j).luminosityBlock();
        std::size_t n = 0;
        // Stops at total as well, so a limit in the middle of a block gives a shorter block.
        while (j < total && input_->eventID(j).run() == first.run() && input_->eventID(j).luminosityBlock() == lumi)
          ++j, ++n;
        events.blocks.emplace_back(first.run(), lumi);
        events.counts.push_back(n);
        events.starts.push_back(events.starts.back() + n);
      }
      runOneRun(events, summary, es);
      i = j;
    }
  }

  void JobRunner::printSummary(const JobSummary& s) const {
    std::ostream& os = options_.out ? *options_.out : std::cout;
    os << "ptomaine: " << s.events << " events (" << s.passed << " passed) in " << std::fixed << std::setprecision(2)
       << s.wallSeconds << " s on " << s.streams << " stream" << (s.streams == 1 ? "" : "s") << ", "
       << std::setprecision(1) << (s.wallSeconds > 0 ? s.events / s.wallSeconds : 0.0) << " events/s\n";
    os << "  " << std::left << std::setw(28) << "module" << std::setw(36) << "type" << std::right << std::setw(10)
       << "calls" << std::setw(14) << "ms/event"
       << "\n";
    // The time is per call of the module: 0.5 s over 200 calls is shown as 2.5000 ms. A module
    // that was never called shows 0 instead of dividing by zero.
    for (const auto& m : s.modules)
      os << "  " << std::left << std::setw(28) << m.label << std::setw(36) << m.type << std::right << std::setw(10)
         << m.calls << std::setw(14) << std::setprecision(4) << (m.calls ? 1000.0 * m.seconds / m.calls : 0.0) << "\n";
    os.flush();
  }

  // The standard library may report 0 cores when it cannot tell, hence the lower bound of 1. The
  // same limit is used for the job file and the command line.
  unsigned JobRunner::maxStreams() { return kMaxStreamsPerCore * std::max(1u, std::thread::hardware_concurrency()); }

  namespace {
    // Returns the exit status for a wrong command line, so callers can return its result directly.
    // For --help the result is ignored and the status is 0.
    int usage(std::ostream& os) {
      os << "usage: ptomaine JOB.json [--events N] [--streams N] [--quiet] [--plugin-dir DIR] [--no-plugins]\n"
            "       ptomaine --describe MODULE_TYPE\n"
            "       ptomaine --list [CATEGORY]\n";
      return 2;
    }

    // What the command line asks for.
    struct CommandLine {
      std::string jobFile, describe, list;
      bool listRequested = false;
      bool help = false;
      JobOptions options;
    };

    // A whole decimal number of digits only (no sign, blank or other character) up to max.
    bool parseNumber(const char* text, unsigned long long max, unsigned long long& out) {
      // A missing or empty text is not a number; without this test an empty one would come out as
      // 0.
      if (!text || !*text)
        return false;
      unsigned long long v = 0;
      for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
          return false;
        const unsigned digit = unsigned(*c - '0');
        if (v > (max - digit) / 10)
          return false;
        v = v * 10 + digit;
      }
      // Written just on success, so a rejected text leaves the caller's value as it was.
      out = v;
      return true;
    }

    // --events N (0 or more) and --streams N (1 up to the maximum).
    bool parseCountOption(const std::string& name, const char* text, CommandLine& cl) {
      unsigned long long n = 0;
      if (name == "--events") {
        // The limit is that of long long, so the cast below cannot turn a large number negative,
        // which would read as no option given.
        if (parseNumber(text, std::numeric_limits<long long>::max(), n)) {
          cl.options.maxEvents = static_cast<long long>(n);
          return true;
        }
        std::cerr << "ptomaine: --events needs a whole number of events (0 or more), not '" << text << "'\n";
        return false;
      }
      const unsigned max = JobRunner::maxStreams();
      // Zero is refused here because the options use it to mean that the job file decides.
      if (parseNumber(text, max, n) && n >= 1) {
        cl.options.streams = static_cast<int>(n);
        return true;
      }
      std::cerr << "ptomaine: --streams needs a whole number from 1 to " << max << " (" << JobRunner::kMaxStreamsPerCore
                << " per core), not '" << text << "'\n";
      return false;
    }

    // Parses argv into cl; false (with a message) for a command line that cannot run.
    bool parseArguments(int argc, char** argv, CommandLine& cl) {
      for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // argument of its own. It must therefore be called at most once per option.
        auto value = [&]() -> const char* {
          if (i + 1 >= argc) {
            std::cerr << "ptomaine: " << a << " needs a value\n";
            return nullptr;
          }
          return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--events" || a == "--streams") {
          if (!(v = value()) || !parseCountOption(a, v, cl))
            return false;
        } else if (a == "--quiet") {
          cl.options.showProgress = false;
        } else if (a == "--no-plugins") {
          cl.options.loadPlugins = false;
        } else if (a == "--plugin-dir" || a == "--describe") {
          if (!(v = value()))
            return false;
          // A repeated --plugin-dir adds a directory, while a repeated --describe replaces the
          // earlier type.
          if (a == "--describe")
            cl.describe = v;
          else
            cl.options.pluginDirs.emplace_back(v);
        } else if (a == "--list") {
          cl.listRequested = true;
          // The category is optional, so the next argument is taken as one unless it starts with a
          // dash. In "--list --quiet" the second word remains an option.
          if (i + 1 < argc && argv[i + 1][0] != '-')
            cl.list = argv[++i];
        } else if (a == "--help" || a == "-h") {
          cl.help = true;
        } else if (!a.empty() && a[0] == '-') {
          std::cerr << "ptomaine: unknown option " << a << "\n";
          return false;
        } else if (cl.jobFile.empty() && !a.empty()) {
          cl.jobFile = a;
        } else {
          std::cerr << (a.empty() ? "ptomaine: an empty job file name\n" : "ptomaine: more than one job file given\n");
          return false;
        }
      }
      return true;
    }

    // Makes the same choice of directories as the JobRunner constructor. It is needed for --list
    // and --describe, which read the factories without building a JobRunner.
    void loadPluginsFor(const JobOptions& options) {
      if (options.loadPlugins)
        edmplugin::PluginManager::get().loadPluginDirectories(
            options.pluginDirs.empty() ? std::vector<std::string>{edmplugin::PluginManager::defaultPluginDirectory()}
                                       : options.pluginDirs);
    }

    int listPlugins(const std::string& only) {
      for (const auto& c : edmplugin::PluginManager::get().categories()) {
        // An empty name selects all the categories.
        if (!only.empty() && c != only)
          continue;
        std::cout << c << ":\n";
        for (const auto& n : edmplugin::PluginManager::get().factory(c)->names())
          std::cout << "  " << n << "\n";
      }
      return 0;
    }

    int describeModule(const std::string& type) {
      // A type can fill in more than one description; each is printed with its label, if it has
      // one, followed by its default values.
      ConfigurationDescriptions d;
      ParameterDescriptionFactory::get()->create(type)->fill(d);
      for (const auto& [label, desc] : d.descriptions()) {
        std::cout << type << (label.empty() ? "" : " (" + label + ")") << ":\n";
        if (desc.isUnknown())
          std::cout << "  accepts any parameters\n";
        std::cout << desc.defaults().dump(2) << "\n";
      }
      return 0;
    }

    // The job failed: the error, then the lines that say where it is.
    void reportFailure(const std::string& what, const std::vector<std::string>& context) {
      std::cerr << "ptomaine: job failed: " << what << "\n";
      for (const auto& line : context)
        std::cerr << "  " << line << "\n";
    }

    // Gives 0 for success, 1 for a failed job and 2 for a command line that cannot run. Help is
    // handled before anything is loaded, and --list wins over --describe when both are given.
    int runCommandLine(int argc, char** argv) {
      CommandLine cl;
      if (!parseArguments(argc, argv, cl))
        return usage(std::cerr);
      if (cl.help) {
        usage(std::cout);
        return 0;
      }
      try {
        if (!cl.describe.empty() || cl.listRequested) {
          loadPluginsFor(cl.options);
          return cl.listRequested ? listPlugins(cl.list) : describeModule(cl.describe);
        }
        if (cl.jobFile.empty())
          return usage(std::cerr);
        auto job = ParameterSet::fromFile(cl.jobFile);
        // Local to the try block, so modules, event setup and services are gone before the
        // function returns, also when the job fails.
        JobRunner runner(job, cl.options);
        runner.run();
        return 0;
      } catch (const ModuleFailure& e) {
        // The handlers go from the most specific type to the most general; in another order the
        // broader one would catch the exception first and the module's details would be missing
        // from the report.
        reportFailure(e.describe(), e.context());
      } catch (const vyr::Exception& e) {
        reportFailure(e.category() + ": " + e.message(), e.context());
      } catch (const std::exception& e) {
        reportFailure(e.what(), {});
      }
      return 1;
    }
  }  // namespace

  int ptomaine(int argc, char** argv, char** /*envp*/) {
    // Installed before the command line is read, so that an interrupt is handled from the first
    // temporary file on.
    jobfiles::installInterruptHandlers();
    // The job's worker threads are joined before the program ends: threads still running while
    // the process exits race with its teardown (and with leak checkers that stop every thread).
    oneapi::tbb::task_scheduler_handle workers{oneapi::tbb::attach{}};
    // The runner and its arenas live inside this call, so no parallel work is left when the
    // threads are joined below.
    const int status = runCommandLine(argc, argv);
    // The nothrow form reports trouble by its return value, which is ignored here, so the job's
    // own status is what the program returns.
    oneapi::tbb::finalize(workers, std::nothrow);
    return status;
  }

}  // namespace edm
