/*
 * Adapts modules of different kinds to one Worker interface, so that the job runner can drive them
 * without knowing their types. A WorkerMaker picks the stream, global or serial worker from the
 * module's kind, and the worker's constructor builds the module instances. Each public transition
 * method forwards to a protected hook, which runs the module's function inside call(); that sets
 * the module context and turns whatever is thrown into a ModuleFailure. The workers do not check
 * the order of transitions, which is up to the caller.
 */
#ifndef PLATFORM_FRAMEWORK_DETAIL_WORKER_H
#define PLATFORM_FRAMEWORK_DETAIL_WORKER_H

// Internal to the job runner; module authors include ModuleFactory.h.
// How the job runner drives a module of any kind: one Worker per module label, holding the
// module instance(s), setting the calling context, timing calls and naming the module in errors.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/ParameterSetDescription.h"
#include "platform/framework/PluginFactory.h"

namespace edm {

  // An error raised by a module, with where it happened. Category and message are the cause's.
  class ModuleFailure : public vyr::Exception {
  public:
    // Keeps its own copies of the label, type and event id, so the error can still be reported
    // after the worker it came from is gone.
    ModuleFailure(const std::string& category, const std::string& message, std::string label, std::string type,
                  Transition transition, EventID event)
        : vyr::Exception(category, message),
          label_(std::move(label)),
          type_(std::move(type)),
          transition_(transition),
          event_(event) {}
    const std::string& moduleLabel() const { return label_; }
    const std::string& moduleType() const { return type_; }
    Transition transition() const { return transition_; }
    const EventID& eventID() const { return event_; }
    // One line for the user: module, transition, category and message.
    std::string describe() const;

  private:
    std::string label_, type_;
    Transition transition_;
    EventID event_;
  };

  class Worker {
  public:
    Worker(std::string label, std::string type, unsigned index);
    virtual ~Worker();

    const std::string& label() const { return label_; }
    const std::string& type() const { return type_; }
    unsigned index() const { return index_; }
    virtual ModuleKind kind() const = 0;
    virtual unsigned instanceCount() const = 0;
    // The index runs from 0 to instanceCount() - 1 and is not checked; for stream modules it is
    // the stream number, and single-instance workers ignore it.
    virtual ModuleBase& instance(unsigned i) = 0;

    void beginJob();
    void beginRun(const Run& r, const EventSetup& es);
    void beginLuminosityBlock(const LuminosityBlock& l, const EventSetup& es);
    // Returns false when a filter rejects the event.
    bool event(EventPrincipal& p, const EventSetup& es);
    void endLuminosityBlock(const LuminosityBlock& l, const EventSetup& es);
    void endRun(const Run& r, const EventSetup& es);
    void endJob();

    // Luminosity-block transitions of one stream's instance, for modules with an instance per
    // stream (nothing for the others): each stream moves from block to block on its own.
    void beginStreamLuminosityBlock(unsigned stream, const LuminosityBlock& l, const EventSetup& es) {
      doBeginStreamLumi(stream, l, es);
    }
    void endStreamLuminosityBlock(unsigned stream, const LuminosityBlock& l, const EventSetup& es) {
      doEndStreamLumi(stream, l, es);
    }
    // True for modules with an instance per stream.
    virtual bool hasStreamInstances() const { return false; }
    // True for single-instance modules that see luminosity blocks (begin, events, end, in order).
    virtual bool seesLuminosityBlocks() const { return false; }

    // Sets the counters of n streams to zero. event() uses the stream number as index without a
    // check, so n must be larger than the highest stream number.
    void allocateStreams(unsigned n);
    double seconds() const;
    unsigned long long calls() const;

  protected:
    virtual void doBeginJob() = 0;
    virtual void doBeginRun(const Run&, const EventSetup&) = 0;
    virtual void doBeginLumi(const LuminosityBlock&, const EventSetup&) = 0;
    virtual bool doEvent(EventPrincipal&, const EventSetup&) = 0;
    virtual void doEndLumi(const LuminosityBlock&, const EventSetup&) = 0;
    virtual void doEndRun(const Run&, const EventSetup&) = 0;
    virtual void doEndJob() = 0;
    // A StreamWorker overrides these to reach one instance, while its doBeginLumi() and
    // doEndLumi() go through all instances. Using both forms for the same block would call the
    // module twice.
    virtual void doBeginStreamLumi(unsigned, const LuminosityBlock&, const EventSetup&) {}
    virtual void doEndStreamLumi(unsigned, const LuminosityBlock&, const EventSetup&) {}

    template <typename F>
    auto call(Transition t, unsigned stream, const EventID& id, F&& f) -> decltype(f());

