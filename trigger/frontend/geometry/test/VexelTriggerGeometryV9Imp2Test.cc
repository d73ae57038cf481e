// The trigger geometry of the built-in detector: configuration, mapping files, tables, queries,
// round trips over the whole test detector, the completeness of the default mapping files, and
// the event-setup producer.

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/ESProducer.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexSiliconDetIdToROC.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/testing/LogCapture.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryV9Imp2.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

using vexel::test::makeTriggerGeometry;
using vexel::test::triggerGeometryConfig;
using vexel::test::TriggerGeometryOptions;
namespace fs = std::filesystem;

namespace {
  // A folder of small files for one test.
  class FixtureFiles {
  public:
    // The process id in the folder name keeps test processes that run at the same time apart.
    // Within one process the name alone separates fixtures, so each test needs its own.
    explicit FixtureFiles(const std::string& name)
        : dir_(fs::temp_directory_path() / ("vexel-trigger-geometry-" + name + "-" + std::to_string(::getpid()))) {
      fs::create_directories(dir_);
    }
    ~FixtureFiles() {
      std::error_code ec;
      // The overload with an error code reports a failed removal through ec instead of throwing,
      // which would end the program if it left a destructor.
      fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
      const fs::path p = dir_ / name;
      // The temporary stream is closed at the end of this statement, so the text is on file before
      // the path is returned. Writing the same name again replaces the old content, which the
      // tests that loop over cases rely on.
      std::ofstream(p) << text;
      return p.string();
    }

  private:
    fs::path dir_;
  };

  const VexelTriggerGeometryV9Imp2& imp(const VexelTriggerGeometryBase& g) {
    // Casting a reference throws std::bad_cast when the geometry is of another class, so a wrong
    // type fails the test rather than yielding a null pointer.
    return dynamic_cast<const VexelTriggerGeometryV9Imp2&>(g);
  }

  // A detector with 28 EE and 22 silicon hadronic layers (few wafers each) and one scintillator
  // layer whose first ring is 5.
  std::shared_ptr<const VexelDetectorGeometry> layerTableDetector() {
    // Builds the JSON entries of n layers, numbered from 1 and spaced by one unit in z. With z0 =
    // 350 and n = 22 the last layer lies at 372, the same z as the scintillator layer below.
    auto siliconLayers = [](int n, double z0) {
      std::string s;
      // The comma goes before every entry but the first, since JSON allows none after the last.
      for (int i = 1; i <= n; ++i)
        s += (i > 1 ? "," : "") + std::string(R"({"layer": )") + std::to_string(i) + R"(, "z": )" +
             std::to_string(z0 + i) + R"(, "rMin": 20.0, "rMax": 36.0})";
      return s;
    };
    // Gives 21 ring radii, 40, 42, ... 80, which are the bounds that ring numbers up to 20 refer
    // to.
    std::string rings;
    for (int i = 0; i <= 20; ++i)
      rings += (i ? "," : "") + std::to_string(40 + 2 * i);
    const std::string text =
        R"({"description": "layer-table fixture", "sections": [
          {"name": "VexelEESensitive", "detector": 8, "waferSize": 16.72, "waferGap": 0.08,
           "thicknessRadii": [30.0, 40.0], "layers": [)" +
        siliconLayers(28, 300) + R"(]},
          {"name": "VexelHESiliconSensitive", "detector": 9, "waferSize": 16.72, "waferGap": 0.08,
           "thicknessRadii": [30.0, 40.0], "layers": [)" +
        siliconLayers(22, 350) + R"(]},
          {"name": "VexelHEScintillatorSensitive", "detector": 10, "ringRadii": [)" +
        rings + R"(], "layers": [
           {"layer": 22, "z": 372.0, "firstRing": 5, "lastRing": 20, "nPhi": 36, "type": 0, "sipmRadius": 60.0}]}]})";
    return std::make_shared<const VexelDetectorGeometry>(
        std::make_shared<const VexelGeometryDescription>(VexelGeometryDescription::parse(text, "layer-table fixture")));
  }

  // Keeps the texts in log order and drops other severities and categories, so unrelated messages
  // cannot disturb the comparisons.
  std::vector<std::string> warnings(const edm::test::LogCapture& capture) {
    std::vector<std::string> out;
    for (const auto& m : capture.messages())
      if (m.severity == edm::Severity::Warning && m.category == "VexelTriggerGeometry")
        out.push_back(m.text);
    return out;
  }

  // Turns the outcome of f into a string that can be compared: the category of a vyr::Exception,
  // "other" for another standard exception, "none" when nothing is thrown. Context lines are
  // appended, so the caller must pass an empty string. An exception outside both types passes
  // through.
  template <typename F>
  std::string errorCategoryOf(F&& f, std::string* message = nullptr, std::string* context = nullptr) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      if (message)
        *message = e.message();
      if (context)
        for (const auto& line : e.context())
          *context += line + "\n";
      return e.category();
    } catch (const std::exception& e) {
      if (message)
        *message = e.what();
      return "other";
    }
    return "none";
  }

  // Runs the constructor only, without initialize, so it checks the parameters but touches no
  // detector and no mapping file. The object is created directly in the caller's place, so the
  // class need not be copyable.
  VexelTriggerGeometryV9Imp2 construct(const TriggerGeometryOptions& o) {
    return VexelTriggerGeometryV9Imp2(triggerGeometryConfig(o));
  }

  // The trigger cell within the wafer is fixed at (1, 1), because the queries that use this helper
  // depend on layer and wafer alone.
  unsigned eeTriggerCell(int layer, int u, int v, int type = 0, int side = 1) {
    return VexelTriggerDetId(VexelEETrigger, side, type, layer, u, v, 1, 1).rawId();
  }
  // The layer is the one within the section, without the EE offset: hadronic layer 3 is passed as
  // subdet 4, layer 3.
  unsigned siliconModule(int subdet, int layer, int module, int side = 1) {
    return VexelDetId(subdet, side, layer, 1, module, 255).rawId();
  }
}  // namespace

// ---- configuration ----

TEST(VexelTriggerGeometryV9Imp2Config, ScintillatorWaferEquivalentIsTheCeilingOfSquareOver48) {
  struct Case {
    unsigned moduleSize, wafers;
  };
  // The cases sit on both sides of a rounding step: 6 x 6 = 36 fits in one unit of 48, 7 x 7 = 49
  // needs a second, and 12 x 12 = 144 is exactly 3 and must not be rounded up to 4.
  for (const Case& c : {Case{1, 1}, Case{4, 1}, Case{6, 1}, Case{7, 2}, Case{8, 2}, Case{12, 3}}) {
    TriggerGeometryOptions o;
    o.moduleSize = c.moduleSize;
    EXPECT_EQ(construct(o).scintillatorWaferEquivalent(), c.wafers) << "module size " << c.moduleSize;
  }
}

