#ifndef PLATFORM_TESTING_JOBHARNESS_H
#define PLATFORM_TESTING_JOBHARNESS_H

// Runs a job quietly (no plug-in loading, progress or summary; messages captured) and returns
// the products it recorded from every event.
//
//   auto job = edm::test::JobHarness(text).streams(2);
//   job.record<BXVector<l1t::VexelTriggerCell>>("vfe:VexelVFEProcessorSums");
//   const auto result = job.run();
//   for (auto event : result.products.events())
//     EXPECT_FALSE(result.products.get<BXVector<l1t::VexelTriggerCell>>(event, "vfe:VexelVFEProcessorSums").empty());
//   EXPECT_TRUE(result.messages.empty());
//
// Recording appends one "ProductRecorder" analyzer to the end of the path; it copies each
// requested product of each event into the result (a product an event lacks is not recorded).
// Relative includes and data files of a job text resolve against the repository root unless
// another folder is given. `setup` reaches the runner before the run (event-setup products put
// by hand); `observe` sees each event's products while they are alive.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Handle.h"
#include "platform/framework/JobRunner.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/TypeName.h"

namespace edm::test {

  // Options of a quiet run: no plug-in loading, no progress, no summary.
  JobOptions quietOptions(int streams = 0);

  // The products recorded from the events of one job, by event number.
  class RecordedProducts {
  public:
    std::size_t size() const { return events_.size(); }
    std::vector<unsigned long long> events() const;

    // The product of this event under the tag, or null when the event did not have it.
    template <typename T>
    const T* find(unsigned long long event, const std::string& tag) const {
      return static_cast<const T*>(lookup(event, typeid(T), tag));
    }
    // The same; throws ProductNotFound naming event, type and tag when it is missing.
    template <typename T>
    const T& get(unsigned long long event, const std::string& tag) const {
      if (const T* p = find<T>(event, tag))
        return *p;
      throwMissing(event, typeName<T>(), tag);
    }

    void add(unsigned long long event, std::type_index type, const std::string& tag, std::shared_ptr<const void> p);

    [[noreturn]] static void throwMissing(unsigned long long event, const std::string& type, const std::string& tag);

  private:
    const void* lookup(unsigned long long event, std::type_index type, const std::string& tag) const;
    std::map<unsigned long long, std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>>>
        events_;
  };

  // The products of one event while it is alive (references between its products resolve), as
  // an observer of the harness sees it after the path, and the job's event setup.
  class EventView {
  public:
    EventView(const EventPrincipal& p, const EventSetupImpl& setup) : principal_(p), setup_(setup) {}
    unsigned long long event() const { return principal_.id().event(); }
    EventSetup eventSetup() const { return setup_.eventSetup(); }

    template <typename T>
    const T* find(const std::string& tag) const {
      const int index = principal_.registry().find(typeid(T), InputTag(tag));
      const auto* w = index < 0 ? nullptr : static_cast<const detail::Wrapper<T>*>(principal_.slot(index));
      return w ? w->product.get() : nullptr;
    }
    template <typename T>
    const T& get(const std::string& tag) const {
      if (const T* p = find<T>(tag))
        return *p;
      RecordedProducts::throwMissing(event(), typeName<T>(), tag);
    }

  private:
    const EventPrincipal& principal_;
    const EventSetupImpl& setup_;
  };

  // The raw ids of the items (anything with id().rawId()) of the collections "label:instance" one
  // event recorded, by instance; a collection the event lacks has no entry.
  template <typename Collection>
  std::map<std::string, std::vector<std::uint32_t>> rawIdsByInstance(const RecordedProducts& products,
                                                                     unsigned long long event, const std::string& label,
                                                                     const std::vector<std::string>& instances) {
    std::map<std::string, std::vector<std::uint32_t>> out;
    for (const auto& instance : instances)
      if (const auto* items = products.find<Collection>(event, label + ":" + instance)) {
        auto& ids = out[instance];
        for (const auto& item : *items)
          ids.push_back(item.id().rawId());
      }
    return out;
  }

  struct JobResult {
    RecordedProducts products;
    JobSummary summary;
    std::vector<LogMessage> messages;  // captured messages of at least the harness's threshold
  };

  // One product to record: consumes it in the recorder and copies it out of each event.
  struct RecordRequest {
    virtual ~RecordRequest() = default;
    virtual std::type_index type() const = 0;
    virtual std::function<std::shared_ptr<const void>(const Event&)> bind(ModuleBase& recorder,
                                                                          const InputTag& tag) const = 0;
    std::string tag;
  };

  template <typename T>
  struct TypedRecordRequest : RecordRequest {
    std::type_index type() const override { return typeid(T); }
    std::function<std::shared_ptr<const void>(const Event&)> bind(ModuleBase& recorder,
                                                                  const InputTag& tag) const override {
      const auto token = recorder.consumes<T>(tag);
      return [token](const Event& e) -> std::shared_ptr<const void> {
        Handle<T> h;
        if (!e.getByToken(token, h))
          return nullptr;
        return std::make_shared<const T>(*h);
      };
    }
  };

  class JobHarness {
  public:
    // A job text; `directory` resolves its includes and data files (empty: the repository root).
    explicit JobHarness(std::string text, std::string directory = "", std::string name = "job.json");
    // A job file, as `ptomaine` reads it.
    static JobHarness fromFile(const std::string& path);

    template <typename T>
    JobHarness& record(const std::string& tag) {
      auto r = std::make_shared<TypedRecordRequest<T>>();
      r->tag = tag;
      requests_.push_back(std::move(r));
      return *this;
    }
    JobHarness& streams(int n) {
      options_.streams = n;
      return *this;
    }
    JobHarness& maxEvents(long long n) {
      options_.maxEvents = n;
      return *this;
    }
    // Loads the plug-in libraries of the build, as `ptomaine` does, for jobs whose modules the
    // test does not link.
    JobHarness& loadPlugins() {
      options_.loadPlugins = true;
      return *this;
    }
    // Messages of at least this severity are captured into the result instead of printed.
    JobHarness& captureFrom(Severity s) {
      threshold_ = s;
      return *this;
    }
    // Called after the path for every event, one call at a time (events of several streams in any
    // order).
    JobHarness& observe(std::function<void(const EventView&)> f) {
      observer_ = std::move(f);
      return *this;
    }
    JobHarness& setup(std::function<void(JobRunner&)> f) {
      setup_ = std::move(f);
      return *this;
    }

    // The job's configuration with the recorder added.
    ParameterSet configuration() const;
    // Builds the job, without the recorder, and does not run it (construction errors throw here).
    std::unique_ptr<JobRunner> build() const;
    JobResult run() const;

  private:
    std::string text_, directory_, name_;
    JobOptions options_;
    Severity threshold_ = Severity::Warning;
    std::vector<std::shared_ptr<const RecordRequest>> requests_;
    std::function<void(JobRunner&)> setup_;
    std::function<void(const EventView&)> observer_;
  };

}  // namespace edm::test

#endif
