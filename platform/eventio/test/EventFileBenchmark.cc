// Event-file write and read speed, by compression: bytes (uncompressed product bytes) and events
// per second, for events of the sample products with a few thousand calorimeter hits.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "platform/eventio/EventFile.h"
#include "platform/eventio/test/Samples.h"

using namespace edm::eventio;
using namespace eventio_test;

namespace {
  constexpr int kEvents = 64;
  constexpr int kHits = 2000;

  std::vector<StoredProductDescription> describe(const edm::ProductRegistry& r) {
    std::vector<StoredProductDescription> out;
    for (const auto& p : r.products())
      out.push_back({ProductSerializerRegistry::instance().find(p.type), p.moduleLabel, p.instance, p.process});
    return out;
  }

  struct Samples {
    edm::ProductRegistry registry = sampleRegistry();
    std::vector<std::unique_ptr<edm::EventPrincipal>> events;
    Samples() {
      for (int n = 0; n < kEvents; ++n) {
        events.push_back(std::make_unique<edm::EventPrincipal>(&registry, edm::StreamID(0)));
        events.back()->reset(edm::EventID(1, 1, unsigned(n + 1)));
        fillSample(*events.back(), n, kHits);
      }
    }
  };
  const Samples& samples() {
    static Samples s;
    return s;
  }

  // Writes the samples; returns the file size.
  std::uintmax_t write(const std::string& path, Compression c) {
    const auto& s = samples();
    EventFileWriter writer(path, c, c == Compression::Zlib ? 6 : 3);
    writer.writeRegistry(describe(s.registry));
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6};
    for (const auto& p : s.events)
      writer.writeEvent(*p, all);
    writer.close();
    return std::filesystem::file_size(path);
  }

  std::string path(Compression c) { return "bench-" + std::to_string(int(c)) + ".vxe"; }

  // The uncompressed size of the samples in a file: the bytes a benchmark moves per pass.
  std::uintmax_t rawBytes() {
    static const std::uintmax_t bytes = write("bench-raw.vxe", Compression::None);
    return bytes;
  }

  void report(benchmark::State& state, std::uintmax_t fileBytes) {
    const auto raw = rawBytes();
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.SetBytesProcessed(std::int64_t(state.iterations() * raw));
    state.counters["file_kB_per_event"] = double(fileBytes) / kEvents / 1000.;
  }

  void BM_EventFileWrite(benchmark::State& state) {
    const auto c = Compression(state.range(0));
    rawBytes();
    std::uintmax_t size = 0;
    for (auto _ : state)
      size = write(path(c), c);
    report(state, size);
  }

  void BM_EventFileRead(benchmark::State& state) {
    const auto c = Compression(state.range(0));
    rawBytes();
    // Written once: a file a process has read is one of its inputs, which no output overwrites.
    static std::map<int, std::uintmax_t> sizes;
    if (!sizes.count(int(c)))
      sizes[int(c)] = write("read-" + path(c), c);
    const auto size = sizes[int(c)];
    EventFileChain chain({"read-" + path(c)});
    edm::EventPrincipal p(&chain.registry(), edm::StreamID(0));
    for (auto _ : state)
      for (std::size_t i = 0; i < chain.size(); ++i) {
        p.reset(chain.eventID(i));
        chain.readEvent(i, p);
        benchmark::DoNotOptimize(p.slot(0));
      }
    report(state, size);
  }
}  // namespace

BENCHMARK(BM_EventFileWrite)->Arg(0)->Arg(1)->Arg(2)->ArgName("compression")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventFileRead)->Arg(0)->Arg(1)->Arg(2)->ArgName("compression")->Unit(benchmark::kMillisecond);
