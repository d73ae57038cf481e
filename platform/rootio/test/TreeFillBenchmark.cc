// Filling a tree of a dozen branches (scalars, vectors, a vector of vectors), as the ntuple
// writers do once per event, with and without compression. Baskets are written to the file as
// they fill, so the figures include serialisation, compression and the writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/rootio/TFile.h"
#include "platform/rootio/TTree.h"

namespace {

  // Serves twice: as a record in the pool of prepared data and as the set of variables the
  // branches are bound to.
  struct Entry {
    int run, event;
    float weight;
    double vertexZ;
    std::vector<float> pt, eta, phi, energy;
    std::vector<int> id, layer;
    std::vector<unsigned> detid;
    std::vector<std::vector<int>> cells;
  };

  std::vector<Entry> makeEntries(std::size_t n) {
    // The fixed seed gives the runs with and without compression the same data, so their figures
    // can be compared.
    std::mt19937 rng(4242);
    std::poisson_distribution<int> count(16);
    std::uniform_real_distribution<float> real(0.f, 100.f);
    std::uniform_int_distribution<int> ints(0, 50000);
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
      Entry& e = entries[i];
      e.run = 1;
      e.event = int(i);
      e.weight = real(rng);
      e.vertexZ = real(rng);
      // One count, 16 on average and possibly 0, sizes all the vectors of an entry, so their
      // elements belong together by index.
      int k = count(rng);
      for (int j = 0; j < k; ++j) {
        e.pt.push_back(real(rng));
        e.eta.push_back(real(rng) / 30.f);
        e.phi.push_back(real(rng) / 16.f);
        e.energy.push_back(real(rng) * 3.f);
        e.id.push_back(ints(rng));
        e.layer.push_back(ints(rng) % 50);
        e.detid.push_back(0x60000000u + unsigned(ints(rng)));
        // Adds an inner vector of 0 to 5 copies of one random number.
        e.cells.emplace_back(std::size_t(ints(rng) % 6), ints(rng));
      }
    }
    return entries;
  }

  void BM_TreeFill(benchmark::State& state) {
    // Static, so the pool is made once, on the first call, and outside the timed loop.
    static const std::vector<Entry> pool = makeEntries(2048);
    auto path = std::filesystem::temp_directory_path() /
                ("rootio-bench-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)) + ".root");
    // The benchmark argument is the compression setting: 0 writes plain baskets, and 101 is
    // labelled as zlib level 101 % 100 = 1.
    auto* file = new TFile(path.c_str(), "RECREATE", "", int(state.range(0)));
    auto* tree = new TTree("VexelTriggerNtuple", "VexelTriggerNtuple");
    Entry b;
    tree->Branch("run", &b.run, "run/I");
    tree->Branch("event", &b.event, "event/I");
    tree->Branch("weight", &b.weight, "weight/F");
    tree->Branch("vertex_z", &b.vertexZ, "vertex_z/D");
    tree->Branch("tc_pt", &b.pt, 32000, 99);
    tree->Branch("tc_eta", &b.eta, 32000, 99);
    tree->Branch("tc_phi", &b.phi, 32000, 99);
    tree->Branch("tc_energy", &b.energy, 32000, 99);
    tree->Branch("tc_id", &b.id, 32000, 99);
    tree->Branch("tc_layer", &b.layer, 32000, 99);
    tree->Branch("tc_detid", &b.detid, 32000, 99);
    tree->Branch("tc_cells", &b.cells, 32000, 99);
    std::size_t i = 0;
    std::int64_t bytes = 0;
    // Only this loop is timed. The set-up, the final tree->Write() and the Close are not in the
    // figures.
    for (auto _ : state) {
      // The branches keep the addresses of b's members, so an entry is copied into b rather than
      // bound anew. The cost of these copies is part of the measured time.
      const Entry& e = pool[i++ % pool.size()];
      b.run = e.run;
      b.event = e.event;
      b.weight = e.weight;
      b.vertexZ = e.vertexZ;
      b.pt = e.pt;
      b.eta = e.eta;
      b.phi = e.phi;
      b.energy = e.energy;
      b.id = e.id;
      b.layer = e.layer;
      b.detid = e.detid;
      b.cells = e.cells;
      bytes += tree->Fill();
    }
    tree->Write();
    // Must be read while the file object exists; given in millions of bytes, after the tree has
    // been written.
    state.counters["fileMB"] = double(file->GetEND()) / 1e6;
    file->Close();
    delete file;
    // The tree is still this function's to delete after the file object is gone.
    delete tree;
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
    state.SetLabel(state.range(0) ? "zlib level " + std::to_string(state.range(0) % 100) : "uncompressed");
  }

}  // namespace

BENCHMARK(BM_TreeFill)->Arg(0)->Arg(101)->Unit(benchmark::kMicrosecond);