  private:
    // The alignment pads the 16 bytes of data to 64, so the counters of two streams never share a
    // 64-byte cache line. Streams update them concurrently and would otherwise slow each other
    // down.
    struct alignas(64) Stats {
      double seconds = 0;
      unsigned long long calls = 0;
    };
    std::string label_, type_;
    // Goes into the module context, where the random-number service uses it to choose an engine.
    // It must be unique within the job, or two modules would share one engine.
    unsigned index_;
    std::vector<Stats> stats_;
  };

  [[noreturn]] void rethrowAsModuleFailure(const std::string& label, const std::string& type, Transition t,
                                           const EventID& id);

  template <typename F>
  auto Worker::call(Transition t, unsigned stream, const EventID& id, F&& f) -> decltype(f()) {
    // The context points to the worker's strings and lives only as long as this call. The sentry
    // is declared after it and so is destroyed first, never holding a pointer to a dead context.
    ModuleContext ctx{&label_, &type_, index_, stream, t, id};
    ModuleContextSentry sentry(&ctx);
    try {
      return f();
    } catch (const ModuleFailure&) {
      // A failure that already names a module passes unchanged: if one module's call runs inside
      // another's, the inner module, where the error arose, stays the one named.
      throw;
    } catch (...) {
      rethrowAsModuleFailure(label_, type_, t, id);
    }
  }

  namespace detail {
    // The member type alone decides this. A module that has it must also offer
    // initializeGlobalCache(ps), a constructor taking the parameter set and a cache pointer, and
    // setGlobalCache().
    template <typename T>
    concept HasGlobalCache = requires {
      typename T::GlobalCacheType;
    };
    // Makes globalEndJob() optional. It is tested with a pointer to const, so a version taking a
    // non-const pointer does not match and is not called.
    template <typename T>
    concept HasGlobalEndJob = HasGlobalCache<T> && requires(const typename T::GlobalCacheType* c) {
      T::globalEndJob(c);
    };

    // Holds one instance of T per stream. An event touches only the instance of its own stream, so
    // no lock is taken; the cache is shared by all instances and is const for that reason.
    template <typename T>
    class StreamWorker : public Worker {
    public:
      StreamWorker(const ParameterSet& ps, std::string label, std::string type, unsigned index, unsigned nStreams)
          : Worker(std::move(label), std::move(type), index) {
        allocateStreams(nStreams);
        // The cache is built before the instances, since each constructor receives a pointer to
        // it. Running the whole loop in one call() means that an exception from any constructor
        // names the module; the context shows stream 0 for all of them.
        call(Transition::Construction, 0, EventID(), [&] {
          if constexpr (HasGlobalCache<T>)
            cache_ = T::initializeGlobalCache(ps);
          for (unsigned s = 0; s < nStreams; ++s) {
            if constexpr (HasGlobalCache<T>) {
              modules_.push_back(std::make_unique<T>(ps, cache_.get()));
              modules_.back()->setGlobalCache(cache_.get());
            } else {
              modules_.push_back(std::make_unique<T>(ps));
            }
            // The constructor's parameters hide the methods label() and type() and have already
            // been moved from, so this-> is needed to reach the stored strings.
            modules_.back()->setModuleDescription(this->label(), this->type());
          }
        });
      }
      ModuleKind kind() const override { return T::kModuleKind; }
      bool hasStreamInstances() const override { return true; }
      unsigned instanceCount() const override { return modules_.size(); }
      ModuleBase& instance(unsigned i) override { return *modules_[i]; }

