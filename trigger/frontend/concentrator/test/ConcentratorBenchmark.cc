// Cost of the concentrator per trigger cell, for threshold selection, best choice and super
// trigger cells (each energy division), with and without coarsening, on the built-in detector
// and its trigger geometry. The input is one event of trigger cells: every trigger cell of the
// wafers and tile modules hit by 1000 random cells of each section, with exponentially falling energies,
// module by module, or ("_id_order") in trigger-cell id order as the front end gives them.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/concentrator/VexelConcentratorProcessorSelection.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {

  // Owns the detector, the geometry and the two orderings of the event. The processors get a raw
  // pointer to this geometry, so the object has to outlive them.
  struct Setup {
    std::shared_ptr<const VexelDetectorGeometry> detector = vexel::test::defaultDetector();
    std::shared_ptr<VexelTriggerGeometryBase> geometry;
    edm::EventSetupImpl impl;
    BXVector<l1t::VexelTriggerCell> cells{0, 0, 0};
    // The same cells in trigger-cell id order, as the front end hands them over: the cells of a
    // module that spans several wafers then lie apart.
    BXVector<l1t::VexelTriggerCell> cellsInIdOrder{0, 0, 0};

    Setup() {
      vexel::test::TriggerGeometryOptions o;
      o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
      o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
      o.moduleSize = 6;
      geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(o));
      // The event setup shares ownership of the same geometry object that the processors receive
      // directly, so both routes lead to one set of caches.
      impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(std::shared_ptr<const VexelTriggerGeometryBase>(geometry));

      // The fixed seed repeats the same event from run to run with a given standard library. The
      // exponential distribution and the set's iteration order are implementation-defined, so
      // another library may produce a different event.
      std::mt19937 rng(2026);
      // A set, because several random cells can fall into one module: it must contribute its
      // trigger cells once. The three sections with 1000 draws each give at most 3000 modules.
      std::unordered_set<unsigned> modules;
      for (const char* label :
           {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel, VexelDetectorGeometry::kHScLabel}) {
        const auto& ids = detector->geometry(label)->getValidDetIds();
        for (int k = 0; k < 1000; ++k)
          modules.insert(geometry->getModuleFromCell(ids[rng() % ids.size()].rawId()));
      }
      // The parameter is the rate, so the mean energy is 3.
      std::exponential_distribution<double> energy(1. / 3.);
      for (unsigned module : modules)
        for (unsigned tc : geometry->getTriggerCellsFromModule(module)) {
          // One draw sets all three energies of a cell consistently: a value of 3 gives pt 0.03,
          // hardware pt 150 and MIP energy 3.
          const double mip = energy(rng);
          // The direction (2.2, 0.3) is the same for each cell; the real location comes from
          // setPosition below.
          l1t::VexelTriggerCell cell(l1t::VexelTriggerCell::PolarLorentzVector(0.01 * mip, 2.2, 0.3, 0.), int(50 * mip),
                                     0, 0, 0, tc);
          cell.setMipPt(mip);
          cell.setPosition(geometry->getTriggerCellPosition(tc));
          cells.push_back(0, cell);
        }
      // Sorting works on a copy, so that `cells` keeps its module-by-module order for the other
      // benchmarks.
      std::vector<l1t::VexelTriggerCell> sorted(cells.begin(0), cells.end(0));
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto& a, const auto& b) { return a.detId() < b.detId(); });
      for (const auto& cell : sorted)
        cellsInIdOrder.push_back(0, cell);
    }
  };

  Setup& setup() {
    // Built on the first call and then shared by all benchmarks, so the costly geometry is made
    // once, outside the timed loops.
    static Setup s;
    return s;
  }

  // Builds one processor for the given settings, runs it once untimed, then times repeated runs
  // over the same event. The same method and coarsening flag apply to all three sections.
  void runConcentrator(benchmark::State& state, const std::string& method, const std::string& division, bool coarsen,
                       bool idOrder = false) {
    Setup& s = setup();
    const BXVector<l1t::VexelTriggerCell>& cells = idOrder ? s.cellsInIdOrder : s.cells;
    // The producer's own configuration supplies the remaining parameters; the three set below
    // override what a benchmark varies.
    auto conf = edm::ParameterSet::fromFile(
        vexel::test::sourcePath("trigger/frontend/producers/data/VexelConcentratorProcessorSelection.json"));
    conf.addParameter<std::vector<std::string>>("Method", {method, method, method});
    conf.addParameter<std::string>("type_energy_division", division);
    conf.addParameter<std::vector<unsigned>>("coarsenTriggerCells",
                                             coarsen ? std::vector<unsigned>{1, 1, 1} : std::vector<unsigned>{0, 0, 0});
    VexelConcentratorProcessorSelection processor(conf);
    // Has to come before the first run, which needs the geometry.
    processor.setTriggerGeometry(s.geometry.get());
    const edm::Handle<BXVector<l1t::VexelTriggerCell>> input(&cells, edm::ProductID(1));
    const edm::EventSetup es = s.impl.eventSetup();
    // Lives outside the loop so that the count of the last iteration is still there for the
    // counters.
    std::size_t selected = 0;
    // Makes new output collections per call, so their allocation and, at the end of each
    // iteration, their destruction are part of the measured time.
    auto once = [&] {
      std::tuple<BXVector<l1t::VexelTriggerCell>, BXVector<l1t::VexelTriggerSums>, BXVector<l1t::VexelConcentratorData>>
          out{BXVector<l1t::VexelTriggerCell>(0, 0, 0), BXVector<l1t::VexelTriggerSums>(0, 0, 0),
              BXVector<l1t::VexelConcentratorData>(0, 0, 0)};
      processor.run(input, out, es);
      return out;
    };
    once();  // fills the geometry's caches and the processor's reused buffers
    for (auto _ : state) {
      auto out = once();
      selected = std::get<0>(out).size();
      benchmark::DoNotOptimize(out);
    }
    // Counts input cells, not selected ones: 10 iterations over 5000 cells are 50000 items, which
    // makes the item rate comparable between methods.
    state.SetItemsProcessed(int64_t(state.iterations()) * cells.size());
    state.counters["cells"] = double(cells.size());
    state.counters["selected"] = double(selected);
  }

}  // namespace

