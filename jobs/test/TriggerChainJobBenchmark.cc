// The trigger chain job's speed and memory: the demo's trigger modules (front end with Prow,
// concentrator, layer 1, layer 2, selector, tower maps, towers and their summaries, taken from
// jobs/demo.json's own blocks) on synthetic digis at 0.5 % noise occupancy (a fraction of the
// cells of each section) with the digi source's default showers. The source takes the label "mix"
// so that the demo's input tags ("mix:EE", ...) name its products unchanged.
//
// Counters, over the events after the first `warmup` events of each stream (which build the
// shared tables and size the reused buffers):
//   events/s       events per second of wall time
//   allocs/event   calls of operator new per event (every module, the source and the framework)
//   kB/event       bytes they asked for per event
//   peakMB         peak resident memory of the job above the resident memory before it
//                  (/proc/self/status VmHWM after resetting it); run one benchmark per process
//                  (--benchmark_filter) for a figure untouched by earlier jobs of the process
//   towerMaps_ms   the tower-map producer's time per event (the job's own module timing), and
//   <label>_ms     the same for the source ("mix") and the other modules of the chain
// Arguments: streams, events, events per luminosity block, summaries on (1) or off (0).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/JobRunner.h"

namespace {

  std::atomic<unsigned long long> gAllocations{0};
  std::atomic<unsigned long long> gBytes{0};

  void* countedAllocation(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
      return p;
    throw std::bad_alloc();
  }
  void* countedAlignedAllocation(std::size_t n, std::align_val_t a) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
    const std::size_t alignment = std::max(static_cast<std::size_t>(a), sizeof(void*));
    void* p = nullptr;
    if (posix_memalign(&p, alignment, n ? n : 1) != 0)
      throw std::bad_alloc();
    return p;
  }

}  // namespace