TEST(VexelTriggerGeometryV9Imp2Config, MissingOrMistypedParameterIsAConfigurationError) {
  for (const char* name : {"TriggerGeometryName", "ScintillatorModuleSize", "L1TLinksMapping", "DisconnectedLayers"}) {
    // A fresh configuration is taken for each name, so exactly one parameter is absent at a time
    // and the error can only come from that one.
    auto p = triggerGeometryConfig();
    p.eraseParameter(name);
    EXPECT_THROW(VexelTriggerGeometryV9Imp2{p}, edm::Exception) << name;
  }
  auto p = triggerGeometryConfig();
  // Here the parameter is present under its right name but holds a string where a number is
  // expected.
  p.addParameter<std::string>("ScintillatorTriggerCellSize", "two");
  EXPECT_THROW(VexelTriggerGeometryV9Imp2{p}, edm::Exception);
}

TEST(VexelTriggerGeometryV9Imp2Config, ZeroScintillatorSizeIsRefusedInsteadOfDividingByZero) {
  TriggerGeometryOptions o;
  o.triggerCellSize = 0;
  EXPECT_EQ(errorCategoryOf([&] { construct(o); }), "BadConfiguration");
  // The trigger-cell size is made valid again, so the second refusal can only be due to the module
  // size.
  o.triggerCellSize = 2;
  o.moduleSize = 0;
  EXPECT_EQ(errorCategoryOf([&] { construct(o); }), "BadConfiguration");
}

TEST(VexelTriggerGeometryV9Imp2Config, ScintillatorSizesBeyondTheIdFieldsAreRefused) {
  struct Case {
    unsigned triggerCell, module;
    bool accepted;
  };
  // Each size has its own limit: 255 is accepted and 256 refused even when the other size is 1.
  // Their product is limited too: 16 x 31 = 496 and 255 x 2 = 510 pass, while 32 x 16 = 512 is
  // refused although both factors are small.
  for (const Case& c : {Case{4294967295u, 2, false}, Case{2, 100000, false}, Case{256, 1, false}, Case{1, 256, false},
                        Case{32, 16, false}, Case{255, 2, true}, Case{1, 255, true}, Case{16, 31, true}}) {
    TriggerGeometryOptions o;
    o.triggerCellSize = c.triggerCell;
    o.moduleSize = c.module;
    EXPECT_EQ(errorCategoryOf([&] { construct(o); }), c.accepted ? "none" : "BadConfiguration")
        << c.triggerCell << " x " << c.module;
  }
}

TEST(VexelTriggerGeometryV9Imp2Config, RegisteredInTheFactoryUnderItsName) {
  // The object comes from the factory and is not initialized, which is why it already knows its
  // name but has no section geometry yet.
  auto g = VexelTriggerGeometryFactory::get()->create("VexelTriggerGeometryV9Imp2", triggerGeometryConfig());
  ASSERT_NE(dynamic_cast<VexelTriggerGeometryV9Imp2*>(g.get()), nullptr);
  EXPECT_EQ(g->name(), "VexelTriggerGeometryV9Imp2");
  EXPECT_FALSE(g->hasProwGeometry());
  EXPECT_EQ(g->eeSectionGeometry(), nullptr);
}

// ---- layer table and keys ----

TEST(VexelTriggerGeometryV9Imp2Tables, TriggerLayersSkipDisconnectedLayers) {
  FixtureFiles files("layers");
  const auto detector = layerTableDetector();
  TriggerGeometryOptions o;
  o.modules = files.write("modules.txt", "");
  o.links = files.write("links.txt", "");
  // Disconnected layers are counted with the offset, so 30 is hadronic layer 30 - 28 = 2. It is
  // listed twice to show that a repeated entry is skipped once, not twice.
  o.disconnectedLayers = {3, 30, 30};
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o), false);
  const auto& table = imp(*g).triggerLayers();
  // The table is indexed by the layer with offset. Entry 0 stands for no layer, so 28 + 22 layers
  // need 51 entries.
  ASSERT_EQ(table.size(), 51u);
  std::vector<unsigned> expected(51, 0);
  unsigned next = 1;
  // A disconnected layer gets 0 and uses up no number, so later layers move down by the
  // disconnected ones before them: 29 becomes 28, 31 becomes 29, and 50 becomes 48.
  for (unsigned i = 1; i <= 50; ++i)
    expected[i] = (i == 3 || i == 30) ? 0 : next++;
  EXPECT_EQ(table, expected);
  EXPECT_EQ(table[2], 2u);
  EXPECT_EQ(table[4], 3u);
  EXPECT_EQ(table[29], 28u);
  EXPECT_EQ(table[31], 29u);
  EXPECT_EQ(table[50], 48u);
  EXPECT_EQ(g->lastTriggerLayer(), 48u);
  EXPECT_EQ(imp(*g).numberOfWafersInModules(), 0u);  // empty files build empty tables
  EXPECT_EQ(imp(*g).numberOfLinkEntries(), 0u);

  // Trigger layers of ids: a layer outside the table and a silicon cell give 0.
  EXPECT_EQ(g->triggerLayer(eeTriggerCell(4, 1, 0)), 3u);
  EXPECT_EQ(g->triggerLayer(VexelTriggerDetId(VexelHSiTrigger, 1, 0, 3, 1, 0, 1, 1).rawId()), 29u);  // 28 + 3
  EXPECT_EQ(g->triggerLayer(VexelTriggerDetId(VexelHSiTrigger, 1, 0, 2, 1, 0, 1, 1).rawId()), 0u);   // 30
  // Hadronic layer 30 would be 28 + 30 = 58, past the end of the 51 entries, so this checks that
  // the lookup tests its range.
  EXPECT_EQ(g->triggerLayer(VexelTriggerDetId(VexelHSiTrigger, 1, 0, 30, 1, 0, 1, 1).rawId()), 0u);
  EXPECT_EQ(g->triggerLayer(VexSiliconDetId(DetId::VexelEE, 1, 0, 5, 1, 0, 3, 3).rawId()), 0u);
  EXPECT_EQ(g->triggerLayer(VexSiliconDetId(DetId::VexelHSi, 1, 0, 5, 1, 0, 3, 3).rawId()), 0u);
}

