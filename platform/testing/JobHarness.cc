/*
 * Runs a configured job in the test process and hands back its products, summary and log messages.
 * run() publishes the request list and the result's product store in one shared static, then
 * builds the runner from configuration(), which adds the recorder when something was requested.
 * The recorder's constructor picks both up from the static, so they must be set before the runner
 * is built; analyze() then fills the store event by event.
 */
#include "platform/testing/JobHarness.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/testing/LogCapture.h"

namespace edm::test {

  namespace {
    constexpr const char* kRecorderLabel = "testProductRecorder";

    // The harness whose job is being built and run (one at a time; tests run jobs one after the
    // other), read by the recorder's constructor.
    struct ActiveRecording {
      const std::vector<std::shared_ptr<const RecordRequest>>* requests = nullptr;
      RecordedProducts* products = nullptr;
    };
    ActiveRecording& active() {
      static ActiveRecording a;
      return a;
    }

    class RecordingScope {
    public:
      RecordingScope(const std::vector<std::shared_ptr<const RecordRequest>>& requests, RecordedProducts& products) {
        auto& a = active();
        // Throwing before the assignments keeps the first job's pointers, and a scope whose
        // constructor threw runs no destructor that could clear them.
        if (a.products)
          throw Exception(errors::LogicError) << "only one JobHarness may run at a time";
        a.requests = &requests;
        a.products = &products;
      }
      ~RecordingScope() {
        active().requests = nullptr;
        active().products = nullptr;
      }
      RecordingScope(const RecordingScope&) = delete;
      RecordingScope& operator=(const RecordingScope&) = delete;
    };

    std::string readText(const std::string& path) {
      std::ifstream in(path);
      if (!in)
        throw Exception(errors::FileOpenError) << "cannot open job file '" << path << "'";
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
  }  // namespace

  // Copies the harness's requested products of every event into its result.
  class ProductRecorder : public one::EDAnalyzer<> {
  public:
    explicit ProductRecorder(const ParameterSet&) : products_(active().products) {
      if (!products_)
        throw Exception(errors::Configuration) << "ProductRecorder runs only inside an edm::test::JobHarness";
      // Each request declares what it consumes on this module and returns a copier that hides the
      // product's type, so the type is stored beside it.
      for (const auto& r : *active().requests)
        copies_.push_back({r->type(), r->tag, r->bind(*this, InputTag(r->tag))});
    }
    void analyze(const Event& e, const EventSetup&) override {
      for (const auto& c : copies_)
        if (auto p = c.copy(e))
          products_->add(e.id().event(), c.type, c.tag, std::move(p));
    }

  private:
    struct Copy {
      std::type_index type;
      std::string tag;
      std::function<std::shared_ptr<const void>(const Event&)> copy;
    };
    RecordedProducts* products_;
    std::vector<Copy> copies_;
  };

  JobOptions quietOptions(int streams) {
    JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    return o;
  }

  // In ascending order, as the map is sorted; an event with no recorded product is absent.
  std::vector<unsigned long long> RecordedProducts::events() const {
    std::vector<unsigned long long> out;
    for (const auto& [event, products] : events_)
      out.push_back(event);
    return out;
  }

  void RecordedProducts::add(unsigned long long event, std::type_index type, const std::string& tag,
                             std::shared_ptr<const void> p) {
    // A repeat of the same event number, type and tag replaces the earlier product. No lock is
    // taken, so calls must not overlap.
    events_[event][{type, tag}] = std::move(p);
  }

  // The type is part of the key, which makes the cast in find() valid. The map keeps ownership of
  // the product.
  const void* RecordedProducts::lookup(unsigned long long event, std::type_index type, const std::string& tag) const {
    auto e = events_.find(event);
    if (e == events_.end())
      return nullptr;
    auto p = e->second.find({type, tag});
    return p == e->second.end() ? nullptr : p->second.get();
  }

  void RecordedProducts::throwMissing(unsigned long long event, const std::string& type, const std::string& tag) {
    throw Exception(errors::ProductNotFound) << "event " << event << " recorded no " << type << " '" << tag << "'";
  }

  JobHarness::JobHarness(std::string text, std::string directory, std::string name)
      : text_(std::move(text)),
        directory_(directory.empty() ? std::string(VEXEL_SOURCE_DIR) : std::move(directory)),
        name_(std::move(name)),
        options_(quietOptions()) {}

  JobHarness JobHarness::fromFile(const std::string& path) {
    // Absolute, so a bare file name still yields a folder: jobs/a.json opened from /work gives
    // /work/jobs.
    const auto dir = std::filesystem::absolute(path).parent_path().string();
    return JobHarness(readText(path), dir, path);
  }

  ParameterSet JobHarness::configuration() const {
    auto job = ParameterSet::fromJsonText(text_, name_, directory_);
    if (requests_.empty())
      return job;
    // Edits copies and puts them back: a path of [a, b] becomes [a, b, testProductRecorder], which
    // places the recorder after the modules it reads from.
    auto modules = job.getParameter<ParameterSet>("modules");
    ParameterSet recorder;
    recorder.addParameter<std::string>("@type", "ProductRecorder");
    modules.addParameter<ParameterSet>(kRecorderLabel, recorder);
    job.addParameter<ParameterSet>("modules", modules);
    auto path = job.getParameter<std::vector<std::string>>("path");
    path.push_back(kRecorderLabel);
    job.addParameter<std::vector<std::string>>("path", path);
    return job;
  }

  // Parses the text directly because the recorder that configuration() may add throws when no
  // RecordingScope is active.
  std::unique_ptr<JobRunner> JobHarness::build() const {
    return std::make_unique<JobRunner>(ParameterSet::fromJsonText(text_, name_, directory_), options_);
  }

  JobResult JobHarness::run() const {
    JobResult result;
    // Declared before the runner so that messages from building the job are captured too. The
    // inner block destroys the runner, then the scope, before the messages are read, so those from
    // teardown are included.
    LogCapture capture(threshold_);
    {
      RecordingScope scope(requests_, result.products);
      JobRunner runner(configuration(), options_);
      if (setup_)
        setup_(runner);
      std::mutex observerMutex;
      if (observer_)
        runner.setEventObserver([&](const EventPrincipal& p) {
          std::lock_guard<std::mutex> lock(observerMutex);
          observer_(EventView(p, runner.eventSetup()));
        });
      result.summary = runner.run();
    }
    result.messages = capture.messages();
    return result;
  }

}  // namespace edm::test

// The name must match the "@type" that configuration() writes.
EDM_REGISTER_MODULE_AS(edm::test::ProductRecorder, "ProductRecorder");
