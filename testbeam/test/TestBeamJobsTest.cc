// The test-beam jobs of jobs/ run whole: beam gun, gun filter, stepping engine, sensitive
// detectors and watchers. The figures their summaries print are checked here on the products.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PassiveHit.h"
#include "platform/testing/JobHarness.h"
#include "testbeam/ahcal/AHCalDetId.h"
#include "testbeam/sd01/VexelTB16SD01.h"

namespace {
  struct Event {
    double beamEnergy = 0, x = 0, y = 0;  // GeV, mm
    PCaloHitContainer hits;
    // Stays 0 when the job makes no absorber product.
    std::size_t absorberRecords = 0;
  };

  // Runs a job file and returns the events that passed the gun filter, by number.
  std::map<unsigned long long, Event> runJob(const std::string& name, const std::string& readout, int streams = 0,
                                             long long events = -1) {
    // Tags are module label and product instance; the readout name serves as the instance.
    const std::string hitsTag = "testBeamSim:" + readout, passiveTag = "testBeamSim:AbsorberPassiveHits";
    const auto result = edm::test::JobHarness::fromFile(std::string(VEXEL_SOURCE_DIR) + "/jobs/" + name)
                            .streams(streams)
                            .maxEvents(events)
                            .record<PCaloHitContainer>(hitsTag)
                            .record<edm::HepMCProduct>("generator")
                            .record<std::vector<PassiveHit>>(passiveTag)
                            .run();
    std::map<unsigned long long, Event> out;
    for (auto n : result.products.events()) {
      Event& e = out[n];
      e.hits = result.products.get<PCaloHitContainer>(n, hitsTag);
      // Each particle overwrites the beam values, so they describe the beam only for a gun that
      // fires one particle per event; with several, the last one would win.
      for (const auto& particle :
           result.products.get<edm::HepMCProduct>(n, "generator").getHepMCData().hepmc3().particles()) {
        e.beamEnergy = particle->momentum().e();
        e.x = particle->production_vertex()->position().x();
        e.y = particle->production_vertex()->position().y();
      }
      // Looked up with find because not every job has to record passive hits; the hits and the
      // generator product above are taken with get as required.
      if (const auto* passive = result.products.find<std::vector<PassiveHit>>(n, passiveTag))
        e.absorberRecords = passive->size();
    }
    return out;
  }
}  // namespace

TEST(TestBeamJobs, MuonsLeaveOneMipInEverySiliconLayer) {
  const auto events = runJob("testbeam_muons.json", "VexelHitsEE");
  ASSERT_EQ(events.size(), 100u);
  // The 5% tolerance below accepts about 0.104 to 0.114 MeV per layer.
  const double mip = 0.109e-3;  // GeV
  for (const auto& [n, e] : events) {
    ASSERT_EQ(e.hits.size(), 28u) << "event " << n;
    for (std::size_t i = 0; i < e.hits.size(); ++i) {
      int det, lay, x, y;
      VexelTB16SD01::unpackIndex(e.hits[i].id(), det, lay, x, y);
      EXPECT_EQ(det, 1);
      // Expects the hits sorted by layer with none missing or doubled: hit 0 is layer 1 and hit 27
      // is layer 28.
      EXPECT_EQ(lay, int(i) + 1);
      EXPECT_NEAR(e.hits[i].energy() / mip, 1.0, 0.05) << "event " << n << " layer " << lay;
      EXPECT_EQ(e.hits[i].geantTrackId(), 1);
    }
    EXPECT_EQ(e.absorberRecords, 28u);
  }
}

TEST(TestBeamJobs, ElectronEnergyInSiliconIsProportionalToTheBeamEnergy) {
  const auto events = runJob("testbeam_electrons.json", "VexelHitsEE");
  ASSERT_EQ(events.size(), 120u);
  // Summed silicon energy and number of events for each beam energy. The key is an exact double,
  // so events group only if the gun gives bit-identical energies.
  std::map<double, std::pair<double, int>> perEnergy;
  for (const auto& [n, e] : events) {
    double sum = 0;
    for (const auto& h : e.hits)
      sum += h.energy();
    perEnergy[e.beamEnergy].first += sum;
    perEnergy[e.beamEnergy].second += 1;
  }
  // The average below divides by a fixed 6, so the number of beam energies has to be settled
  // first.
  ASSERT_EQ(perEnergy.size(), 6u);
  // Average over the energies of the fraction of beam energy seen in silicon: a mean sum of 1 GeV
  // at 100 GeV would contribute 0.01 / 6.
  double mean = 0;
  for (const auto& [energy, s] : perEnergy)
    mean += s.first / s.second / energy / 6;
  // Keeps the ratios below meaningful, since a mean near zero would make the division useless.
  EXPECT_GT(mean, 0.001);
  for (const auto& [energy, s] : perEnergy)
    EXPECT_NEAR(s.first / s.second / energy / mean, 1.0, 0.05) << energy << " GeV";
  // The same events on one stream give the same hits.
  const auto single = runJob("testbeam_electrons.json", "VexelHitsEE", 1, 12);
  // Energies are compared exactly, without a tolerance, so an event's result must not depend on
  // the number of streams or on which events ran before it.
  for (const auto& [n, e] : single) {
    ASSERT_EQ(e.hits.size(), events.at(n).hits.size());
    for (std::size_t i = 0; i < e.hits.size(); ++i)
      EXPECT_EQ(e.hits[i].energy(), events.at(n).hits[i].energy());
  }
}

TEST(TestBeamJobs, PionsCrossTheTileUnderTheBeamInEveryDepth) {
  const auto events = runJob("testbeam_pions_ahcal.json", "AHcalHits");
  ASSERT_EQ(events.size(), 100u);
  for (const auto& [n, e] : events) {
    // A remainder near zero means that the beam runs along a border between 30 mm tiles, where the
    // tile hit is not well defined.
    if (std::abs(e.x) >= 150 || std::abs(e.y) >= 150 || std::abs(std::fmod(e.x, 30.)) < 1e-3 ||
        std::abs(std::fmod(e.y, 30.)) < 1e-3)
      continue;  // outside the prototype or on a tile edge
    ASSERT_EQ(e.hits.size(), 12u) << "event " << n;
    // Tile numbers skip zero: x = 12 gives column 1, 45 gives 2, -12 gives -1 and -45 gives -2.
    // Rows follow the same rule in y.
    const int col = e.x > 0 ? int(e.x / 30) + 1 : -(int(-e.x / 30) + 1);
    const int row = e.y > 0 ? int(e.y / 30) + 1 : -(int(-e.y / 30) + 1);
    for (std::size_t i = 0; i < e.hits.size(); ++i) {
      const AHCalDetId id(DetId(e.hits[i].id()));
      // One hit per depth, in rising order, all in the same row and column.
      EXPECT_EQ(id.depth(), int(i) + 1);
      EXPECT_EQ(id.irow(), row) << "event " << n << " y " << e.y;
      EXPECT_EQ(id.icol(), col) << "event " << n << " x " << e.x;
      EXPECT_GT(e.hits[i].energy(), 0.5e-3);  // about a MIP in 5 mm of scintillator, after Birks' law
      EXPECT_LT(e.hits[i].energy(), 1.2e-3);
    }
  }
}