TEST(VexelTriggerGeometryV9Imp2Tables, PackedKeys) {
  FixtureFiles files("keys");
  TriggerGeometryOptions o;
  o.modules = files.write("modules.txt", "");
  o.links = files.write("links.txt", "");
  const auto detector = layerTableDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o), false);
  const auto& t = imp(*g);
  // The EE layer count (28) stays in section 3; the next layer is layer 1 of section 4.
  EXPECT_EQ(t.packLayerWaferId(28, 0, 0), (3u << 25) | (28u << 20));
  // Layer 29 is the first past the 28 EE layers, so the key holds 29 - 28 = 1 under section 4. In
  // wafer keys the layer starts at bit 20, in module keys at bit 19, so the two kinds of key
  // cannot be mixed.
  EXPECT_EQ(t.packLayerWaferId(29, 0, 0), (4u << 25) | (1u << 20));
  EXPECT_EQ(t.packLayerModuleId(28, 5), (3u << 25) | (28u << 19) | (5u << 8));
  EXPECT_EQ(t.packLayerModuleId(30, 5), (4u << 25) | (2u << 19) | (5u << 8));
  // 1024 + 5 loses its top bit and becomes 5. The key function does not report this, so larger
  // numbers have to be refused when the mapping files are read.
  EXPECT_EQ(t.packLayerModuleId(1, 1024 + 5), t.packLayerModuleId(1, 5));  // cut to 10 bits
  // The layer-module key is the layout of a silicon module id without detector, side, type, cell.
  EXPECT_EQ(t.packLayerModuleId(30, 77), VexelDetId(4, -1, 2, 0, 77, 0).rawId() & ~(0xFu << 28));
  struct UV {
    int u, v;
  };
  // Mixed signs matter here, because u and v are packed into narrow fields and their signs have to
  // survive the round trip. The value 15 is used with both signs.
  for (const UV& w : {UV{0, 0}, UV{3, -2}, UV{-15, 15}, UV{-1, -7}}) {
    const unsigned key = VexelTriggerGeometryV9Imp2::packWaferId(w.u, w.v);
    EXPECT_EQ(VexelTriggerGeometryV9Imp2::unpackWaferId(key), std::make_pair(w.u, w.v));
    // Same bits as the wafer field of a silicon cell id.
    EXPECT_EQ(key, VexSiliconDetId(DetId::VexelEE, 1, 0, 0, w.u, w.v, 0, 0).rawId() & 0xFFC00u);
  }
}

// ---- folds ----

TEST(VexelTriggerGeometryV9Imp2Queries, SiliconAndProwCellsFoldIntoTheirTriggerCells) {
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());
  struct Case {
    int type, u, v, tcU, tcV;
  };
  // Type 0 groups cells by 3 and the other types by 2: (12, 12) gives (4, 4) for type 0, and (8,
  // 8) gives (4, 4) for type 1. Plain division does not hold everywhere in the wafer: (2, 7) of
  // type 0 gives v = 1, although 7 / 3 is 2.
  const Case cases[] = {{0, 2, 7, 0, 1},   {0, 13, 4, 4, 1}, {0, 12, 12, 4, 4}, {0, 0, 0, 0, 0},
                        {0, 23, 23, 7, 7}, {1, 9, 3, 4, 1},  {1, 8, 8, 4, 4},   {2, 3, 1, 1, 0}};
  for (const Case& c : cases) {
    for (int side : {1, -1}) {
      const unsigned ee = VexSiliconDetId(DetId::VexelEE, side, c.type, 3, -2, 1, c.u, c.v).rawId();
      EXPECT_EQ(g->getTriggerCellFromCell(ee),
                VexelTriggerDetId(VexelEETrigger, side, c.type, 3, -2, 1, c.tcU, c.tcV).rawId())
          << "EE type " << c.type << " cell (" << c.u << "," << c.v << ")";
      const unsigned hsi = VexSiliconDetId(DetId::VexelHSi, side, c.type, 2, 1, -3, c.u, c.v).rawId();
      EXPECT_EQ(g->getTriggerCellFromCell(hsi),
                VexelTriggerDetId(VexelHSiTrigger, side, c.type, 2, 1, -3, c.tcU, c.tcV).rawId());
      // Only types 0 and 1 are tried for Prow cells, so the type 2 case is checked for the two
      // silicon sections alone.
      if (c.type < 2) {
        const unsigned prow = ProwDetId(side, c.type, 7, 2, 2, c.u, c.v).rawId();
        EXPECT_EQ(g->getTriggerCellFromCell(prow), ProwTriggerDetId(side, c.type, 7, 2, 2, c.tcU, c.tcV).rawId());
      }
    }
  }
}

TEST(VexelTriggerGeometryV9Imp2Queries, TilesGroupIntoScintillatorTriggerCells) {
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());  // trigger-cell size 2
  // Rings and phi bins count from 1, so with size 2 ring 7 goes to (7 - 1) / 2 + 1 = 4 and phi 5
  // to (5 - 1) / 2 + 1 = 3. The next check shows that grouping uses the absolute ring and puts the
  // sign back.
  EXPECT_EQ(g->getTriggerCellFromCell(VexScintillatorDetId(1, 4, 7, 5).rawId()),
            VexScintillatorDetId(1, 4, 4, 3).rawId());
  EXPECT_EQ(g->getTriggerCellFromCell(VexScintillatorDetId(1, 4, -7, 5).rawId()),
            VexScintillatorDetId(1, 4, -4, 3).rawId());
  // Ids the geometry does not handle.
  EXPECT_EQ(g->getTriggerCellFromCell(VexelDetId(3, 1, 1, 1, 5, 7).rawId()), 0u);
  EXPECT_EQ(g->getTriggerCellFromCell(DetId(DetId::Ecal, 1).rawId()), 0u);
  // This id is already a trigger cell. Passing it where a cell is expected gives 0 instead of
  // folding it a second time.
  EXPECT_EQ(g->getTriggerCellFromCell(eeTriggerCell(1, 1, 0)), 0u);
  EXPECT_EQ(g->getModuleFromCell(DetId(DetId::Ecal, 1).rawId()), 0u);
  EXPECT_EQ(g->getModuleFromTriggerCell(0), 0u);  // "none" has no module
}

TEST(VexelTriggerGeometryV9Imp2Queries, ScintillatorModulesCountRingsFromTheLayersFirstRing) {
  FixtureFiles files("scint");
  TriggerGeometryOptions o;
  o.modules = files.write("modules.txt", "");
  o.links = files.write("links.txt", "");
  // The sizes differ from each other on purpose, so that swapping them anywhere would change the
  // expected ids.
  o.triggerCellSize = 2;
  o.moduleSize = 4;
  o.linksPerModule = 3;
  const auto detector = layerTableDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o), false);
  // First ring 5: trigger-cell ring offset (5 - 1) / 2 + 1 = 3; ring 10 is in module ring 2.
  const unsigned tc = VexScintillatorDetId(0, 22, 10, 7).rawId();
  // Ring: (10 - 3) / 4 + 1 = 2, with 3 as the first trigger-cell ring of the layer. Phi: (7 - 1) /
  // 4 + 1 = 2, without any offset.
  const unsigned module = VexScintillatorDetId(0, 22, 2, 2).rawId();
  EXPECT_EQ(g->getModuleFromTriggerCell(tc), module);
  EXPECT_EQ(g->getModuleFromTriggerCell(VexScintillatorDetId(0, 22, -10, 7).rawId()),
            VexScintillatorDetId(0, 22, -2, 2).rawId());
  // Below the first trigger-cell ring there is no module (instead of an unsigned wrap).
  EXPECT_EQ(g->getModuleFromTriggerCell(VexScintillatorDetId(0, 22, 2, 7).rawId()), 0u);

  const auto unordered = g->getTriggerCellsFromModule(module);
  const auto ordered = g->getOrderedTriggerCellsFromModule(module);
  std::set<unsigned> rings, orderedRings;
  for (unsigned id : unordered) {
    rings.insert(VexScintillatorDetId(id).ring());
    EXPECT_EQ(g->getModuleFromTriggerCell(id), module);
  }
  for (unsigned id : ordered)
    orderedRings.insert(VexScintillatorDetId(id).ring());
  // Module ring 2 starts one module size above the first trigger-cell ring, 3 + 4 = 7, and spans
  // four rings. With four phi bins for each ring that makes the 16 trigger cells expected below.
  EXPECT_EQ(rings, (std::set<unsigned>{7, 8, 9, 10}));
  EXPECT_EQ(orderedRings, (std::set<unsigned>{5, 6, 7, 8}));
  EXPECT_EQ(unordered.size(), 16u);
  // Scintillator modules are not in the links file, which is empty here: the link count is the
  // configured 3, and the size is 4 x 4 / 48 rounded up, which is 1.
  EXPECT_EQ(g->getLinksInModule(module), 3u);
  EXPECT_EQ(g->getModuleSize(module), 1u);
}

