// The demo job's speed: events per second on 1 and on 8 streams (a few events each; the first
// event of a stream also builds the shared valid-id sets and noise table, which the per-event
// rate below includes once).

#include <benchmark/benchmark.h>

#include "platform/framework/JobRunner.h"

namespace {

  void BM_DemoJob(benchmark::State& state) {
    const int streams = int(state.range(0));
    const long events = state.range(1);
    const std::string path = std::string(VEXEL_SOURCE_DIR) + "/jobs/demo.json";
    for (auto _ : state) {
      edm::JobOptions o;
      o.showProgress = false;
      o.printSummary = false;
      o.streams = streams;
      o.maxEvents = events;
      edm::JobRunner(edm::ParameterSet::fromFile(path), o).run();
    }
    state.counters["events/s"] = benchmark::Counter(double(events) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  }
  BENCHMARK(BM_DemoJob)->Args({1, 2})->Args({8, 8})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
