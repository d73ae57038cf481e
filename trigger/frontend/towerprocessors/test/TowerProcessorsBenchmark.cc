// Tower-map and tower building per event over the built-in detector's trigger geometry: module
// sums spread over both endcaps and every layer with a map, and the trigger cells of 2D clusters.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTowerMap.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"
#include "trigger/testing/TowerTestFixtures.h"

namespace {

  using namespace towertest;
  using TowerInput = std::pair<edm::Handle<BXVector<l1t::VexelTowerMap>>, edm::Handle<BXVector<l1t::VexelCluster>>>;

  // Repeats the builder's layer rule, 13 odd EE layers and 21 hadronic ones. It has to stay in
  // step with that rule, because a primitive in a layer without a map makes the processors throw.
  // The list is computed once, on first use.
  const std::vector<unsigned>& mapLayers() {
    static const std::vector<unsigned> layers = [] {
      std::vector<unsigned> l;
      for (unsigned i = 1; i <= kTotalLayers; ++i)
        if (i > kEELayers || i % 2 == 1)
          l.push_back(i);
      return l;
    }();
    return layers;
  }

  // Clusters hold pointers to the cells, and the benchmarks make handles to these members, so the
  // event is kept on the heap at a fixed address and must outlive both.
  struct Event {
    BXVector<l1t::VexelTriggerSums> sums{0, 0, 0};
    BXVector<l1t::VexelTriggerCell> cells{0, 0, 0};
    BXVector<l1t::VexelCluster> clusters{0, 0, 0};
  };

  std::unique_ptr<Event> makeEvent(int nSums, int nCells) {
    auto e = std::make_unique<Event>();
    // The fixed seed gives the same event on every run, which keeps timings comparable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> eta(1.5, 3.0), phi(-kPi, kPi), pt(0.01, 2.0);
    std::uniform_int_distribution<std::size_t> layer(0, mapLayers().size() - 1);
    for (int i = 0; i < nSums; ++i)
      e->sums.push_back(0, sumAt(mapLayers()[layer(rng)], pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng)));
    for (int i = 0; i < nCells; ++i)
      e->cells.push_back(0, cellAt(mapLayers()[layer(rng)], pt(rng), (i % 2 ? 1 : -1) * eta(rng), phi(rng), 0., i));
    // The cells are complete before anything points to them, since growing the collection
    // afterwards could move them.
    const edm::Handle<BXVector<l1t::VexelTriggerCell>> h(&e->cells, edm::ProductID(3));
    // Groups cells by four and leaves out an incomplete last group: 10 cells give two clusters,
    // and cells 8 and 9 stay unclustered. With no cells the loop does not start.
    for (int i = 0; i + 3 < nCells; i += 4) {
      l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(h, unsigned(i)));
      for (int k = 1; k < 4; ++k)
        c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(h, unsigned(i + k)));
      e->clusters.push_back(0, c);
    }
    return e;
  }

  edm::EventSetupImpl& setup() {
    static edm::EventSetupImpl impl;
    // A static initialiser runs once, so the geometry is registered a single time however many
    // benchmarks ask for the setup. The empty deleter leaves the geometry with its real owner.
    static const bool filled = [] {
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(&triggerGeometry(), [](const VexelTriggerGeometryBase*) {}));
      return true;
    }();
    (void)filled;
    return impl;
  }

  // Serves both processors. The tower-map processor's constructor reads just the nested
  // parameters, so the flag makes no difference to it.
  edm::ParameterSet processorConfig(const char* name, bool includeTrigCells) {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", name);
    p.addParameter<bool>("includeTrigCells", includeTrigCells);
    p.addParameter<edm::ParameterSet>("towermap_parameters", towerMapConfig());
    return p;
  }

  void BM_TowerMapsPerEvent(benchmark::State& state) {
    const auto es = setup().eventSetup();
    auto processor = VexelTowerMapFactory::get()->create("VexelTowerMapProcessor",
                                                         processorConfig("VexelTowerMapProcessor", false));
    const auto event = makeEvent(int(state.range(0)), 0);
    const edm::Handle<BXVector<l1t::VexelTriggerSums>> sums(&event->sums, edm::ProductID(1));
    for (auto _ : state) {
      // The output is created inside the timed loop so that every iteration starts empty; its
      // construction is part of the measured time, as is the geometry refresh inside run.
      BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
      processor->run(sums, maps, es);
      benchmark::DoNotOptimize(maps.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
  // The run with 0 sums measures the fixed cost of writing the 34 empty maps.
  BENCHMARK(BM_TowerMapsPerEvent)->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

  // The first argument sets the number of sums and also of cells, the second switches the cells
  // on. With 1000 cells there are 250 clusters.
  void BM_TowersPerEvent(benchmark::State& state) {
    const auto es = setup().eventSetup();
    const bool includeTrigCells = state.range(1) != 0;
    auto mapProcessor = VexelTowerMapFactory::get()->create("VexelTowerMapProcessor",
                                                            processorConfig("VexelTowerMapProcessor", false));
    auto processor = VexelTowerFactory::get()->create("VexelTowerProcessor",
                                                      processorConfig("VexelTowerProcessor", includeTrigCells));
    // Needed once before the loop, because this processor's run does not refresh its builder.
    processor->eventSetup(es);
    const auto event = makeEvent(int(state.range(0)), int(state.range(0)));
    BXVector<l1t::VexelTowerMap> maps(0, 0, 0);
    // The input maps are made outside the loop, so only the tower step is timed.
    mapProcessor->run(edm::Handle<BXVector<l1t::VexelTriggerSums>>(&event->sums, edm::ProductID(1)), maps, es);
    const TowerInput input(edm::Handle<BXVector<l1t::VexelTowerMap>>(&maps, edm::ProductID(2)),
                           edm::Handle<BXVector<l1t::VexelCluster>>(&event->clusters, edm::ProductID(4)));
    for (auto _ : state) {
      BXVector<l1t::VexelTower> towers(0, 0, 0);
      processor->run(input, towers, es);
      benchmark::DoNotOptimize(towers.size());
    }
  }
  // Comparing the first two settings isolates the cost of mapping the cluster cells.
  BENCHMARK(BM_TowersPerEvent)->Args({1000, 0})->Args({1000, 1})->Args({5000, 1})->Unit(benchmark::kMicrosecond);

  void BM_TowerOfTriggerCell(benchmark::State& state) {
    const VexelTriggerTowerGeometryHelper helper(towerConfig());
    const auto event = makeEvent(0, 4096);
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(helper.getTriggerTower(event->cells[unsigned(i)]));
      // Works as a wrap-around because 4096 is a power of two: 4095 + 1 = 4096, and 4096 & 4095 =
      // 0.
      i = (i + 1) & 4095;
    }
  }
  BENCHMARK(BM_TowerOfTriggerCell);

}  // namespace
