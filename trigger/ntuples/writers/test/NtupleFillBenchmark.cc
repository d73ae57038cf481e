// Filling the trigger ntuple once per event with every writer on, at the demo's occupancy (the
// counts per event below are the means of jobs/demo.json), and the file size per event. The
// events are synthetic: ids and values drawn at random on the test detector, eight different
// events filled in turn; the products are put before the clock runs, so the time is the writers'
// fill and the tree's Fill (serialisation, compression and writes of full baskets).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dataformats/AssociationMap.h"
#include "platform/dataformats/CaloParticle.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/Ptr.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/rootio/TFile.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/ntuples/writers/test/WriterTestSetup.h"

using namespace ntuple_test;

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Clusters = BXVector<l1t::VexelCluster>;
  using Multiclusters = BXVector<l1t::VexelMulticluster>;
  using Hits = std::vector<PCaloHit>;
  using Particles = std::vector<CaloParticle>;
  using TruthMap = edm::AssociationMap<edm::OneToMany<Particles, Cells, unsigned int>>;

  // Mean counts per event of the demo job's ntuple (4 events, 40 particles each): 78440 silicon
  // digis (split here 50000 EE, 28440 front hadronic), 1586 scintillator digis, 2411 trigger cells,
  // 4530 sums, no concentrator words, 238 2D and 22 3D clusters, 1219 towers; simulated hits about
  // one per digi.
  struct Occupancy {
    // The simHits figure is a total that includes the hits placed on the cells of trigger cells:
    // 2411 * 4 = 9644 of the 80000, leaving 70356 at random ids.
    int eeDigis = 50000, fhDigis = 28440, bhDigis = 1586, simHits = 80000;
    int triggerCells = 2411, cellsPerTriggerCell = 4, sums = 4530, words = 0;
    int clusters = 238, multiclusters = 22, towers = 1219, particles = 40;
  };

  // One event's products, which refer to each other by address: the clusters point into cells, the
  // 3D clusters into clusters, and the truth map into particles and cells. An event must therefore
  // stay where it is once filled.
  struct SyntheticEvent {
    VexFrameCollection ee, fh, bh;
    Hits eeHits, fhHits, bhHits;
    Cells cells;
    Clusters clusters;
    Multiclusters multiclusters;
    Particles particles;
    TruthMap truth;
    BXVector<l1t::VexelTriggerSums> sums;
    BXVector<l1t::VexelConcentratorData> words;
    BXVector<l1t::VexelTower> towers;
  };

  // Draws n frames with replacement, so a cell can occur more than once in an event. The section
  // must have at least one valid id, as the upper bound of the index is size - 1.
  VexFrameCollection digis(const char* label, int n, std::mt19937& rng) {
    const auto& ids = section(label).getValidDetIds();
    std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
    // The range covers the low 31 bits, so bit 30 is set in about half the samples and both
    // readout modes are exercised.
    std::uniform_int_distribution<std::uint32_t> word(0, 0x7FFFFFFF);
    VexFrameCollection c;
    for (int i = 0; i < n; ++i) {
      VexDigiFrame f(ids[pick(rng)], 5);
      for (int k = 0; k < 5; ++k)
        f.setSample(k, VexSample(word(rng)));
      c.push_back(std::move(f));
    }
    return c;
  }

  // Trigger cells of random EE and hadronic ids, a 2D cluster per ten cells, a 3D cluster per
  // fifteen 2D clusters, and the cells' cells in the geometry (with sim hits on them).
  void fillClusters(SyntheticEvent& e, const Occupancy& o, NtupleTestGeometry& geometry, std::mt19937& rng) {
    std::uniform_int_distribution<int> layer(1, 4), coord(0, 7), wafer(-3, 3);
    std::uniform_real_distribution<double> pt(0.1, 20.), eta(1.6, 2.9), phi(-3.1, 3.1), energy(1e-5, 1e-3);
    for (int i = 0; i < o.triggerCells; ++i) {
      // Even i gives subdetector 1 and odd i gives 2; every third cell is on the negative side.
      const std::uint32_t id = triggerCellId(1 + i % 2, i % 3 ? 1 : -1, 1, layer(rng), wafer(rng), wafer(rng),
                                             coord(rng), coord(rng));
      e.cells.push_back(0, triggerCell(id, 1 + i % 50, pt(rng), eta(rng), phi(rng)));
      // The geometry is shared by all the events, so its cell lists accumulate over them, and a
      // trigger-cell id drawn twice adds to the same entry.
      auto& cells = geometry.cells[id];
      for (int k = 0; k < o.cellsPerTriggerCell; ++k) {
        // The low 24 bits of the trigger-cell id are kept and the top four bits become 8. For k =
        // 0 to 3 the XOR is with 0, 2, 4 and 6, which gives four different cells.
        const std::uint32_t cell = (id & 0x00FFFFFFu) ^ (k << 1) ^ (8u << 28);
        cells.insert(cell);
        auto& hits = (i % 2) ? e.fhHits : e.eeHits;
        hits.emplace_back(cell, float(energy(rng)), 0.f);
      }
    }
    std::uniform_int_distribution<std::uint32_t> anyCell(0, 0x00FFFFFF);
    // Counting starts at the number of hits already made, so the total comes to simHits. If the
    // trigger cells alone reach that number, the loop adds nothing.
    for (int i = o.triggerCells * o.cellsPerTriggerCell; i < o.simHits; ++i)
      ((i % 3) ? e.eeHits : e.fhHits).emplace_back((8u << 28) | anyCell(rng), float(energy(rng)), 0.f);
    // Integer division: 2411 / 238 = 10, so the clusters take consecutive blocks of ten cells,
    // 2380 in all, and the last 31 cells belong to no cluster. The cluster count must not be zero.
    const int perCluster = o.triggerCells / o.clusters;
    for (int c = 0; c < o.clusters; ++c) {
      // The constructor takes the first cell of the block as seed, so the loop starts at 1 and
      // adds the other nine. The pointers are indices into e.cells, which is already complete
      // here.
      l1t::VexelCluster cluster(edm::Ptr<l1t::VexelTriggerCell>(&e.cells, c * perCluster));
      for (int k = 1; k < perCluster; ++k)
        cluster.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(&e.cells, c * perCluster + k));
      e.clusters.push_back(0, cluster);
    }
    // Again integer division: 238 / 22 = 10 2D clusters in each 3D cluster, with 18 left over that
    // belong to none.
    const int perMulticluster = o.clusters / o.multiclusters;
    for (int m = 0; m < o.multiclusters; ++m) {
      l1t::VexelMulticluster mcl(edm::Ptr<l1t::VexelCluster>(&e.clusters, m * perMulticluster));
      for (int k = 1; k < perMulticluster; ++k)
        mcl.addConstituent(edm::Ptr<l1t::VexelCluster>(&e.clusters, m * perMulticluster + k));
      // One interpretation is saved per 3D cluster so that the nested interpretation branches have
      // something to write.
      mcl.saveEnergyInterpretation(l1t::VexelMulticluster::EM, mcl.energy());
      e.multiclusters.push_back(0, mcl);
    }
  }

  // Must run after fillClusters, because the truth map refers to trigger cells by index. The
  // particles are completed first for the same reason.
  void fillTruthAndSums(SyntheticEvent& e, const Occupancy& o, std::mt19937& rng) {
    for (int p = 0; p < o.particles; ++p)
      e.particles.emplace_back(SimTrack(22, {}, 0, p + 1));
    std::uniform_int_distribution<unsigned> cell(0, unsigned(o.triggerCells - 1));
    // Each particle gets 2411 / 40 = 60 associations. The cells are drawn with replacement, so one
    // cell can be linked to several particles.
    for (int p = 0; p < o.particles; ++p)
      for (int k = 0; k < o.triggerCells / o.particles; ++k)
        e.truth.insert(edm::Ref<Particles>(&e.particles, p), edm::Ref<Cells>(&e.cells, cell(rng)));
    std::uniform_real_distribution<double> pt(0.1, 30.), eta(1.6, 2.9), phi(-3.1, 3.1);
    for (int s = 0; s < o.sums; ++s) {
      // The index sits in the low bits of the id, so every sum of an event has an id of its own.
      l1t::VexelTriggerSums sum(reco::Candidate::PolarLorentzVector(pt(rng), eta(rng), phi(rng), 0.), 5, 0, 0, 0,
                                0x60000000u | unsigned(s));
      e.sums.push_back(0, sum);
    }
    // With the default of zero words the loop does not run, but the empty product is still put and
    // its writer still fills.
    for (int w = 0; w < o.words; ++w)
      e.words.push_back(0, l1t::VexelConcentratorData(unsigned(rng()), unsigned(w % 16), 0xB2000000u));
    for (int t = 0; t < o.towers; ++t)
      e.towers.push_back(0, l1t::VexelTower(pt(rng), pt(rng) / 3., eta(rng), phi(rng), unsigned(t % 16384)));
  }

  // The tags here must agree with those in declare and in the manager's configuration. Three
  // products share the concentrator tag and are told apart by their type. The particles are not
  // put themselves; the truth map reaches them by reference.
  void put(WriterBench& bench, const SyntheticEvent& e) {
    bench.put("mix:EE", e.ee);
    bench.put("mix:HEfront", e.fh);
    bench.put("mix:HEback", e.bh);
    bench.put("g4SimHits:VexelHitsEE", e.eeHits);
    bench.put("g4SimHits:VexelHitsHEfront", e.fhHits);
    bench.put("g4SimHits:VexelHitsHEback", e.bhHits);
    bench.put("concentrator:VexelConcentratorProcessorSelection", e.cells);
    bench.put("concentrator:VexelConcentratorProcessorSelection", e.sums);
    bench.put("concentrator:VexelConcentratorProcessorSelection", e.words);
    bench.put("layer1:VexelBackendLayer1Processor2DClustering", e.clusters);
    bench.put("layer2:VexelBackendLayer2Processor3DClustering", e.multiclusters);
    bench.put("towers:VexelTowerProcessor", e.towers);
    bench.put("caloParticles", e.truth);
  }

  void declare(WriterBench& bench) {
    for (const char* s : {"mix:EE", "mix:HEfront", "mix:HEback"})
      bench.declare<VexFrameCollection>(s);
    for (const char* s : {"g4SimHits:VexelHitsEE", "g4SimHits:VexelHitsHEfront", "g4SimHits:VexelHitsHEback"})
      bench.declare<Hits>(s);
    const std::string conc = "concentrator:VexelConcentratorProcessorSelection";
    bench.declare<Cells>(conc).declare<BXVector<l1t::VexelTriggerSums>>(conc);
    bench.declare<BXVector<l1t::VexelConcentratorData>>(conc);
    bench.declare<Clusters>("layer1:VexelBackendLayer1Processor2DClustering");
    bench.declare<Multiclusters>("layer2:VexelBackendLayer2Processor3DClustering");
    bench.declare<BXVector<l1t::VexelTower>>("towers:VexelTowerProcessor");
    bench.declare<TruthMap>("caloParticles");
  }

  void BM_NtupleFillPerEvent(benchmark::State& state) {
    const Occupancy o;
    // The process id in the name keeps benchmarks running at the same time from writing to one
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("ntuple-bench-" + std::to_string(::getpid()) + ".root");
    // Opening a TFile makes it ROOT's current directory, and a tree attaches to the directory that
    // is current when it is made. The file must therefore be opened before the bench.
    auto* file = new TFile(path.c_str(), "RECREATE");
    WriterBench bench;  // its tree goes to the file
    declare(bench);
    auto geometry = addGeometry(bench);
    // The seed is fixed, so repeated runs of one build fill the same events and their times and
    // file sizes can be compared.
    std::mt19937 rng(7);
    // All eight events are allocated before any is filled; growing the vector later would move
    // them and leave their internal pointers dangling.
    std::vector<SyntheticEvent> events(8);
    for (auto& e : events) {
      e.ee = digis(VexelDetectorGeometry::kEELabel, o.eeDigis, rng);
      e.fh = digis(VexelDetectorGeometry::kHSiLabel, o.fhDigis, rng);
      e.bh = digis(VexelDetectorGeometry::kHScLabel, o.bhDigis, rng);
      fillClusters(e, o, *geometry, rng);
      fillTruthAndSums(e, o, rng);
    }
    // The writers come from the manager's own configuration rather than a copy, so a writer added
    // there is measured here too, provided its inputs are declared and put above.
    const auto ntuples = edm::ParameterSet::fromFile(std::string(VEXEL_SOURCE_DIR) +
                                                     "/trigger/ntuples/data/VexelTriggerNtupleManager.json")
                             .getParameter<std::vector<edm::ParameterSet>>("Ntuples");
    for (const auto& entry : ntuples)
      bench.create(entry.getParameter<std::string>("NtupleName"), entry);
    std::size_t i = 0;
    for (auto _ : state) {
      state.PauseTiming();
      // The event number keeps rising from 1 while the contents repeat: the ninth iteration is
      // event 9 with the products of the first.
      bench.newEvent(edm::EventID(1, 1, i + 1));
      put(bench, events[i++ % events.size()]);
      state.ResumeTiming();
      bench.fill();
    }
    // The tree must be written before the file is closed. The size is read after the close, so
    // that it includes what closing writes.
    bench.tree().Write();
    file->Close();
    // Sizes are in units of 1000 bytes, averaged over the iterations of this run; fixed costs of
    // the file weigh more when there are few.
    state.counters["fileKB/event"] = double(file->GetSize()) / 1e3 / double(state.iterations());
    delete file;
    std::filesystem::remove(path);
    // One iteration is one event, so the reported item rate is events per second.
    state.SetItemsProcessed(state.iterations());
  }

}  // namespace

BENCHMARK(BM_NtupleFillPerEvent)->Unit(benchmark::kMillisecond);