// ---- mapping files ----

TEST(VexelTriggerGeometryV9Imp2Files, FirstRecordOfAWaferWinsAndModulesKeepEveryRecord) {
  FixtureFiles files("dup");
  const auto detector = vexel::test::testDetector();
  TriggerGeometryOptions o;
  // Wafer (1, 0) of layer 1 is listed for module 7 and again for module 8. The last record ends in
  // a blank without a newline and still counts as complete.
  o.modules = files.write("modules.txt", "1 1 0 7\n1 1 0 8\n1 1 1 7\n2 1 0 9 ");
  o.links = files.write("links.txt", "1 7 2\n1 8 3\n1 9 4\n1 7 5\n");
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
  // The wafer's own lookup keeps the first record, so the answer is 7 and not 8.
  EXPECT_EQ(VexelDetId(g->getModuleFromTriggerCell(eeTriggerCell(1, 1, 0))).wafer(), 7);
  EXPECT_EQ(VexelDetId(g->getModuleFromTriggerCell(eeTriggerCell(2, 1, 0))).wafer(), 9);
  // Three distinct wafers are stored, but four wafer entries of modules: the second record of
  // wafer (1, 0) still counts for module 8. That is why module 8 has size 1 below, although no
  // trigger cell is sent to it.
  EXPECT_EQ(imp(*g).numberOfWafersInModules(), 3u);
  EXPECT_EQ(imp(*g).numberOfModuleWaferEntries(), 4u);
  EXPECT_EQ(g->getModuleSize(siliconModule(3, 1, 7)), 2u);
  EXPECT_EQ(g->getModuleSize(siliconModule(3, 1, 8)), 1u);
  EXPECT_EQ(g->getModuleSize(siliconModule(3, 1, 10)), 0u);
  EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 7)), 2u);  // first links record wins
  EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 8)), 3u);
  // A links record of a module the modules file does not list stores 0 links.
  EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 9)), 0u);
}

TEST(VexelTriggerGeometryV9Imp2Files, ModuleNumbersAbove127SwitchTheSectorMask) {
  FixtureFiles files("mask");
  const auto detector = vexel::test::testDetector();
  TriggerGeometryOptions o;
  // 200 is 128 + 72, so under the mask 0x7f it is the image of module 72 in another sector.
  o.modules = files.write("modules.txt", "1 1 0 72\n1 1 1 200\n");
  o.links = files.write("links.txt", "1 72 3\n");
  {
    auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
    // The 200 in the modules file does not change the mask; only a number above 127 in the links
    // file does, as the cases below show.
    EXPECT_EQ(imp(*g).sector0Mask(), 0x7fu);
    EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 200)), 3u);  // looks up module 72
  }
  // Both orders of the records are tried, because the mask must not depend on whether the large
  // number is read first or last. With 0xff, modules 72 and 200 keep separate link counts.
  for (const char* links : {"1 72 3\n1 200 5\n", "1 200 5\n1 72 3\n"}) {
    o.links = files.write("links.txt", links);
    auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
    EXPECT_EQ(imp(*g).sector0Mask(), 0xffu);
    EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 200)), 5u);
    EXPECT_EQ(g->getLinksInModule(siliconModule(3, 1, 72)), 3u);
  }
}

TEST(VexelTriggerGeometryV9Imp2Files, UnreadableRecordsAreBadGeometryFiles) {
  FixtureFiles files("bad");
  const auto detector = vexel::test::testDetector();
  struct Case {
    const char* modules;
    const char* links;
    const char* message;  // the whole message; where it is goes into the context
  };
  // The messages show the values as they were held when reading stopped. An unreadable field shows
  // as 0, one out of range as the nearest 16-bit limit, and the fields after it still have the
  // previous record's values: "1 x 0 8" after "1 1 0 7" is reported as '1 0 0 7'.
  const Case cases[] = {
      {"1 1 0 7\n1 x 0 8\n", "", "Error reading L1TModulesMapping '1 0 0 7' \n"},
      {"1 1 0 40000\n", "", "Error reading L1TModulesMapping '1 1 0 32767' \n"},
      {"1 1 0 7\n1 -2 3 -40000", "", "Error reading L1TModulesMapping '1 -2 3 -32768' \n"},
      {"1 1 0 7\n1 1 1 7.5\n", "", "Error reading L1TModulesMapping '1 1 1 0' \n"},
      {"1 1 0 7\n", "1 7 2\n1 y 2\n", "Error reading L1TLinksMapping '1 0 2' \n"},
      {"1 1 0 7\n", "1 7 2\n3 7 70000\n", "Error reading L1TLinksMapping '3 7 32767' \n"},
      {"99 1 0 7\n", "", "Error reading L1TModulesMapping '99 1 0 7' \n"},  // no such layer
      // Module numbers beyond the 10 bits of the module key would merge modules.
      {"1 1 0 7\n1 2 0 1024\n", "", "Error reading L1TModulesMapping '1 2 0 1024' \n"},
      {"1 1 0 7\n", "1 7 2\n1 1031 2\n", "Error reading L1TLinksMapping '1 1031 2' \n"},
  };
  for (const Case& c : cases) {
    TriggerGeometryOptions o;
    o.modules = files.write("modules.txt", c.modules);
    o.links = files.write("links.txt", c.links);
    std::string message, context;
    EXPECT_EQ(errorCategoryOf([&] { makeTriggerGeometry(*detector, triggerGeometryConfig(o)); }, &message, &context),
              "BadGeometryFile")
        << c.modules << " / " << c.links;
    EXPECT_EQ(message, c.message);
    // The message names the parameter and the context names the path, so the expected path is
    // chosen from the parameter in the message.
    const std::string& file = std::string(c.message).find("Links") != std::string::npos ? o.links : o.modules;
    EXPECT_NE(context.find("'" + file + "', record "), std::string::npos) << "the context names the file: " << context;
  }
}

