// Framework overhead per event and per module: a job of empty stream producers.

#include <benchmark/benchmark.h>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"

namespace {
  class EmptyProducer : public edm::stream::EDProducer<> {
  public:
    explicit EmptyProducer(const edm::ParameterSet&) {}
    void produce(edm::Event&, const edm::EventSetup&) override {}
  };
  class IntProducer : public edm::stream::EDProducer<> {
  public:
    // The type is declared here and put in produce, so this job also pays for storing one product
    // per event.
    explicit IntProducer(const edm::ParameterSet&) { produces<int>(); }
    void produce(edm::Event& e, const edm::EventSetup&) override { e.put(std::make_unique<int>(1)); }
  };
}  // namespace
EDM_REGISTER_MODULE(EmptyProducer);
EDM_REGISTER_MODULE(IntProducer);

// Builds a job of range(0) modules of one type, labelled m0, m1 and so on, all on the path, and
// runs it on range(1) streams. The comma goes before every entry but the first, as JSON allows no
// trailing one.
static void runJob(benchmark::State& state, const char* type) {
  const long long events = 20000;
  const int modules = static_cast<int>(state.range(0));
  std::string mods, path;
  for (int i = 0; i < modules; ++i) {
    mods += (i ? "," : "") + std::string("\"m") + std::to_string(i) + "\": { \"@type\": \"" + type + "\" }";
    path += (i ? "," : "") + std::string("\"m") + std::to_string(i) + "\"";
  }
  auto job = edm::ParameterSet::fromJsonText("{ \"maxEvents\": " + std::to_string(events) + ", \"modules\": {" + mods +
                                             "}, \"path\": [" + path + "] }");
  edm::JobOptions o;
  o.loadPlugins = false;
  o.showProgress = false;
  o.printSummary = false;
  o.streams = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // A runner is built in each timed iteration, so its construction counts too, spread over 20000
    // events.
    edm::JobRunner r(job, o);
    r.run();
  }
  // Inverting the rate gives time per module call: 10 modules make 200000 calls an iteration, so
  // 0.02 s comes out as 100 ns.
  state.counters["ns_per_event_module"] = benchmark::Counter(static_cast<double>(events * modules) * state.iterations(),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static void BM_EmptyModules(benchmark::State& s) { runJob(s, "EmptyProducer"); }
static void BM_PuttingModules(benchmark::State& s) { runJob(s, "IntProducer"); }
// Args are modules, then streams.
BENCHMARK(BM_EmptyModules)->Args({1, 1})->Args({10, 1})->Args({10, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PuttingModules)->Args({10, 1})->Unit(benchmark::kMillisecond);
