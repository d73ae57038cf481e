#include "platform/framework/JobRunner.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <mutex>

#include "platform/framework/ESProducer.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Service.h"
#include "platform/framework/Worker.h"

namespace edm {

  namespace {
    using Clock = std::chrono::steady_clock;

    // Runs f, turning any error into a Configuration-style error that names `what`.
    template <typename F>
    auto naming(const std::string& what, F&& f) -> decltype(f()) {
      try {
        return f();
      } catch (const ModuleFailure&) {
        throw;
      } catch (const vyr::Exception& e) {
        throw vyr::Exception(e.category()) << what << ": " << e.message();
      }
    }
  }  // namespace

  JobRunner::JobRunner(const ParameterSet& job, JobOptions options) : options_(std::move(options)) {
    if (options_.loadPlugins) {
      auto dirs = options_.pluginDirs;
      if (dirs.empty())
        dirs.push_back(edmplugin::PluginManager::defaultPluginDirectory());
      edmplugin::PluginManager::get().loadPluginDirectories(dirs);
    }
    process_ = job.getUntrackedParameter<std::string>("process", "PTOMAINE");
    registry_.setProcessName(process_);
    maxEvents_ = options_.maxEvents >= 0 ? options_.maxEvents : job.getParameter<long long>("maxEvents");
    if (maxEvents_ < 0)
      throw Exception(errors::Configuration) << "parameter 'maxEvents' must not be negative";
    int streams = options_.streams > 0 ? options_.streams : job.getUntrackedParameter<int>("streams", 1);
    if (streams < 1)
      throw Exception(errors::Configuration) << "parameter 'streams' must be at least 1, not " << streams;
    streams_ = static_cast<unsigned>(streams);
    source_ = job.getUntrackedParameter<ParameterSet>("source", ParameterSet());
    auto sourceType = source_.getUntrackedParameter<std::string>("@type", "EmptySource");
    if (sourceType != "EmptySource")
      throw Exception(errors::Configuration) << "source.@type: unknown source '" << sourceType
                                             << "' (this framework has \"EmptySource\")";
    makeServices(job);
    makeEventSetup(job);
    makeModules(job);
  }

  JobRunner::~JobRunner() {
    workers_.clear();
    eventSetup_.reset();
  }

  JobRunner::RegisteredServices::~RegisteredServices() {
    for (const auto& s : list)
      ServiceRegistry::instance().remove(s.get());
  }