TEST(VexelTriggerGeometryV9Imp2Files, IncompleteLastRecordIsIgnored) {
  FixtureFiles files("tail");
  TriggerGeometryOptions o;
  // The tail has two of the four fields and is dropped without an error. This differs from a last
  // record that merely lacks its newline, which is read and checked like the others.
  o.modules = files.write("modules.txt", "1 1 0 7\n1 2");
  o.links = files.write("links.txt", "1 7 2\n1");
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
  EXPECT_EQ(imp(*g).numberOfWafersInModules(), 1u);
  EXPECT_EQ(imp(*g).numberOfLinkEntries(), 1u);
}

TEST(VexelTriggerGeometryV9Imp2Files, MappingFileThatCannotBeOpenedIsAMissingDataFile) {
  FixtureFiles files("missing");
  const auto detector = vexel::test::testDetector();
  struct Case {
    bool removeModules;
    const char* message;
  };
  for (const Case& c : {Case{true, "Cannot open VexelTriggerGeometry L1TModulesMapping file\n"},
                        Case{false, "Cannot open VexelTriggerGeometry L1TLinksMapping file\n"}}) {
    TriggerGeometryOptions o;
    o.modules = files.write("modules.txt", "1 1 0 7\n");
    o.links = files.write("links.txt", "1 7 2\n");
    VexelTriggerGeometryV9Imp2 g(triggerGeometryConfig(o));  // the constructor reads no file
    // The file is removed after construction and before initialize, so the failure belongs to
    // initialize. The other file stays in place, which ties the message to the one that was
    // removed.
    fs::remove(c.removeModules ? o.modules : o.links);
    std::string message;
    EXPECT_EQ(errorCategoryOf(
                  [&] {
                    g.initialize(detector->geometry(VexelDetectorGeometry::kEELabel).get(),
                                 detector->geometry(VexelDetectorGeometry::kHSiLabel).get(),
                                 detector->geometry(VexelDetectorGeometry::kHScLabel).get());
                  },
                  &message),
              "MissingDataFile");
    EXPECT_EQ(message, c.message);
  }
}

// ---- missing wafers ----

TEST(VexelTriggerGeometryV9Imp2Queries, ThreadsMeetingOneMissingWaferLogOneWarning) {
  FixtureFiles files("warn");
  const auto detector = vexel::test::testDetector();
  TriggerGeometryOptions o;
  o.modules = files.write("modules.txt", "1 1 0 7\n");
  o.links = files.write("links.txt", "1 7 2\n");
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));

  edm::test::LogCapture capture;
  constexpr int kThreads = 8;
  // The latch holds the threads until the last one has arrived, so that they meet the unlisted
  // wafer at nearly the same moment and compete to record it.
  std::latch start(kThreads);
  std::atomic<int> zeroModules{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i)
        for (int tcU = 0; tcU < 4; ++tcU) {
          const unsigned tc = VexelTriggerDetId(VexelEETrigger, 1, 0, 2, 1, -1, tcU, tcU).rawId();
          // Number 0 in the module field marks a wafer that is in no module; the query still
          // returns an id and does not throw.
          if (VexelDetId(g->getModuleFromTriggerCell(tc)).wafer() == 0)
            ++zeroModules;
        }
    });
  for (auto& t : threads)
    t.join();
  // Each of the 8 x 200 x 4 = 6400 calls must give the same answer, whether or not it was the one
  // that logged.
  EXPECT_EQ(zeroModules.load(), kThreads * 200 * 4);
  EXPECT_EQ(warnings(capture),
            std::vector<std::string>{"Found missing wafer (layer=2 u=1 v=-1) in trigger modules mapping"});

  // Another wafer warns once more; a known wafer never; the hadronic layer number has the offset.
  g->getModuleFromTriggerCell(VexelTriggerDetId(VexelHSiTrigger, -1, 0, 3, -2, 0, 1, 1).rawId());
  g->getModuleFromTriggerCell(eeTriggerCell(1, 1, 0));
  ASSERT_EQ(warnings(capture).size(), 2u);
  // The test detector has 4 EE layers, so hadronic layer 3 is reported as 4 + 3 = 7.
  EXPECT_EQ(warnings(capture)[1], "Found missing wafer (layer=7 u=-2 v=0) in trigger modules mapping");
  EXPECT_EQ(imp(*g).numberOfWafersWarnedAbout(), 2u);

  // reset forgets the warned wafers.
  g->reset();
  g->initialize(detector->geometry(VexelDetectorGeometry::kEELabel).get(),
                detector->geometry(VexelDetectorGeometry::kHSiLabel).get(),
                detector->geometry(VexelDetectorGeometry::kHScLabel).get());
  // The same wafer as in the threads is asked for again, now on an emptied record, which makes the
  // third warning in total.
  g->getModuleFromTriggerCell(VexelTriggerDetId(VexelEETrigger, 1, 0, 2, 1, -1, 0, 0).rawId());
  EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 3u);
}

// ---- other queries ----

TEST(VexelTriggerGeometryV9Imp2Queries, ProwFlagAndProwLayers) {
  const auto detector = vexel::test::testDetector();
  auto four = makeTriggerGeometry(*detector, triggerGeometryConfig(), true);
  EXPECT_TRUE(four->hasProwGeometry());
  EXPECT_NE(four->prowSectionGeometry(), nullptr);
  // Entry 0 is the unused index again, and the 8 Prow layers map to themselves, separately from
  // the table of the other sections.
  EXPECT_EQ(imp(*four).prowTriggerLayers(), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(four->triggerLayer(ProwTriggerDetId(1, 0, 7, 1, 1, 2, 2).rawId()), 7u);
  // A Prow module id is the wafer's id with the cell set to (0, 0), so it needs no record in the
  // mapping files.
  EXPECT_EQ(four->getModuleFromTriggerCell(ProwTriggerDetId(-1, 1, 7, 1, -1, 2, 2).rawId()),
            ProwDetId(-1, 1, 7, 1, -1, 0, 0).rawId());
  EXPECT_EQ(four->getLinksInModule(ProwDetId(1, 0, 3, 1, 1, 0, 0).rawId()), 1u);

  auto three = makeTriggerGeometry(*detector, triggerGeometryConfig(), false);
  EXPECT_FALSE(three->hasProwGeometry());
  EXPECT_EQ(three->prowSectionGeometry(), nullptr);
  // Prow queries without a Prow section find no valid cell and do not fail.
  const unsigned prowCell = ProwDetId(1, 0, 3, 1, 1, 4, 4).rawId();
  EXPECT_FALSE(three->validCell(prowCell));
  EXPECT_TRUE(three->getTriggerCellsFromModule(ProwDetId(1, 0, 3, 1, 1, 0, 0).rawId()).empty());
  // The cell still folds into a trigger cell, since that needs only the id. The position has no
  // valid cell to average, and not-a-number marks that.
  EXPECT_TRUE(std::isnan(three->getTriggerCellPosition(three->getTriggerCellFromCell(prowCell)).x()));
}

TEST(VexelTriggerGeometryV9Imp2Queries, DisconnectedModulesByNumberOrLayer) {
  const auto detector = vexel::test::testDetector();
  TriggerGeometryOptions o;
  // A module number disconnects that module in every layer tried here, EE layer 1 and hadronic
  // layer 3, whereas a layer entry disconnects whatever module lies in it.
  o.disconnectedModules = {5};
  o.disconnectedLayers = {2, 6};
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
  EXPECT_TRUE(g->disconnectedModule(siliconModule(3, 1, 5)));
  EXPECT_TRUE(g->disconnectedModule(siliconModule(4, 3, 5)));
  EXPECT_TRUE(g->disconnectedModule(siliconModule(3, 2, 9)));
  EXPECT_TRUE(g->disconnectedModule(siliconModule(4, 2, 9)));  // layer 4 + 2
  EXPECT_FALSE(g->disconnectedModule(siliconModule(3, 1, 9)));
  EXPECT_FALSE(g->disconnectedModule(siliconModule(4, 1, 9)));
  // Two of the 8 layers are disconnected, so the numbering of trigger layers ends at 6.
  EXPECT_EQ(g->lastTriggerLayer(), 6u);
}

TEST(VexelTriggerGeometryV9Imp2Queries, NeighboursAndBackEndConnectivity) {
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());
  std::string message;
  // The neighbour query throws, while the back-end queries below answer with an empty set or 0.
  // Callers have to expect both ways of saying that there is nothing.
  EXPECT_EQ(errorCategoryOf([&] { g->getNeighborsFromTriggerCell(eeTriggerCell(1, 1, 0)); }, &message),
            "FeatureNotImplemented");
  EXPECT_EQ(message, "Neighbor search is not implemented in VexelTriggerGeometryV9Imp2");
  EXPECT_TRUE(g->getStage1FpgasFromStage2Fpga(1).empty());
  EXPECT_TRUE(g->getModulesFromLpgbt(1).empty());
  EXPECT_EQ(g->getStage1FpgaFromModule(1), 0u);
  EXPECT_EQ(g->getStage2FpgaFromStage1Link(1), 0u);
}

