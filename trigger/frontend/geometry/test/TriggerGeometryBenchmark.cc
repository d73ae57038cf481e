// Per-call cost of the hot trigger-geometry lookups on the default detector and its mapping
// files: cell -> trigger cell, trigger cell -> module, cell -> module, links and size of a
// module, trigger-cell and module positions, and the tools' layer decoding.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {
  // Members are destroyed in reverse order of declaration, so tools, which is handed a raw pointer
  // to geometry, goes first, then geometry, then the detector it was built from. Keep this order
  // when adding members.
  struct Setup {
    std::shared_ptr<const VexelDetectorGeometry> detector = vexel::test::defaultDetector();
    std::unique_ptr<VexelTriggerGeometryBase> geometry;
    // Parallel lists: index i of each one belongs to the same random cell. Repeats are kept, so a
    // module that covers many of the drawn cells is looked up correspondingly often.
    std::vector<unsigned> cells, triggerCells, modules;
    VexelTriggerTools tools;

    Setup() {
      vexel::test::TriggerGeometryOptions o;
      o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
      o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
      o.moduleSize = 6;
      geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(o));
      tools.setGeometry(geometry.get());
      // The fixed seed makes repeated runs of one build query the same ids, which keeps their
      // timings comparable.
      std::mt19937 rng(12345);
      // Random valid cells: silicon of EE and HSi (most of the detector), tiles, Prow cells.
      for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel}) {
        const auto& g = *detector->geometry(label);
        const auto& c = g.topology().dddConstants();
        const std::vector<int> layers = c.layerNumbers();
        // Converting to std::string compares the text of the label rather than pointers. The
        // totals are 3 x 20000 + 2000 = 62000 cells.
        const int wanted = label == std::string(VexelDetectorGeometry::kProwLabel) ? 2000 : 20000;
        // The counter advances only for a cell that exists, so the loop runs until the wanted
        // number is reached and would not end for a section without valid cells.
        for (int found = 0; found < wanted;) {
          const int layer = layers[rng() % layers.size()];
          const int side = rng() % 2 ? 1 : -1;
          DetId id;
          if (c.isScintillator()) {
            const auto [first, last] = c.getREtaRange(layer);
            // The range is inclusive and the sign of the ring carries the side: rings 5 to 20 give
            // 5 + rng() % 16. Phi bins count from 1.
            id = VexScintillatorDetId(c.getTypeTrap(layer), layer, side * int(first + rng() % (last - first + 1)),
                                      int(1 + rng() % c.getPhiBins(layer)));
          } else {
            const auto& wafers = c.wafers(layer);
            const auto& w = wafers[rng() % wafers.size()];
            // u and v are drawn from the full 2n x 2n square, and g.present below discards the
            // pairs that name no cell of this wafer.
            const int n = c.getUVMax(w.type);
            const int u = rng() % (2 * n), v = rng() % (2 * n);
            id = c.isProw() ? DetId(ProwDetId(side, w.type, layer, w.u, w.v, u, v))
                            : DetId(VexSiliconDetId(c.detector(), side, w.type, layer, w.u, w.v, u, v));
          }
          if (!g.present(id))
            continue;
          ++found;
          cells.push_back(id.rawId());
        }
      }
      // Shuffling comes before the derived ids are looked up, so the three lists stay aligned and
      // the timed lookups jump between sections and layers instead of walking one section after
      // another.
      std::shuffle(cells.begin(), cells.end(), rng);
      for (unsigned cell : cells) {
        triggerCells.push_back(geometry->getTriggerCellFromCell(cell));
        modules.push_back(geometry->getModuleFromCell(cell));
      }
    }
  };

  // The static is built on the first call and shared by the benchmarks below. They call this
  // before perCall, so the costly construction stays outside the timed loop.
  const Setup& setup() {
    static const Setup s;
    return s;
  }

  // Times f over ids, starting again at the front when the list is used up. The list must not be
  // empty, because ids[0] is read before the index is tested.
  template <typename F>
  void perCall(benchmark::State& state, const std::vector<unsigned>& ids, F&& f) {
    std::size_t i = 0;
    for (auto _ : state) {
      // Without DoNotOptimize the compiler could drop a lookup whose result is not used.
      benchmark::DoNotOptimize(f(ids[i]));
      if (++i == ids.size())
        i = 0;
    }
    // One id is handled per iteration, so the reported item rate is lookups per second.
    state.SetItemsProcessed(state.iterations());
  }
}  // namespace

static void BM_TriggerCellFromCell(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.cells, [&](unsigned id) { return s.geometry->getTriggerCellFromCell(id); });
}
BENCHMARK(BM_TriggerCellFromCell);

static void BM_ModuleFromTriggerCell(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.triggerCells, [&](unsigned id) { return s.geometry->getModuleFromTriggerCell(id); });
}
BENCHMARK(BM_ModuleFromTriggerCell);

static void BM_ModuleFromCell(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.cells, [&](unsigned id) { return s.geometry->getModuleFromCell(id); });
}
BENCHMARK(BM_ModuleFromCell);

static void BM_LinksInModule(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.modules, [&](unsigned id) { return s.geometry->getLinksInModule(id); });
}
BENCHMARK(BM_LinksInModule);

static void BM_ModuleSize(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.modules, [&](unsigned id) { return s.geometry->getModuleSize(id); });
}
BENCHMARK(BM_ModuleSize);

static void BM_ValidCell(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.cells, [&](unsigned id) { return s.geometry->validCell(id); });
}
BENCHMARK(BM_ValidCell);

static void BM_TriggerCellPosition(benchmark::State& state) {
  const auto& s = setup();
  // Returning one coordinate hands perCall a plain number, while the whole position still has to
  // be obtained.
  perCall(state, s.triggerCells, [&](unsigned id) { return s.geometry->getTriggerCellPosition(id).x(); });
}
BENCHMARK(BM_TriggerCellPosition);

static void BM_ModulePosition(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.modules, [&](unsigned id) { return s.geometry->getModulePosition(id).x(); });
}
BENCHMARK(BM_ModulePosition);

static void BM_CellsFromTriggerCell(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.triggerCells, [&](unsigned id) { return s.geometry->getCellsFromTriggerCell(id).size(); });
}
BENCHMARK(BM_CellsFromTriggerCell);

static void BM_ToolsLayerWithOffset(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.triggerCells, [&](unsigned id) { return s.tools.layerWithOffset(DetId(id)); });
}
BENCHMARK(BM_ToolsLayerWithOffset);

static void BM_ToolsTCEta(benchmark::State& state) {
  const auto& s = setup();
  perCall(state, s.triggerCells, [&](unsigned id) { return s.tools.getTCEta(DetId(id)); });
}
BENCHMARK(BM_ToolsTCEta);
