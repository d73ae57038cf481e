/*
 * Checks the table reader at three levels: the shipped file against known particle properties,
 * short texts with one defect each against the expected error, and a small job that gets the table
 * through the event setup. The texts go through parse, which gives the reader a fixed source name,
 * so that the tests can look for that name in the message.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/Records.h"
#include "platform/pdt/ParticleDataTable.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {
  HepPDT::ParticleDataTable parse(const std::string& text) {
    std::istringstream in(text);
    return HepPDT::ParticleDataTable::read(in, "t.txt");
  }
}  // namespace

TEST(ParticleDataTable, ShippedTableCoversWhatGeneratorsMake) {
  const auto table = HepPDT::ParticleDataTable::readFile(VEXEL_SOURCE_DIR "/platform/pdt/data/particle_table.txt");
  // Quarks, leptons, bosons, light and heavy hadrons, tau decay products, both charges.
  for (int id : {1,   -2,  5,    6,   11,     -11, 12,  13,  15,   -15, 16,  21,  22,   23,   24,    -24,  25,
                 111, 211, -211, 213, -20213, 130, 310, 321, -321, 411, 421, 511, -521, 2212, -2212, 2112, 3122})
    EXPECT_NE(table.particle(id), nullptr) << id;
  // A negative id is an entry of its own with its own name and charge, not a lookup of 211 with
  // the sign turned.
  const auto* piMinus = table.particle(-211);
  EXPECT_EQ(piMinus->name(), "pi-");
  EXPECT_EQ(piMinus->charge(), -1.);
  EXPECT_NEAR(piMinus->mass(), 0.13957, 1e-5);
  // The charge is kept as the integer 2 in thirds and divided on request, hence the tolerance.
  EXPECT_NEAR(table.particle(2)->charge(), 2. / 3., 1e-12);
  EXPECT_NEAR(table.particle(15)->lifetime(), 2.903e-13, 1e-16);
  EXPECT_TRUE(table.particle(22)->isStable());
  EXPECT_EQ(table.particle(99999), nullptr);
  // Every particle has its antiparticle with the opposite charge, or is neutral.
  const int pairs[] = {11, 13, 15, 24, 211, 321, 411, 2212, 3112};
  for (int id : pairs)
    EXPECT_EQ(table.particle(-id)->threeCharge(), -table.particle(id)->threeCharge()) << id;
}

TEST(ParticleDataTable, MalformedTablesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is a part of the expected text, chosen so that it names the field at fault. The
  // last id is a well-formed integer but does not fit an int, so it is reported like one that is
  // no number.
  const Case cases[] = {
      {"211 pi+ 3 0.1396\n", "expected 5 fields"},
      {"211 pi+ 3 0.1396 2.6e-8 extra\n", "found 6"},
      {"# c\n\nx pi+ 3 0.1396 0\n", "pdgId 'x'"},
      {"0 nothing 0 0 0\n", "pdgId '0'"},
      {"211 pi+ 1.5 0.1396 0\n", "threeCharge '1.5'"},
      {"211 pi+ 3 -1 0\n", "mass '-1'"},
      {"211 pi+ 3 nan 0\n", "mass 'nan'"},
      {"211 pi+ 3 0.1 inf\n", "lifetime 'inf'"},
      {"211 pi+ 3 0.1 0\n211 pi+ 3 0.1 0\n", "pdgId 211 is listed twice"},
      {"# only comments\n", "no particles"},
      {"99999999999 big 0 0 0\n", "pdgId '99999999999'"},
  };
  for (const auto& c : cases)
    EXPECT_THROW_CATEGORY(parse(c.text), "BadParticleTable", c.message, "'t.txt'") << c.text;
  EXPECT_THROW_CATEGORY(parse("# c\n\nx pi+ 3 0.1396 0\n"), "BadParticleTable", "line 3");
  EXPECT_THROW_CATEGORY(HepPDT::ParticleDataTable::readFile("/no/such/table.txt"), "FileNotFound",
                        "/no/such/table.txt");
}

// No PDTFile is given, so the producer has to fall back on its default path.
TEST(ParticleDataTableESProducer, ReadsTheDefaultTable) {
  auto runner = edm::test::JobHarness(R"({"process": "T", "maxEvents": 1, "source": {"@type": "EmptySource"},
      "eventSetup": {"pdt": {"@type": "ParticleDataTableESProducer"}}, "modules": {}, "path": []})")
                    .build();
  edm::ESHandle<HepPDT::ParticleDataTable> pdt;
  runner->eventSetup().eventSetup().get<PDTRecord>().get(pdt);
  EXPECT_EQ(pdt->particle(13)->name(), "mu-");
}