TEST(VexelTriggerGeometryV9Imp2Queries, ModuleWithoutLinksEntryIsAClearError) {
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());
  std::string message;
  // An absent links entry throws and is not read as 0 links. Module 120 is below 128, so the
  // sector mask does not turn it into another number.
  EXPECT_EQ(errorCategoryOf([&] { g->getLinksInModule(siliconModule(3, 1, 120)); }, &message), "BadGeometryFile");
  EXPECT_NE(message.find("module 120 of layer 1"), std::string::npos) << message;
  // This succeeds because scintillator modules take their links from the configuration.
  EXPECT_EQ(g->getLinksInModule(VexScintillatorDetId(0, 3, 1, 1).rawId()), 2u);
}

TEST(VexelTriggerGeometryV9Imp2Queries, WaferMissingFromTheLayerGivesNoTriggerCells) {
  FixtureFiles files("nowafer");
  TriggerGeometryOptions o;
  o.modules = files.write("modules.txt", "1 9 9 4\n");  // far outside the test detector
  o.links = files.write("links.txt", "1 4 1\n");
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
  // The size is counted from the modules file alone, so the listed wafer gives 1, while the
  // trigger cells are checked against the detector and come out empty.
  EXPECT_EQ(g->getModuleSize(siliconModule(3, 1, 4)), 1u);
  EXPECT_TRUE(g->getTriggerCellsFromModule(siliconModule(3, 1, 4)).empty());
  EXPECT_TRUE(g->getOrderedTriggerCellsFromModule(siliconModule(3, 1, 4)).empty());
}

// ---- round trips over the whole test detector ----

namespace {
  struct Mean {
    double x = 0, y = 0, z = 0;
    unsigned n = 0;
  };
  template <typename Ids>
  Mean meanOf(const VexelTriggerGeometryBase& g, const Ids& cells) {
    Mean m;
    for (unsigned c : cells) {
      // The top four bits of a raw id hold the detector. Any value other than the three named
      // below is taken for a Prow cell, so only cell ids may be passed.
      const unsigned det = c >> 28;
      const VexelGeometry* s = det == DetId::VexelEE    ? g.eeSectionGeometry()
                               : det == DetId::VexelHSi ? g.hsiSectionGeometry()
                               : det == DetId::VexelHSc ? g.hscSectionGeometry()
                                                        : g.prowSectionGeometry();
      const GlobalPoint p = s->getPosition(DetId(c));
      m.x += p.x();
      m.y += p.y();
      m.z += p.z();
      ++m.n;
    }
    // For an empty set this is 0 / 0, which gives not-a-number and makes the comparison in
    // expectNear fail rather than pass unnoticed.
    m.x /= m.n;
    m.y /= m.n;
    m.z /= m.n;
    return m;
  }
  // Single-precision sums of n members: allow the rounding of n additions.
  void expectNear(const GlobalPoint& p, const Mean& m, const std::string& what) {
    // The tolerance grows with the number of members and the size of the coordinate, with a floor
    // of 1e-4 for values near 0. For 9 cells at z = 300 it is 1e-4 + 2e-7 x 9 x 300 = 6.4e-4.
    auto tolerance = [&](double v) { return 1e-4 + 2e-7 * m.n * std::abs(v); };
    EXPECT_NEAR(p.x(), m.x, tolerance(m.x)) << what;
    EXPECT_NEAR(p.y(), m.y, tolerance(m.y)) << what;
    EXPECT_NEAR(p.z(), m.z, tolerance(m.z)) << what;
  }
}  // namespace