// Every operator new of the process (the plug-ins too) comes here and is counted.
void* operator new(std::size_t n) { return countedAllocation(n); }
void* operator new[](std::size_t n) { return countedAllocation(n); }
void* operator new(std::size_t n, std::align_val_t a) { return countedAlignedAllocation(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedAlignedAllocation(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

  // The demo's trigger modules, in the demo's path order.
  const std::vector<std::string> kChainModules = {"vfe",    "prowVfe",    "concentrator", "layer1",
                                                  "layer2", "egSelector", "towerMaps",    "towers"};
  const std::vector<std::string> kSummaryModules = {"summary", "concentratorSummary", "clusterSummary",
                                                    "multiclusterSummary", "towerSummary"};

  edm::ParameterSet triggerChainJob(unsigned long long eventsPerBlock, bool summaries) {
    const auto demo = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) + "/jobs/demo.json");
    const auto demoModules = demo.getParameter<edm::ParameterSet>("modules");
    const auto text = R"({ "process": "CHAIN",
      "source": { "@type": "EmptySource", "numberEventsInLuminosityBlock": )" +
                      std::to_string(eventsPerBlock) + R"( },
      "services": { "RandomNumberGeneratorService": { "seed": 20261221 },
                    "MessageLogger": { "threshold": "WARNING" },
                    "TFileService": { "fileName": ")" +
                      std::string(VEXEL_BINARY_DIR) + R"(/trigger-chain-benchmark.root" } },
      "modules": { "mix": { "@type": "SyntheticDigiProducer",
        "EE": { "noiseOccupancy": 0.005 }, "HEfront": { "noiseOccupancy": 0.005 },
        "HEback": { "noiseOccupancy": 0.005 }, "Prow": { "noiseOccupancy": 0.005 } } } })";
    auto job = edm::ParameterSet::fromJsonText(text, "trigger chain job");
    job.addParameter("eventSetup", demo.getParameter<edm::ParameterSet>("eventSetup"));
    auto modules = job.getParameter<edm::ParameterSet>("modules");
    std::vector<std::string> path = {"mix"};
    for (const auto& label : demo.getParameter<std::vector<std::string>>("path")) {
      const bool chain = std::find(kChainModules.begin(), kChainModules.end(), label) != kChainModules.end();
      const bool summary = std::find(kSummaryModules.begin(), kSummaryModules.end(), label) != kSummaryModules.end();
      if (chain || (summaries && summary)) {
        modules.addParameter(label, demoModules.getParameter<edm::ParameterSet>(label));
        path.push_back(label);
      }
    }
    job.addParameter("modules", modules);
    job.addParameter("path", path);
    return job;
  }

  // Resident memory figures of the process, in kB ("VmHWM", "VmRSS").
  long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, key.size() + 1, key + ":") == 0)
        return std::atol(line.c_str() + key.size() + 1);
    return 0;
  }
  // Resets the peak resident memory to the current one.
  void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

  // Allocation count, bytes and time when the warm-up events are done, and at the last event.
  struct Marks {
    std::mutex mutex;
    unsigned long long seen = 0, warmup = 0;
    unsigned long long allocations[2] = {0, 0}, bytes[2] = {0, 0};
    std::chrono::steady_clock::time_point time[2];
    void mark(int i) {
      allocations[i] = gAllocations.load();
      bytes[i] = gBytes.load();
      time[i] = std::chrono::steady_clock::now();
    }
  };

  void BM_TriggerChainJob(benchmark::State& state) {
    const int streams = int(state.range(0));
    const long events = state.range(1);
    const auto job = triggerChainJob(static_cast<unsigned long long>(state.range(2)), state.range(3) != 0);
    const unsigned long long warmupPerStream = 2;
    double rate = 0, allocations = 0, kBytes = 0, peakMB = 0;
    std::vector<std::pair<std::string, double>> moduleMs;
    for (auto _ : state) {
      malloc_trim(0);
      resetPeak();
      const long before = statusKb("VmRSS");
      edm::JobOptions o;
      o.showProgress = false;
      o.printSummary = false;
      o.streams = streams;
      o.maxEvents = events;
      edm::JobRunner runner(job, o);
      Marks marks;
      marks.warmup = warmupPerStream * static_cast<unsigned long long>(streams);
      runner.setEventObserver([&](const edm::EventPrincipal&) {
        std::lock_guard<std::mutex> lock(marks.mutex);
        ++marks.seen;
        if (marks.seen == marks.warmup)
          marks.mark(0);
        if (marks.seen == static_cast<unsigned long long>(events))
          marks.mark(1);
      });
      const auto summary = runner.run();
      peakMB = double(statusKb("VmHWM") - before) / 1024.;
      const double measured = double(events) - double(marks.warmup);
      if (measured <= 0) {
        state.SkipWithError("fewer events than the warm-up");
        return;
      }
      rate = measured / std::chrono::duration<double>(marks.time[1] - marks.time[0]).count();
      allocations = double(marks.allocations[1] - marks.allocations[0]) / measured;
      kBytes = double(marks.bytes[1] - marks.bytes[0]) / measured / 1024.;
      moduleMs.clear();
      for (const auto& m : summary.modules)
        if (m.calls > 0 &&
            (m.label == "mix" || std::find(kChainModules.begin(), kChainModules.end(), m.label) != kChainModules.end()))
          moduleMs.emplace_back(m.label, 1e3 * m.seconds / double(m.calls));
    }
    state.counters["events/s"] = rate;
    state.counters["allocs/event"] = allocations;
    state.counters["kB/event"] = kBytes;
    state.counters["peakMB"] = peakMB;
    for (const auto& [label, ms] : moduleMs)
      state.counters[label + "_ms"] = ms;
  }
  BENCHMARK(BM_TriggerChainJob)
      ->ArgNames({"streams", "events", "perBlock", "summaries"})
      ->Args({1, 100, 50, 1})
      ->Args({8, 800, 50, 1})
      ->Args({8, 800, 10, 1})
      ->Args({8, 800, 1000, 1})
      ->Args({8, 800, 50, 0})
      ->Unit(benchmark::kSecond)
      ->Iterations(1)
      ->UseRealTime();

}  // namespace
