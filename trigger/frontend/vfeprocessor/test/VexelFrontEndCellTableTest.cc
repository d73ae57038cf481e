/*
 * Checks a lookup table built from a trigger geometry against that geometry's own queries, on ids
 * it should hold, ids just beside them, and ids it leaves to the geometry. The helpers build the
 * detector and geometry, list the cells and compare one answer at a time, so the first two tests
 * differ mainly in the geometry they feed in. A third test has several threads request and fill
 * one shared table. The last runs the whole processor twice over the same event, once through the
 * table and once without it, and expects equal trigger cells.
 */
#include <gtest/gtest.h>

#include <CLHEP/Random/JamesRandom.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/digisource/SyntheticDigiMaker.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/base/VexelProcessorBase.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryV9Imp2.h"
#include "trigger/frontend/vfeprocessor/VexelFrontEndCellTable.h"
#include "trigger/testing/SimpleTriggerGeometry.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {

  using Table = VexelFrontEndCellTable;

  // The built-in detector's trigger geometry with module 0 and one whole layer disconnected.
  const VexelDetectorGeometry& builtInDetector() {
    // Made on the first call and kept to the end of the program, so the returned reference, and
    // raw pointers taken from the detector, stay usable in every test.
    static const auto detector = vexel::test::defaultDetector();
    return *detector;
  }

  std::shared_ptr<const VexelTriggerGeometryBase> builtInGeometry() {
    vexel::test::TriggerGeometryOptions o;
    o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
    o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
    o.moduleSize = 6;
    // Cells of these modules are what the first test counts as dropped; with nothing disconnected
    // its check that some cells drop would lose its ground.
    o.disconnectedModules = {0};
    o.disconnectedLayers = {5};
    return vexel::test::makeTriggerGeometry(builtInDetector(), vexel::test::triggerGeometryConfig(o));
  }

  // The valid cells of the sections the table holds: silicon cells and tiles.
  std::vector<DetId> tableCells(const VexelTriggerGeometryBase& g) {
    // A copy, since the other two sections are appended to it. The order is EE first, then the
    // other silicon section, then tiles; Prow is left out because the table answers kAsk for its
    // cells.
    std::vector<DetId> cells = g.eeSectionGeometry()->getValidDetIds();
    for (const VexelGeometry* section : {g.hsiSectionGeometry(), g.hscSectionGeometry()}) {
      const auto& ids = section->getValidDetIds();
      cells.insert(cells.end(), ids.begin(), ids.end());
    }
    return cells;
  }

  // The table's answer for a cell agrees with the geometry's queries; kAsk is always allowed.
  void expectAgrees(const VexelTriggerGeometryBase& g, const Table& table, std::uint32_t cell, bool withEntry) {
    const Table::Cell answer = table.find(cell);
    if (answer.status == Table::kAsk)
      return;
    // The module is asked for only when the cell is valid: callers also pass altered ids that may
    // name no cell at all.
    const bool kept = g.validCell(cell) && !g.disconnectedModule(g.getModuleFromCell(cell));
    ASSERT_EQ(answer.status == Table::kKept, kept) << std::hex << cell;
    if (!kept)
      return;
    ASSERT_EQ(answer.triggerCell, g.getTriggerCellFromCell(cell)) << std::hex << cell;
    // The entry number is used as an index just below, so it must be in range before the table is
    // read with it.
    ASSERT_LT(answer.entry, table.numberOfEntries());
    if (!withEntry)
      return;
    // Computed afresh from the geometry, which makes exact comparison of the floating-point fields
    // right: the stored entry must hold the same results, not close ones.
    const auto expected = VexelTriggerCellPositionTable::makeEntry(g, answer.triggerCell);
    // Storage lent to the call. The result is held by reference, so the spare has to live as long
    // as that reference is read.
    Table::Entry spare;
    const auto& e = table.entry(answer.entry, answer.triggerCell, spare);
    ASSERT_EQ(e.id, expected.id);
    ASSERT_EQ(e.position, expected.position);
    ASSERT_EQ(e.direction.eta, expected.direction.eta);
    ASSERT_EQ(e.direction.phi, expected.direction.phi);
    ASSERT_EQ(e.direction.sinhEta, expected.direction.sinhEta);
    ASSERT_EQ(e.direction.coshEta, expected.direction.coshEta);
    ASSERT_EQ(e.direction.cosPhi, expected.direction.cosPhi);
    ASSERT_EQ(e.direction.sinPhi, expected.direction.sinPhi);
  }

  TEST(FrontEndCellTable, AnswersAreTheBuiltInGeometrysForEveryCell) {
    const auto geometry = builtInGeometry();
    const auto start = std::chrono::steady_clock::now();
    // Constructed directly instead of through derivedTable, so the time printed is that of one
    // build.
    const Table table(*geometry);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "table of " << table.numberOfWafers() << " wafers, " << table.numberOfTiles() << " tiles and "
              << table.numberOfEntries() << " trigger cells built in " << seconds << " s\n";
    // Every wafer of the mapping file is known: building the table warns about none.
    EXPECT_EQ(dynamic_cast<const VexelTriggerGeometryV9Imp2&>(*geometry).numberOfWafersWarnedAbout(), 0u);
    const auto cells = tableCells(*geometry);
    std::size_t asked = 0, dropped = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::uint32_t raw = cells[i].rawId();
      const auto answer = table.find(raw);
      asked += answer.status == Table::kAsk;
      dropped += answer.status == Table::kDropped;
      // Every cell against the queries, every 16th against the position too.
      expectAgrees(*geometry, table, raw, i % 16 == 0);
      // Flipping bits 26 and 27 one at a time reaches two other values of that two-bit field: from
      // 1 they give 0 and 3. Positions are not compared for these ids.
      if (i % 64 == 0) {
        // Neighbouring positions (some outside the wafer, the layer or the ring), other wafer
        // types and tile flags.
        for (const std::uint32_t other : {raw + 1, raw - 1, raw + 32, raw - 32, raw + 512, raw - 512, raw ^ (1u << 22),
                                          raw ^ (1u << 23), raw ^ (1u << 26), raw ^ (2u << 26)})
          expectAgrees(*geometry, table, other, false);
      }
      // A failed ASSERT inside expectAgrees leaves only that helper, so the loop has to look for
      // it, or one fault could be reported for a great many cells.
      if (::testing::Test::HasFatalFailure())
        return;
    }
    // Every wafer and tile row of the built-in geometry fits the table; the disconnected ones drop
    // their cells.
    EXPECT_EQ(asked, 0u);
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(table.numberOfTiles(), 0u);
    // Prow cells and ids of other detectors are left to the geometry.
    EXPECT_EQ(table.find(geometry->prowSectionGeometry()->getValidDetIds().front().rawId()).status, Table::kAsk);
    EXPECT_EQ(table.find(0).status, Table::kAsk);
  }

  TEST(FrontEndCellTable, InvalidCellsAndDisconnectedModulesOfATestGeometry) {
    vfetest::SimpleTriggerGeometry geometry;
    const auto cells = tableCells(geometry);
    // Stops the test here if the list is short, because cells 3 and 50 are indexed below.
    ASSERT_GT(cells.size(), 100u);
    // Both sets are filled before the table is built from the geometry. One cell is made invalid
    // by its id alone, while the disconnection covers the whole module of cell 50.
    geometry.invalid.insert(cells[3].rawId());
    geometry.disconnected.insert(geometry.getModuleFromCell(cells[50].rawId()));
    const Table table(geometry);
    EXPECT_EQ(table.find(cells[3].rawId()).status, Table::kDropped);
    EXPECT_EQ(table.find(cells[50].rawId()).status, Table::kDropped);
    for (std::size_t i = 0; i < cells.size(); ++i)
      expectAgrees(geometry, table, cells[i].rawId(), true);
  }

  TEST(FrontEndCellTable, StreamsShareOneTableFromTheFirstRequest) {
    // Several threads ask for the table of a new geometry at once, then make and read the entries
    // of the trigger cells of their share of the cells: neighbouring cells (one trigger cell) go
    // to different threads, so most entries are made while others ask for them.
    const auto geometry = builtInGeometry();
    auto cells = tableCells(*geometry);
    cells.resize(cells.size() / 4);
    // Both vectors get their full size before a thread starts. Each thread writes only its own
    // element, so no lock is needed and no element moves.
    std::vector<const Table*> seen(6, nullptr);
    std::vector<std::vector<Table::Entry>> found(seen.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] {
        const Table& table = geometry->derivedTable<Table>();
        seen[t] = &table;
        // With six threads, thread 2 takes cells 2, 8, 14 and so on.
        for (std::size_t i = t; i < cells.size(); i += seen.size()) {
          const auto answer = table.find(cells[i].rawId());
          Table::Entry spare;
          // The entry is copied, so the spare may end with the iteration. A cell that is not kept
          // still pushes an empty entry, which keeps the results in step with the cells.
          found[t].push_back(answer.status == Table::kKept ? table.entry(answer.entry, answer.triggerCell, spare)
                                                           : Table::Entry{});
        }
      });
    for (auto& thread : threads)
      thread.join();
    const Table& table = geometry->derivedTable<Table>();
    for (std::size_t t = 0; t < seen.size(); ++t) {
      EXPECT_EQ(seen[t], &table);
      std::size_t k = 0;
      // k advances even when a cell is skipped: for thread 2, cell 14 is result 2.
      for (std::size_t i = t; i < cells.size(); i += seen.size(), ++k) {
        const auto answer = table.find(cells[i].rawId());
        if (answer.status != Table::kKept)
          continue;
        const auto expected = VexelTriggerCellPositionTable::makeEntry(*geometry, answer.triggerCell);
        ASSERT_EQ(found[t][k].id, expected.id) << t << " " << i;
        ASSERT_EQ(found[t][k].position, expected.position);
        ASSERT_EQ(found[t][k].direction.sinhEta, expected.direction.sinhEta);
        ASSERT_EQ(found[t][k].direction.cosPhi, expected.direction.cosPhi);
        Table::Entry spare;
        // Once made, an entry is returned from the table's own storage and not through the spare,
        // hence the comparison of addresses.
        ASSERT_EQ(&table.entry(answer.entry, answer.triggerCell, spare), table.whereIs(answer.entry));
      }
    }
  }

  // Forwards every query the front end makes to another geometry: its cell table is its own, so a
  // processor given it while the event setup holds the other one takes the geometry's answers.
  class Forwarding : public vexel::test::TriggerGeometryStub {
  public:
    explicit Forwarding(const VexelTriggerGeometryBase& g) : TriggerGeometryStub("Forwarding"), g_(g) {
      initialize(g.eeSectionGeometry(), g.hsiSectionGeometry(), g.hscSectionGeometry(), g.prowSectionGeometry());
    }
    unsigned getTriggerCellFromCell(unsigned c) const override { return g_.getTriggerCellFromCell(c); }
    unsigned getModuleFromCell(unsigned c) const override { return g_.getModuleFromCell(c); }
    GlobalPoint getTriggerCellPosition(unsigned tc) const override { return g_.getTriggerCellPosition(tc); }
    bool validCell(unsigned c) const override { return g_.validCell(c); }
    bool disconnectedModule(unsigned m) const override { return g_.disconnectedModule(m); }
    unsigned lastTriggerLayer() const override { return g_.lastTriggerLayer(); }

  private:
    // Not owned: the wrapped geometry must outlive this object.
    const VexelTriggerGeometryBase& g_;
  };

  TEST(FrontEndCellTable, ProcessorOutputEqualsTheGeometryPath) {
    const auto geometry = builtInGeometry();
    const auto& d = builtInDetector();
    vexel::SyntheticDigiMaker maker(edm::ParameterSet::fromJsonText(
        R"({"EE": {"noiseOccupancy": 0.005}, "HEfront": {"noiseOccupancy": 0.005},
            "HEback": {"noiseOccupancy": 0.005}, "Prow": {"noiseOccupancy": 0.005}})"));
    maker.setGeometry(
        {d.geometry(VexelDetectorGeometry::kEELabel).get(), d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
         d.geometry(VexelDetectorGeometry::kHScLabel).get(), d.geometry(VexelDetectorGeometry::kProwLabel).get()});
    // A fixed seed gives the same event on every run.
    CLHEP::HepJamesRandom engine(18);
    std::array<VexFrameCollection, vexel::SyntheticDigiMaker::kNSections> event;
    maker.make(engine, event);

    edm::EventSetupImpl impl;
    // Both passes see this geometry in the event setup. The forwarding one differs from it by
    // address, which turns the processor's cell table off.
    impl.put<CaloGeometryRecord, VexelTriggerGeometryBase>(geometry);
    const edm::EventSetup es = impl.eventSetup();
    const auto conf = edm::ParameterSet::fromFile(
        vexel::test::sourcePath("trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json"));
    const Forwarding forwarding(*geometry);
    BXVector<l1t::VexelTriggerCell> fast(0, 0, 0), slow(0, 0, 0);
    // The cast gives both pairs the same type, as the braced list requires.
    for (auto [g, out] : {std::pair{geometry.get(), &fast},
                          std::pair{static_cast<const VexelTriggerGeometryBase*>(&forwarding), &slow}}) {
      // A new processor for each pass, so no buffers or table pointers carry over from the other.
      auto processor = VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", conf);
      // Must precede run, which throws on a non-empty collection when no geometry is set.
      processor->setTriggerGeometry(g);
      for (const auto& collection : event)
        processor->run(collection, *out, es);
    }
    // Two empty outputs would also be equal, so a minimum size is required first.
    ASSERT_GT(fast.size(), 1000u);
    ASSERT_EQ(fast.size(), slow.size());
    for (unsigned i = 0; i < fast.size(); ++i) {
      const auto &a = fast.at(0, i), &b = slow.at(0, i);
      // Fatal, unlike the checks after it: once ids differ the two outputs are out of step and
      // comparing further pairs says nothing.
      ASSERT_EQ(a.detId(), b.detId()) << i;
      EXPECT_EQ(a.hwPt(), b.hwPt());
      EXPECT_EQ(a.compressedCharge(), b.compressedCharge());
      EXPECT_EQ(a.uncompressedCharge(), b.uncompressedCharge());
      EXPECT_EQ(a.mipPt(), b.mipPt());
      EXPECT_EQ(a.position(), b.position());
      EXPECT_EQ(a.p4(), b.p4());
      EXPECT_EQ(a.polarP4(), b.polarP4());
    }
  }

}  // namespace
