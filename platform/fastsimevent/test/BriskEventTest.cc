#include <sstream>

#include <gtest/gtest.h>

#include "platform/fastsimevent/BriskEvent.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  SimTrack track(unsigned id, int pid, double px, double pz, int vertex, float charge = 0.f) {
    SimTrack t(pid, math::XYZTLorentzVectorD(px, 0, pz, std::hypot(px, pz)), vertex, int(id) - 1, charge);
    t.setTrackId(id);
    return t;
  }

  // A primary vertex with an electron, a muon and a pion; the electron radiates a photon at
  // 5 cm; the muon a photon at 0.5 cm; the pion ends at 50 cm in two pions.
  struct Fixture {
    std::vector<SimTrack> tracks{track(1, 11, 10, 30, 0, 99.f), track(2, -13, 5, 20, 0),       track(3, 211, 8, 40, 0),
                                 track(4, 22, 2, 5, 1),         track(5, 22, 1, 3, 2),         track(6, 211, 3, 10, 3),
                                 track(7, -211, 4, 12, 3),      track(8, 999999, 1, 1, 0, 1.f)};
    std::vector<SimVertex> vertices{
        SimVertex(math::XYZVectorD(0, 0, 0), 0.f), SimVertex(math::XYZVectorD(3, 4, 10), 0.f, 1),
        SimVertex(math::XYZVectorD(0.3, 0.4, 1), 0.f, 2), SimVertex(math::XYZVectorD(50, 0, 200), 0.f, 3)};
    HepPDT::ParticleDataTable pdt;
    Fixture() {
      std::istringstream in(
          "11 e- -3 0.000511 0\n-13 mu+ 3 0.1057 2.2e-6\n22 gamma 0 0 0\n211 pi+ 3 0.1396 2.6e-8\n"
          "-211 pi- -3 0.1396 2.6e-8\n");
      pdt = HepPDT::ParticleDataTable::read(in, "t.txt");
    }
  };

}  // namespace

TEST(BriskEvent, BuildsTheTrackTree) {
  Fixture f;
  BriskEvent event(edm::ParameterSet{});
  event.initializePdt(&f.pdt);
  event.fill(f.tracks, f.vertices);
  ASSERT_EQ(event.nTracks(), 8);
  ASSERT_EQ(event.nVertices(), 4);
  const BriskTrack& electron = event.track(0);
  EXPECT_EQ(electron.charge(), -1.f);       // from the table, not the stored 99
  EXPECT_EQ(event.track(7).charge(), 1.f);  // unknown to the table: its own charge
  EXPECT_EQ(electron.genpartIndex(), 0);
  EXPECT_TRUE(electron.noMother());
  EXPECT_EQ(electron.nDaughters(), 1);
  EXPECT_EQ(electron.daughter(0).id(), 3);
  EXPECT_EQ(event.track(3).mother().id(), 0);
  EXPECT_EQ(electron.endVertex().position().Pz(), 10.);
  // The electron's bremsstrahlung vertex at 5 cm does not end it; the muon's at 0.5 cm does.
  EXPECT_TRUE(electron.noEndVertex());
  EXPECT_FALSE(event.track(1).noEndVertex());
  EXPECT_FALSE(event.track(2).noEndVertex());
  EXPECT_EQ(event.track(2).nDaughters(), 2);
  EXPECT_EQ(event.track(2).daughter(1).pid(), -211);
  EXPECT_TRUE(event.track(4).noEndVertex());
  EXPECT_THROW_CATEGORY(event.track(8), "BriskEvent", "track index 8");
  EXPECT_THROW_CATEGORY(event.track(0).mother(), "BriskEvent", "no mother");
  EXPECT_THROW_CATEGORY(event.track(0).daughter(1), "BriskEvent", "daughter index 1");
  EXPECT_THROW_CATEGORY(event.track(4).endVertex(), "BriskEvent", "no end vertex");
  // Refilling replaces the content; a track without a vertex throws when asked for it.
  event.fill({track(1, 22, 1, 1, -1)}, {});
  EXPECT_EQ(event.nTracks(), 1);
  EXPECT_THROW_CATEGORY(event.track(0).vertex(), "BriskEvent", "vertex index -1");
}

TEST(BriskEvent, FilterDropsTracks) {
  Fixture f;
  BriskEvent event(edm::ParameterSet::fromJsonText(R"({"EMin": 10})"));
  event.fill(f.tracks, f.vertices);
  ASSERT_EQ(event.nTracks(), 5);             // electron, muon, pion and the two pions
  EXPECT_EQ(event.track(0).charge(), 99.f);  // no table: the stored charge
  EXPECT_EQ(event.track(3).mother().pid(), 211);
}