BENCHMARK_CAPTURE(runConcentrator, threshold, std::string("thresholdSelect"), std::string("superTriggerCell"), false)
    ->Unit(benchmark::kMillisecond);
// The last argument switches to the id-ordered event. Compared with `threshold`, this shows the
// cost of gathering modules whose cells lie apart.
BENCHMARK_CAPTURE(runConcentrator, threshold_id_order, std::string("thresholdSelect"), std::string("superTriggerCell"),
                  false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runConcentrator, best_choice_id_order, std::string("bestChoiceSelect"),
                  std::string("superTriggerCell"), false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runConcentrator, threshold_coarsened, std::string("thresholdSelect"), std::string("superTriggerCell"),
                  true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runConcentrator, best_choice, std::string("bestChoiceSelect"), std::string("superTriggerCell"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runConcentrator, super_trigger_cell, std::string("superTriggerCellSelect"),
                  std::string("superTriggerCell"), false)
    ->Unit(benchmark::kMillisecond);
// This and the next benchmark differ from `super_trigger_cell` in the energy division alone, so
// the time differences come from the division.
BENCHMARK_CAPTURE(runConcentrator, super_trigger_cell_equal_share, std::string("superTriggerCellSelect"),
                  std::string("equalShare"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runConcentrator, super_trigger_cell_one_bit_fraction, std::string("superTriggerCellSelect"),
                  std::string("oneBitFraction"), false)
    ->Unit(benchmark::kMillisecond);
// Uses the equal share, so its uncoarsened counterpart is `super_trigger_cell_equal_share`.
BENCHMARK_CAPTURE(runConcentrator, super_trigger_cell_coarsened, std::string("superTriggerCellSelect"),
                  std::string("equalShare"), true)
    ->Unit(benchmark::kMillisecond);