    protected:
      void doBeginJob() override {
        // Each instance gets its own call(), so that the context carries its stream number. The
        // first instance to throw ends the loop, and later ones are not started.
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::BeginJob, s, EventID(), [&] { modules_[s]->beginStream(StreamID(s)); });
      }
      void doBeginRun(const Run& r, const EventSetup& es) override {
        // The id of a run transition has zero for block and event: run 7 gives (7, 0, 0). Block
        // transitions fill in the block and leave only the event zero.
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::BeginRun, s, EventID(r.run(), 0, 0), [&] { modules_[s]->beginRun(r, es); });
      }
      void doBeginLumi(const LuminosityBlock& l, const EventSetup& es) override {
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::BeginLuminosityBlock, s, EventID(l.run(), l.luminosityBlock(), 0),
               [&] { modules_[s]->beginLuminosityBlock(l, es); });
      }
      bool doEvent(EventPrincipal& p, const EventSetup& es) override {
        T& m = *modules_[p.streamID().value()];
        Event e(p, m);
        return call(Transition::Event, p.streamID().value(), p.id(), [&]() -> bool {
          // Only a filter can return false; for producers the result is true whenever they do not
          // throw.
          if constexpr (T::kModuleKind == ModuleKind::StreamFilter) {
            return m.filter(e, es);
          } else {
            if constexpr (std::is_base_of_v<ExternalWorkHolder, T>)
              m.acquire(e, es, WaitingTaskWithArenaHolder());
            m.produce(e, es);
            return true;
          }
        });
      }
      void doEndLumi(const LuminosityBlock& l, const EventSetup& es) override {
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::EndLuminosityBlock, s, EventID(l.run(), l.luminosityBlock(), 0),
               [&] { modules_[s]->endLuminosityBlock(l, es); });
      }
      void doBeginStreamLumi(unsigned s, const LuminosityBlock& l, const EventSetup& es) override {
        call(Transition::BeginLuminosityBlock, s, EventID(l.run(), l.luminosityBlock(), 0),
             [&] { modules_[s]->beginLuminosityBlock(l, es); });
      }
      void doEndStreamLumi(unsigned s, const LuminosityBlock& l, const EventSetup& es) override {
        call(Transition::EndLuminosityBlock, s, EventID(l.run(), l.luminosityBlock(), 0),
             [&] { modules_[s]->endLuminosityBlock(l, es); });
      }
      void doEndRun(const Run& r, const EventSetup& es) override {
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::EndRun, s, EventID(r.run(), 0, 0), [&] { modules_[s]->endRun(r, es); });
      }
      void doEndJob() override {
        for (unsigned s = 0; s < modules_.size(); ++s)
          call(Transition::EndJob, s, EventID(), [&] { modules_[s]->endStream(); });
        // Comes after every endStream(), so whatever the instances have merged into the cache by
        // then is there to be read.
        if constexpr (HasGlobalEndJob<T>)
          call(Transition::EndJob, 0, EventID(), [&] { T::globalEndJob(cache_.get()); });
      }

    private:
      // Gives cache_ a valid type for modules without a GlobalCacheType. The specialisation names
      // that member only where it exists, so the other modules still compile, and their cache_
      // stays null.
      struct NoCache {};
      template <typename U>
      struct CacheOf {
        using type = NoCache;
      };
      template <HasGlobalCache U>
      struct CacheOf<U> {
        using type = typename U::GlobalCacheType;
      };
      // Declared before modules_ and therefore destroyed after it: the instances hold plain
      // pointers to the cache, which must outlive them.
      std::unique_ptr<const typename CacheOf<T>::type> cache_;
      std::vector<std::unique_ptr<T>> modules_;
    };

    // Modules with one instance for the job: construction, job transitions and access.
    template <typename T>
    class SingleInstanceWorker : public Worker {
    public:
      SingleInstanceWorker(const ParameterSet& ps, std::string label, std::string type, unsigned index,
                           unsigned nStreams)
          : Worker(std::move(label), std::move(type), index) {
        // Counters are needed for every stream although there is a single instance, because events
        // of all streams come to it.
        allocateStreams(nStreams);
        call(Transition::Construction, 0, EventID(), [&] { module_ = std::make_unique<T>(ps); });
        module_->setModuleDescription(this->label(), this->type());
      }
      ModuleKind kind() const override { return T::kModuleKind; }
      unsigned instanceCount() const override { return 1; }
      ModuleBase& instance(unsigned) override { return *module_; }

    protected:
      void doBeginJob() override {
        call(Transition::BeginJob, 0, EventID(), [&] { module_->beginJob(); });
      }
      void doEndJob() override {
        call(Transition::EndJob, 0, EventID(), [&] { module_->endJob(); });
      }
      std::unique_ptr<T> module_;
    };

    // Global modules: a const event function, called for several events at once.
    template <typename T>
    class GlobalWorker : public SingleInstanceWorker<T> {
    public:
      using SingleInstanceWorker<T>::SingleInstanceWorker;

    protected:
      // Global modules get no run or block transitions; apart from construction, only beginJob,
      // the events and endJob reach them.
      void doBeginRun(const Run&, const EventSetup&) override {}
      void doBeginLumi(const LuminosityBlock&, const EventSetup&) override {}
      bool doEvent(EventPrincipal& p, const EventSetup& es) override {
        Event e(p, *this->module_);
        // The const reference admits only const member functions. No lock is taken, so several
        // streams may be inside the module at once, and any mutable state in it needs its own
        // protection.
        const T& m = *this->module_;
        return this->call(Transition::Event, p.streamID().value(), p.id(), [&]() -> bool {
          if constexpr (T::kModuleKind == ModuleKind::GlobalProducer)
            m.produce(p.streamID(), e, es);
          else
            m.analyze(p.streamID(), e, es);
          return true;
        });
      }
      void doEndLumi(const LuminosityBlock&, const EventSetup&) override {}
      void doEndRun(const Run&, const EventSetup&) override {}
    };

    // One-analyzers and legacy analyzers: every event under the module's own lock.
    template <typename T>
    class SerialWorker : public SingleInstanceWorker<T> {
    public:
      using SingleInstanceWorker<T>::SingleInstanceWorker;
      bool seesLuminosityBlocks() const override { return true; }

    protected:
      void doBeginRun(const Run& r, const EventSetup& es) override {
        // The run and block transitions do not take the event lock, so the caller must keep them
        // from overlapping with this module's events.
        this->call(Transition::BeginRun, 0, EventID(r.run(), 0, 0), [&] { this->module_->beginRun(r, es); });
      }
      void doBeginLumi(const LuminosityBlock& l, const EventSetup& es) override {
        this->call(Transition::BeginLuminosityBlock, 0, EventID(l.run(), l.luminosityBlock(), 0),
                   [&] { this->module_->beginLuminosityBlock(l, es); });
      }
      bool doEvent(EventPrincipal& p, const EventSetup& es) override {
        // Held until analyze() has returned or thrown, so events of different streams pass through
        // one at a time. The order among waiting streams is not fixed.
        std::lock_guard<std::mutex> lock(mutex_);
        Event e(p, *this->module_);
        return this->call(Transition::Event, p.streamID().value(), p.id(), [&]() -> bool {
          this->module_->analyze(e, es);
          return true;
        });
      }
      void doEndLumi(const LuminosityBlock& l, const EventSetup& es) override {
        this->call(Transition::EndLuminosityBlock, 0, EventID(l.run(), l.luminosityBlock(), 0),
                   [&] { this->module_->endLuminosityBlock(l, es); });
      }
      void doEndRun(const Run& r, const EventSetup& es) override {
        this->call(Transition::EndRun, 0, EventID(r.run(), 0, 0), [&] { this->module_->endRun(r, es); });
      }

    private:
      std::mutex mutex_;
    };
  }  // namespace detail

  class WorkerMakerBase {
  public:
    virtual ~WorkerMakerBase();
    virtual std::unique_ptr<Worker> makeWorker(const ParameterSet& ps, const std::string& label,
                                               const std::string& type, unsigned index, unsigned nStreams) const = 0;
  };

  template <typename T>
  class WorkerMaker : public WorkerMakerBase {
  public:
    std::unique_ptr<Worker> makeWorker(const ParameterSet& ps, const std::string& label, const std::string& type,
                                       unsigned index, unsigned nStreams) const override {
      // Only the chosen branch is compiled for T, so a module needs just the functions of its own
      // kind. The last branch takes every kind not listed above it, including one added later.
      constexpr ModuleKind k = T::kModuleKind;
      if constexpr (k == ModuleKind::StreamProducer || k == ModuleKind::StreamFilter)
        return std::make_unique<detail::StreamWorker<T>>(ps, label, type, index, nStreams);
      else if constexpr (k == ModuleKind::GlobalProducer || k == ModuleKind::GlobalAnalyzer)
        return std::make_unique<detail::GlobalWorker<T>>(ps, label, type, index, nStreams);
      else
        return std::make_unique<detail::SerialWorker<T>>(ps, label, type, index, nStreams);
    }
  };

  class DescriptionFillerBase {
  public:
    virtual ~DescriptionFillerBase();
    virtual void fill(ConfigurationDescriptions& d) const = 0;
  };

  template <typename T>
  class DescriptionFiller : public DescriptionFillerBase {
  public:
    void fill(ConfigurationDescriptions& d) const override {
      // Tested at compile time: a module without a matching static fillDescriptions() still gets a
      // default description, marked as unknown, rather than none.
      if constexpr (requires { T::fillDescriptions(d); }) {
        T::fillDescriptions(d);
      } else {
        ParameterSetDescription desc;
        desc.setUnknown();
        d.addDefault(desc);
      }
    }
  };

  using ModuleFactory = edmplugin::PluginFactory<WorkerMakerBase*()>;
  using ParameterDescriptionFactory = edmplugin::PluginFactory<DescriptionFillerBase*()>;

}  // namespace edm

// These stand outside namespace edm because they specialise a member of edmplugin::PluginFactory,
// which C++ allows only in a scope that encloses that template. They must come before any use of
// get() in a source.
EDM_DECLARE_PLUGIN_FACTORY(edm::ModuleFactory);
EDM_DECLARE_PLUGIN_FACTORY(edm::ParameterDescriptionFactory);

#endif