  void JobRunner::configureMessageLogger(const ParameterSet& ps) {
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
    messagelogger::resetThresholds();
    if (!job.exists("services"))
      return;
    auto services = job.getParameter<ParameterSet>("services");
    unsigned nModules = 0;
    if (job.exists("path"))
      nModules = job.getParameter<std::vector<std::string>>("path").size();
    for (const auto& name : services.getParameterNames()) {
      auto ps = services.getParameter<ParameterSet>(name);
      if (name == "MessageLogger") {
        configureMessageLogger(ps);
        continue;
      }
      auto type = ps.getUntrackedParameter<std::string>("@type", name);
      std::shared_ptr<ServiceBase> s =
          naming("service '" + name + "'", [&] { return ServiceFactory::get()->create(type, ps); });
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
      naming("event-setup producer '" + label + "' of type " + type,
             [&] { eventSetup_->add(ESProducerFactory::get()->create(type, ps), label); });
    }
  }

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
      ps.addParameter<std::string>("@module_label", label);
      ps.setPath(modules.path().empty() ? "modules." + label : modules.path() + "." + label);
      auto maker = naming("module '" + label + "'", [&] { return ModuleFactory::get()->create(type); });
      workers_.push_back(maker->makeWorker(ps, label, type, static_cast<unsigned>(i), streams_));
    }
    for (const auto& name : modules.getParameterNames())
      if (std::find(path.begin(), path.end(), name) == path.end())
        LogWarning("ptomaine") << "module '" << name << "' is not on the path and will not run";

    // Products are registered from the first instance; every stream instance must agree.
    for (auto& w : workers_) {
      auto& first = w->instance(0);
      for (const auto& p : first.producedProducts())
        registry_.add({p.type, p.typeName, w->label(), p.instance, process_});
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
    for (unsigned s = 0; s < streams_; ++s)
      principals_.push_back(std::make_unique<EventPrincipal>(&registry_, StreamID(s)));
  }

  void JobRunner::runLumi(unsigned long long firstEvent, unsigned long long count, RunNumber_t run,
                          LuminosityBlockNumber_t lumi, JobSummary& summary) {
    EventSetup es = eventSetup_->eventSetup();
    std::atomic<unsigned long long> next{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> passed{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    static std::atomic<long long> lastReport{0};
    auto jobStart = Clock::now();

    auto body = [&](unsigned s) {
      EventPrincipal& p = *principals_[s];
      while (!stop.load(std::memory_order_relaxed)) {
        unsigned long long i = next.fetch_add(1);
        if (i >= count)
          break;
        try {
          p.reset(EventID(run, lumi, firstEvent + i));
          bool pass = true;
          for (auto& w : workers_)
            if (!(pass = w->event(p, es)))
              break;
          passed += pass;
          if (observer_)
            observer_(p);
          p.reset(EventID());
        } catch (...) {
          std::lock_guard<std::mutex> lock(failureMutex);
          if (!failure)
            failure = std::current_exception();
          stop = true;
          break;
        }
        if (options_.showProgress && maxEvents_ >= 1000) {
          auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
          long long last = lastReport.load();
          if (now - last > 5000 && lastReport.compare_exchange_strong(last, now) && last != 0) {
            double t = std::chrono::duration<double>(Clock::now() - jobStart).count();
            std::cerr << "ptomaine: " << summary.events + i + 1 << "/" << maxEvents_ << " events (" << std::fixed
                      << std::setprecision(1) << (t > 0 ? (i + 1) / t : 0) << " events/s in this block)\n";
          } else if (last == 0) {
            lastReport.compare_exchange_strong(last, now);
          }
        }
      }
    };

    oneapi::tbb::task_arena arena(static_cast<int>(streams_));
    arena.execute([&] {
      oneapi::tbb::parallel_for(
          oneapi::tbb::blocked_range<unsigned>(0, streams_, 1),
          [&](const oneapi::tbb::blocked_range<unsigned>& r) {
            for (unsigned s = r.begin(); s != r.end(); ++s)
              body(s);
          },
          oneapi::tbb::simple_partitioner());
    });
    if (failure)
      std::rethrow_exception(failure);
    summary.events += count;
    summary.passed += passed;
  }

  JobSummary JobRunner::run() {
    if (ran_)
      throw Exception(errors::LogicError) << "a job runs once";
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

      auto firstRun = source_.getUntrackedParameter<unsigned>("firstRun", 1u);
      auto firstLumi = source_.getUntrackedParameter<unsigned>("firstLuminosityBlock", 1u);
      auto firstEvent = source_.getUntrackedParameter<unsigned long long>("firstEvent", 1ull);
      auto perRun = source_.getUntrackedParameter<unsigned long long>("numberEventsInRun", 0ull);
      auto perLumi = source_.getUntrackedParameter<unsigned long long>("numberEventsInLuminosityBlock", 0ull);
      unsigned long long total = static_cast<unsigned long long>(maxEvents_);
      if (perRun == 0)
        perRun = std::max<unsigned long long>(total, 1);
      if (perLumi == 0 || perLumi > perRun)
        perLumi = perRun;

      unsigned long long done = 0;
      RunNumber_t run = firstRun;
      unsigned long long eventNumber = firstEvent;
      while (done < total || (total == 0 && run == firstRun)) {
        Run r(run);
        for (auto& w : workers_)
          w->beginRun(r, es);
        unsigned long long inRun = 0;
        LuminosityBlockNumber_t lumi = run == firstRun ? firstLumi : 1;
        while (inRun < perRun && done < total) {
          unsigned long long n = std::min({perLumi, perRun - inRun, total - done});
          LuminosityBlock l(run, lumi);
          for (auto& w : workers_)
            w->beginLuminosityBlock(l, es);
          runLumi(eventNumber, n, run, lumi, summary);
          for (auto& w : workers_)
            w->endLuminosityBlock(l, es);
          done += n;
          inRun += n;
          eventNumber += n;
          ++lumi;
        }
        for (auto& w : workers_)
          w->endRun(r, es);
        ++run;
        if (total == 0)
          break;
      }
      for (auto& w : workers_)
        w->endJob();
      for (const auto& s : services_.list)
        s->postEndJob();
    } catch (...) {
      for (const auto& s : services_.list)
        s->jobFailed();
      throw;
    }
    summary.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& w : workers_)
      summary.modules.push_back({w->label(), w->type(), w->calls(), w->seconds()});
    if (options_.printSummary)
      printSummary(summary);
    return summary;
  }

  void JobRunner::printSummary(const JobSummary& s) const {
    std::ostream& os = options_.out ? *options_.out : std::cout;
    os << "ptomaine: " << s.events << " events (" << s.passed << " passed) in " << std::fixed << std::setprecision(2)
       << s.wallSeconds << " s on " << s.streams << " stream" << (s.streams == 1 ? "" : "s") << ", "
       << std::setprecision(1) << (s.wallSeconds > 0 ? s.events / s.wallSeconds : 0.0) << " events/s\n";
    os << "  " << std::left << std::setw(28) << "module" << std::setw(36) << "type" << std::right << std::setw(10)
       << "calls" << std::setw(14) << "ms/event" << "\n";
    for (const auto& m : s.modules)
      os << "  " << std::left << std::setw(28) << m.label << std::setw(36) << m.type << std::right << std::setw(10)
         << m.calls << std::setw(14) << std::setprecision(4) << (m.calls ? 1000.0 * m.seconds / m.calls : 0.0)
         << "\n";
    os.flush();
  }

  namespace {
    int usage(std::ostream& os) {
      os << "usage: ptomaine JOB.json [--events N] [--streams N] [--quiet] [--plugin-dir DIR] [--no-plugins]\n"
            "       ptomaine --describe MODULE_TYPE\n"
            "       ptomaine --list [CATEGORY]\n";
      return 2;
    }
    bool parseCount(const char* text, long long& out) {
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(text, &end, 10);
      if (errno || !end || *end || v < 0)
        return false;
      out = v;
      return true;
    }
  }  // namespace

  int ptomaine(int argc, char** argv, char** /*envp*/) {
    std::string jobFile, describe, list;
    bool listRequested = false;
    JobOptions options;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      auto value = [&](const char* name) -> const char* {
        if (i + 1 >= argc) {
          std::cerr << "ptomaine: " << name << " needs a value\n";
          return nullptr;
        }
        return argv[++i];
      };
      long long n = 0;
      if (a == "--events" || a == "--streams") {
        const char* v = value(a.c_str());
        if (!v || !parseCount(v, n)) {
          std::cerr << "ptomaine: " << a << " needs a non-negative integer\n";
          return usage(std::cerr);
        }
        if (a == "--events")
          options.maxEvents = n;
        else
          options.streams = static_cast<int>(n);
      } else if (a == "--quiet") {
        options.showProgress = false;
      } else if (a == "--no-plugins") {
        options.loadPlugins = false;
      } else if (a == "--plugin-dir") {
        const char* v = value("--plugin-dir");
        if (!v)
          return usage(std::cerr);
        options.pluginDirs.push_back(v);
      } else if (a == "--describe") {
        const char* v = value("--describe");
        if (!v)
          return usage(std::cerr);
        describe = v;
      } else if (a == "--list") {
        listRequested = true;
        if (i + 1 < argc && argv[i + 1][0] != '-')
          list = argv[++i];
      } else if (a == "--help" || a == "-h") {
        usage(std::cout);
        return 0;
      } else if (!a.empty() && a[0] == '-') {
        std::cerr << "ptomaine: unknown option " << a << "\n";
        return usage(std::cerr);
      } else if (jobFile.empty()) {
        jobFile = a;
      } else {
        std::cerr << "ptomaine: more than one job file given\n";
        return usage(std::cerr);
      }
    }
    try {
      if (!describe.empty() || listRequested) {
        if (options.loadPlugins)
          edmplugin::PluginManager::get().loadPluginDirectories(
              options.pluginDirs.empty() ? std::vector<std::string>{edmplugin::PluginManager::defaultPluginDirectory()}
                                         : options.pluginDirs);
        if (listRequested) {
          for (const auto& c : edmplugin::PluginManager::get().categories()) {
            if (!list.empty() && c != list)
              continue;
            std::cout << c << ":\n";
            for (const auto& n : edmplugin::PluginManager::get().factory(c)->names())
              std::cout << "  " << n << "\n";
          }
          return 0;
        }
        ConfigurationDescriptions d;
        ParameterDescriptionFactory::get()->create(describe)->fill(d);
        for (const auto& [label, desc] : d.descriptions()) {
          std::cout << describe << (label.empty() ? "" : " (" + label + ")") << ":\n";
          if (desc.isUnknown())
            std::cout << "  accepts any parameters\n";
          std::cout << desc.defaults().dump(2) << "\n";
        }
        return 0;
      }
      if (jobFile.empty())
        return usage(std::cerr);
      auto job = ParameterSet::fromFile(jobFile);
      JobRunner runner(job, options);
      runner.run();
      return 0;
    } catch (const ModuleFailure& e) {
      std::cerr << "ptomaine: job failed: " << e.describe() << "\n";
    } catch (const vyr::Exception& e) {
      std::cerr << "ptomaine: job failed: " << e.category() << ": " << e.message() << "\n";
    } catch (const std::exception& e) {
      std::cerr << "ptomaine: job failed: " << e.what() << "\n";
    }
    return 1;
  }

}  // namespace edm
