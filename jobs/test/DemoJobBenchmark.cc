// The demo job's speed: events per second on 1 and on 8 streams, with the pile-up of the job (mean
// 50 per crossing over crossings -3..3) and with mean 0 and 140 (a few events each; the first
// event of a stream also builds the shared valid-id sets and noise table, which the per-event rate
// below includes once). The pile-up library is the build's minbias.vxe.

#include <benchmark/benchmark.h>

#include "platform/framework/JobRunner.h"

namespace {

  // The demo job with the given mean pile-up, reading the build's library.
  edm::ParameterSet demoJob(double pileUp) {
    auto job = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/jobs/demo.json");
    auto modules = job.getParameter<edm::ParameterSet>("modules");
    auto mix = modules.getParameter<edm::ParameterSet>("mix");
    auto input = mix.getParameter<edm::ParameterSet>("input");
    auto source = input.getParameter<edm::ParameterSet>("source");
    source.addParameter<std::vector<std::string>>("fileNames", {std::string(VEXEL_BINARY_DIR) + "/minbias.vxe"});
    input.addParameter("source", source);
    input.addParameter("averageNumber", pileUp);
    mix.addParameter("input", input);
    modules.addParameter("mix", mix);
    job.addParameter("modules", modules);
    return job;
  }

  void BM_DemoJob(benchmark::State& state) {
    const int streams = int(state.range(0));
    const long events = state.range(1);
    const auto job = demoJob(double(state.range(2)));
    for (auto _ : state) {
      edm::JobOptions o;
      o.showProgress = false;
      o.printSummary = false;
      o.streams = streams;
      o.maxEvents = events;
      edm::JobRunner(job, o).run();
    }
    state.counters["events/s"] = benchmark::Counter(double(events) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  }
  BENCHMARK(BM_DemoJob)
      ->ArgNames({"streams", "events", "pileup"})
      ->Args({1, 2, 50})
      ->Args({8, 8, 0})
      ->Args({8, 8, 50})
      ->Args({8, 8, 140})
      ->Unit(benchmark::kSecond)
      ->Iterations(1)
      ->UseRealTime();

}  // namespace