TEST(VexelTriggerGeometryV9Imp2RoundTrip, WholeTestDetector) {
  const auto detector = vexel::test::testDetector();
  edm::test::LogCapture capture;
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());
  // Both maps are filled from the upward lookups, cell to trigger cell to module, and serve
  // afterwards as the reference for the downward queries.
  std::map<unsigned, std::set<unsigned>> cellsOfTc;    // trigger cell -> cells seen
  std::map<unsigned, std::set<unsigned>> tcsOfModule;  // module -> trigger cells seen
  std::size_t cells = 0;
  for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                            VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel}) {
    for (const DetId& id : detector->geometry(label)->getValidDetIds()) {
      const unsigned cell = id.rawId();
      ++cells;
      ASSERT_TRUE(g->validCell(cell)) << label << " " << id;
      const unsigned tc = g->getTriggerCellFromCell(cell);
      ASSERT_NE(tc, 0u) << id;
      cellsOfTc[tc].insert(cell);
      const unsigned module = g->getModuleFromCell(cell);
      // The direct lookup has to agree with the two steps taken one after the other.
      EXPECT_EQ(module, g->getModuleFromTriggerCell(tc));
      tcsOfModule[module].insert(tc);
    }
  }
  // Guards against passing on an empty or tiny detector, where the loops below would check next to
  // nothing.
  ASSERT_GT(cells, 10000u);
  for (const auto& [tc, seen] : cellsOfTc) {
    const auto members = g->getCellsFromTriggerCell(tc);
    for (unsigned c : seen)
      ASSERT_TRUE(members.count(c)) << "trigger cell " << DetId(tc) << " lacks its cell " << DetId(c);
    ASSERT_TRUE(g->validTriggerCell(tc));
    expectNear(g->getTriggerCellPosition(tc), meanOf(*g, members), "trigger cell position");
  }
  for (const auto& [module, seen] : tcsOfModule) {
    // Bits 25 to 27 hold the subdetector. Scintillator modules have another detector number and
    // Prow modules are excluded here, since the check on the module number below is meant for
    // modules from the mapping file.
    const bool silicon = (module >> 28) == DetId::Forward && ((module >> 25) & 7) != Prow;
    if (silicon) {
      ASSERT_NE(VexelDetId(module).wafer(), 0) << "a wafer is in no module";
    }
    const auto tcs = g->getTriggerCellsFromModule(module);
    // The sets must be equal: a trigger cell too many would be one that no valid cell leads to,
    // and one too few would be lost to the module.
    EXPECT_EQ(std::set<unsigned>(tcs.begin(), tcs.end()), seen) << DetId(module);
    for (unsigned tc : tcs)
      ASSERT_EQ(g->getModuleFromTriggerCell(tc), module);
    const auto ordered = g->getOrderedTriggerCellsFromModule(module);
    for (unsigned tc : tcs)
      EXPECT_TRUE(ordered.count(tc));
    const auto moduleCells = g->getCellsFromModule(module);
    // Equal sizes show that the trigger cells of a module share no cell, since a shared cell would
    // be counted twice in the sum but once in the set.
    std::size_t sum = 0;
    for (unsigned tc : tcs)
      sum += g->getCellsFromTriggerCell(tc).size();
    EXPECT_EQ(moduleCells.size(), sum);
    // The ordered list may hold positions without a valid cell, so it can be longer but not
    // shorter.
    EXPECT_GE(g->getOrderedCellsFromModule(module).size(), moduleCells.size());
    expectNear(g->getModulePosition(module), meanOf(*g, moduleCells), "module position");
    EXPECT_GT(g->getLinksInModule(module), 0u) << DetId(module);
    EXPECT_GT(g->getModuleSize(module), 0u) << DetId(module);
  }
  EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 0u);
}

TEST(VexelTriggerGeometryV9Imp2Queries, ModulePositionsAreTheSameFromManyThreads) {
  // Every module of the test detector's tiles and wafers, asked for its position from several
  // threads at once on one geometry and from one thread on another: the kept positions (flat
  // tables for silicon and scintillator modules, the map for Prow modules) equal the computed ones.
  const auto detector = vexel::test::testDetector();
  // The second geometry is used by this thread only. Collecting the modules goes through it as
  // well, so the first position requests on the shared one come from the competing threads.
  auto shared = makeTriggerGeometry(*detector, triggerGeometryConfig());
  auto alone = makeTriggerGeometry(*detector, triggerGeometryConfig());
  std::set<unsigned> moduleSet;
  for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                            VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel})
    for (const DetId& id : detector->geometry(label)->getValidDetIds())
      moduleSet.insert(alone->getModuleFromCell(id.rawId()));
  const std::vector<unsigned> modules(moduleSet.begin(), moduleSet.end());
  ASSERT_GT(modules.size(), 50u);
  std::size_t tiles = 0;
  for (unsigned m : modules)
    tiles += (m >> 28) == DetId::VexelHSc;
  // Scintillator modules keep their positions in a table of their own, so the test makes sure that
  // enough of them take part.
  ASSERT_GT(tiles, 10u);
  std::vector<std::vector<GlobalPoint>> seen(6);
  // One slot for each thread in seen, and the latch is sized from it, so changing the number of
  // threads takes one edit.
  std::latch start(std::ptrdiff_t(seen.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // In the first pass the threads may compute and store positions at the same time. The second
      // pass reads what was kept, and only these values are recorded, each thread writing to its
      // own vector.
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < modules.size(); ++i) {
          // Each thread starts elsewhere in the list.
          const std::size_t k = (i + t * modules.size() / seen.size()) % modules.size();
          const GlobalPoint p = shared->getModulePosition(modules[k]);
          if (pass == 1)
            seen[t].push_back(p);
        }
    });
  for (auto& thread : threads)
    thread.join();
  for (std::size_t t = 0; t < seen.size(); ++t)
    for (std::size_t i = 0; i < modules.size(); ++i) {
      // Repeats the starting shift used in the threads, so that entry i of thread t is compared
      // with the module it was taken from. The two formulas must stay the same.
      const std::size_t k = (i + t * modules.size() / seen.size()) % modules.size();
      const GlobalPoint expected = alone->getModulePosition(modules[k]);
      // The comparison is exact, without a tolerance: a half-written position or a sum made twice
      // must not slip through as rounding.
      ASSERT_EQ(seen[t][i], expected) << DetId(modules[k]);
    }
}

TEST(VexelTriggerGeometryV9Imp2RoundTrip, DefaultMappingFilesPutEveryWaferInAModule) {
  const auto detector = vexel::test::defaultDetector();
  TriggerGeometryOptions o;
  o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
  o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
  edm::test::LogCapture capture;
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig(o));
  const VexSiliconDetIdToROC roc;
  std::size_t wafers = 0;
  const unsigned eeLayers = detector->constants(VexelDetectorGeometry::kEELabel)->layers(true);
  for (const char* label : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel}) {
    const auto constants = detector->constants(label);
    const bool ee = label == std::string(VexelDetectorGeometry::kEELabel);
    for (int layer : constants->layerNumbers())
      for (const auto& w : constants->wafers(layer)) {
        // Wafers are counted once for a layer, outside the loop over the sides, because the
        // mapping files hold no side.
        ++wafers;
        for (int side : {1, -1}) {
          // One trigger cell, the first of the wafer's first readout chip, is enough, since the
          // module depends only on the layer and wafer.
          const auto [tu, tv] = roc.getTriggerId(1, w.type).front();
          const unsigned tc =
              VexelTriggerDetId(ee ? VexelEETrigger : VexelHSiTrigger, side, w.type, layer, w.u, w.v, tu, tv).rawId();
          const unsigned module = g->getModuleFromTriggerCell(tc);
          ASSERT_NE(VexelDetId(module).wafer(), 0) << label << " layer " << layer << " wafer " << w.u << "," << w.v;
          ASSERT_GT(g->getLinksInModule(module), 0u);
          // A wafer need not have cells under this particular trigger cell. The module's list must
          // contain it only when it is valid.
          ASSERT_TRUE(g->getTriggerCellsFromModule(module).count(tc) || !g->validTriggerCell(tc));
        }
      }
  }
  // Together with the loop above, equal counts mean that the file covers the detector's wafers and
  // lists no further ones.
  EXPECT_EQ(imp(*g).numberOfWafersInModules(), wafers);
  EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 0u);
  // No layer is disconnected here, so the last trigger layer is simply the sum of the two layer
  // counts.
  EXPECT_EQ(g->lastTriggerLayer(), eeLayers + detector->constants(VexelDetectorGeometry::kHSiLabel)->layers(true));
}

// ---- event-setup producer ----

