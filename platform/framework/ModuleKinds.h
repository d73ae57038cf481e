#ifndef PLATFORM_FRAMEWORK_MODULEKINDS_H
#define PLATFORM_FRAMEWORK_MODULEKINDS_H

// The kinds of module:
//
// - edm::stream::EDProducer<>, edm::stream::EDFilter<>: one instance per stream, built from the
//   same parameter set; an instance is never entered by two threads at once. Abilities:
//   edm::GlobalCache<C> (a cache shared by the stream instances: static
//   `initializeGlobalCache(const ParameterSet&)` and `globalEndJob(const C*)`, constructor
//   `(const ParameterSet&, const C*)`), edm::ExternalWork (`acquire` before `produce`).
// - edm::global::EDProducer<>, edm::global::EDAnalyzer<>: one instance with a const event
//   function, which may run for several events at once.
// - edm::one::EDAnalyzer<...> and the legacy edm::EDAnalyzer: one instance, called serially.

#include "platform/framework/Event.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"

namespace edm {

  class ConfigurationDescriptions;

  enum class ModuleKind { StreamProducer, StreamFilter, GlobalProducer, GlobalAnalyzer, OneAnalyzer, LegacyAnalyzer };

  template <typename C>
  struct GlobalCache {
    using type = C;
  };
  struct ExternalWork {};

  // Handed to `acquire`; the work it stands for is done when `acquire` returns.
  class WaitingTaskWithArenaHolder {
  public:
    void doneWaiting(std::exception_ptr e) {
      if (e)
        std::rethrow_exception(e);
    }
  };

  namespace detail {
    template <typename A>
    struct AbilityHolder {};
    template <typename C>
    struct AbilityHolder<GlobalCache<C>> {
      using GlobalCacheType = C;
      const C* globalCache() const { return globalCache_; }
      void setGlobalCache(const C* c) { globalCache_ = c; }

    private:
      const C* globalCache_ = nullptr;
    };
    struct ExternalWorkHolder {
      virtual ~ExternalWorkHolder() = default;
      virtual void acquire(const Event&, const EventSetup&, WaitingTaskWithArenaHolder) = 0;
    };
    template <>
    struct AbilityHolder<ExternalWork> : ExternalWorkHolder {};
  }  // namespace detail

  namespace stream {
    class EDProducerBase : public ModuleBase {
    public:
      virtual void beginStream(StreamID) {}
      virtual void beginRun(const Run&, const EventSetup&) {}
      virtual void beginLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
      virtual void produce(Event&, const EventSetup&) = 0;
      virtual void endLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
      virtual void endRun(const Run&, const EventSetup&) {}
      virtual void endStream() {}
    };
    template <typename... Abilities>
    class EDProducer : public EDProducerBase, public detail::AbilityHolder<Abilities>... {
    public:
      static constexpr ModuleKind kModuleKind = ModuleKind::StreamProducer;
    };

    class EDFilterBase : public ModuleBase {
    public:
      virtual void beginStream(StreamID) {}
      virtual void beginRun(const Run&, const EventSetup&) {}
      virtual void beginLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
      // False stops the path for this event.
      virtual bool filter(Event&, const EventSetup&) = 0;
      virtual void endLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
      virtual void endRun(const Run&, const EventSetup&) {}
      virtual void endStream() {}
    };
    template <typename... Abilities>
    class EDFilter : public EDFilterBase, public detail::AbilityHolder<Abilities>... {
    public:
      static constexpr ModuleKind kModuleKind = ModuleKind::StreamFilter;
    };
  }  // namespace stream

  namespace global {
    class EDProducerBase : public ModuleBase {
    public:
      virtual void beginJob() {}
      virtual void produce(StreamID, Event&, const EventSetup&) const = 0;
      virtual void endJob() {}
    };
    template <typename... Abilities>
    class EDProducer : public EDProducerBase {
    public:
      static constexpr ModuleKind kModuleKind = ModuleKind::GlobalProducer;
    };

    class EDAnalyzerBase : public ModuleBase {
    public:
      virtual void beginJob() {}
      virtual void analyze(StreamID, const Event&, const EventSetup&) const = 0;
      virtual void endJob() {}
    };
    template <typename... Abilities>
    class EDAnalyzer : public EDAnalyzerBase {
    public:
      static constexpr ModuleKind kModuleKind = ModuleKind::GlobalAnalyzer;
    };
  }  // namespace global

  // Shared by one-analyzers and legacy analyzers: serial calls with every transition.
  class SerialAnalyzerBase : public ModuleBase {
  public:
    virtual void beginJob() {}
    virtual void beginRun(const Run&, const EventSetup&) {}
    virtual void beginLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
    virtual void analyze(const Event&, const EventSetup&) = 0;
    virtual void endLuminosityBlock(const LuminosityBlock&, const EventSetup&) {}
    virtual void endRun(const Run&, const EventSetup&) {}
    virtual void endJob() {}
  };

  namespace one {
    struct SharedResources {};
    struct WatchRuns {};
    struct WatchLuminosityBlocks {};
    template <typename... Abilities>
    class EDAnalyzer : public SerialAnalyzerBase {
    public:
      static constexpr ModuleKind kModuleKind = ModuleKind::OneAnalyzer;
    };
  }  // namespace one

  class EDAnalyzer : public SerialAnalyzerBase {
  public:
    static constexpr ModuleKind kModuleKind = ModuleKind::LegacyAnalyzer;
  };

}  // namespace edm

#endif