namespace {
  void addSections(edm::EventSetupImpl& es, bool withProw) {
    std::vector<std::string> labels = {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                                       VexelDetectorGeometry::kHScLabel};
    if (withProw)
      labels.push_back(VexelDetectorGeometry::kProwLabel);
    for (const auto& l : labels) {
      // The label serves both as the section name in the parameters and as the label under which
      // the product is found again.
      auto p = edm::ParameterSet::fromJsonText(R"({"name": ")" + l + R"(", "description": ")" +
                                               VexelDetectorGeometry::kTestDescription + "\"}");
      es.add(edm::ESProducerFactory::get()->create("VexelGeometryESProducer", p), l);
    }
  }
  // Only the geometry name varies, so a failure with another name cannot come from the remaining
  // parameters.
  edm::ParameterSet producerConfig(const std::string& name) {
    return edm::ParameterSet::fromJsonText(R"({"TriggerGeometry": {
        "TriggerGeometryName": ")" + name + R"(",
        "ScintillatorTriggerCellSize": 2, "ScintillatorModuleSize": 2, "ScintillatorLinksPerModule": 2,
        "L1TModulesMapping": ")" + std::string(vexel::test::kTestModulesMapping) +
                                           R"(",
        "L1TLinksMapping": ")" + vexel::test::kTestLinksMapping +
                                           R"(",
        "DisconnectedModules": [], "DisconnectedLayers": [] }})");
  }
}  // namespace

TEST(VexelTriggerGeometryESProducer, BuildsTheGeometryFromTheSectionGeometries) {
  for (bool withProw : {true, false}) {
    edm::EventSetupImpl impl;
    addSections(impl, withProw);
    impl.add(edm::ESProducerFactory::get()->create("VexelTriggerGeometryESProducer",
                                                   producerConfig("VexelTriggerGeometryV9Imp2")),
             "triggerGeometry");
    const edm::EventSetup es = impl.eventSetup();
    edm::ESHandle<VexelTriggerGeometryBase> g;
    es.get<CaloGeometryRecord>().get(g);
    edm::ESHandle<VexelGeometry> ee;
    es.get<IdealGeometryRecord>().get(VexelDetectorGeometry::kEELabel, ee);
    EXPECT_EQ(g->name(), "VexelTriggerGeometryV9Imp2");
    // The pointers must be equal: the trigger geometry has to work on the section held by the
    // event setup and not on one it built itself.
    EXPECT_EQ(g->eeSectionGeometry(), ee.product());
    EXPECT_EQ(g->hasProwGeometry(), withProw);
    EXPECT_EQ(g->prowSectionGeometry() != nullptr, withProw);
    // The count is 4 EE and 4 hadronic layers. It is the same with and without the Prow section,
    // which has its own table of layers.
    EXPECT_EQ(g->lastTriggerLayer(), 8u);
  }
}

TEST(VexelTriggerGeometryESProducer, UnknownGeometryNameFailsWhenTheGeometryIsAskedFor) {
  edm::EventSetupImpl impl;
  addSections(impl, true);
  // Adding the producer is expected to succeed even with an unknown name, because a throw here
  // would fail the test. The error belongs to the request for the product below.
  impl.add(edm::ESProducerFactory::get()->create("VexelTriggerGeometryESProducer", producerConfig("NoSuchGeometry")),
           "triggerGeometry");
  edm::ESHandle<VexelTriggerGeometryBase> g;
  EXPECT_ANY_THROW(impl.eventSetup().get<CaloGeometryRecord>().get(g));
}

TEST(VexelTriggerGeometryESProducer, JobBlockBuildsTheDefaultDetectorsTriggerGeometry) {
  const auto block = edm::ParameterSet::fromFile(
      vexel::test::sourcePath("trigger/frontend/geometry/data/TriggerGeometryESProducer.json"));
  edm::EventSetupImpl impl;
  for (const char* l : {VexelDetectorGeometry::kEELabel, VexelDetectorGeometry::kHSiLabel,
                        VexelDetectorGeometry::kHScLabel, VexelDetectorGeometry::kProwLabel})
    impl.add(edm::ESProducerFactory::get()->create(
                 "VexelGeometryESProducer", edm::ParameterSet::fromJsonText(std::string(R"({"name": ")") + l + "\"}")),
             l);
  const auto p = block.getParameter<edm::ParameterSet>("vexelTriggerGeometry");
  // The producer type is read from the block itself, so this also checks that the name in the job
  // file is registered.
  impl.add(edm::ESProducerFactory::get()->create(p.getParameter<std::string>("@type"), p), "vexelTriggerGeometry");
  edm::ESHandle<VexelTriggerGeometryBase> g;
  // The capture starts before the product is requested, so warnings logged while the geometry is
  // being built are counted too.
  edm::test::LogCapture capture;
  impl.eventSetup().get<CaloGeometryRecord>().get(g);
  EXPECT_TRUE(g->hasProwGeometry());
  const DetId cell = g->hsiSectionGeometry()->getClosestCell(GlobalPoint(60.f, 10.f, 372.f));
  // The checks below would mean nothing for a null id, so the test stops here if the point has no
  // cell near it.
  ASSERT_FALSE(cell.null());
  const unsigned module = g->getModuleFromCell(cell.rawId());
  EXPECT_NE(VexelDetId(module).wafer(), 0);
  EXPECT_FALSE(g->disconnectedModule(module));
  EXPECT_GT(g->getLinksInModule(module), 0u);
  EXPECT_EQ(capture.count(edm::Severity::Warning, "VexelTriggerGeometry"), 0u);
}

TEST(VexelTriggerGeometryV9Imp2Queries, IdsWithoutRingOrPhiAndProwModuleSize) {
  const auto detector = vexel::test::testDetector();
  auto g = makeTriggerGeometry(*detector, triggerGeometryConfig());
  // Rings and phi bins count from 1: index 0 names no tile, trigger cell or module.
  EXPECT_EQ(g->getTriggerCellFromCell(VexScintillatorDetId(0, 3, 0, 5).rawId()), 0u);
  // The checks set one index to 0 and keep the other valid, so the ring and the phi bin are shown
  // to be tested separately.
  EXPECT_EQ(g->getTriggerCellFromCell(VexScintillatorDetId(0, 3, 2, 0).rawId()), 0u);
  EXPECT_TRUE(g->getCellsFromTriggerCell(VexScintillatorDetId(0, 3, 0, 1).rawId()).empty());
  EXPECT_EQ(g->getModuleFromTriggerCell(VexScintillatorDetId(0, 3, 1, 0).rawId()), 0u);
  EXPECT_TRUE(g->getTriggerCellsFromModule(VexScintillatorDetId(0, 3, 0, 1).rawId()).empty());
  // A layer without tiles has no scintillator modules.
  EXPECT_EQ(g->getModuleFromTriggerCell(VexScintillatorDetId(0, 1, 1, 1).rawId()), 0u);
  // A Prow module is one wafer.
  EXPECT_EQ(g->getModuleSize(ProwDetId(1, 0, 2, 1, 1, 0, 0).rawId()), 1u);
}
