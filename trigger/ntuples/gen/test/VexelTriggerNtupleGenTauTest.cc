/*
 * Runs the generator tau and jet ntuple writers on small hand-built events and compares the branch
 * contents with values worked out by hand. Builder grows a particle vector in which daughters are
 * referred to by index, so a daughter is added before its mother. TauBench puts that vector into a
 * fresh event, fills the writer and exposes the branch buffers. The tau tests share these two,
 * while the jet test drives WriterBench directly. The buffers are read in place, so a check sees
 * the values of the latest fill.
 */
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataformats/GenJet.h"
#include "trigger/dataformats/GenParticle.h"
#include "trigger/ntuples/testing/WriterBench.h"

namespace {

  using FloatVec = std::vector<float>;
  using IntVec = std::vector<int>;
  using Particles = std::vector<reco::GenParticle>;

  // Builds a generator-particle collection: each particle with its flags and daughters' keys.
  struct Builder {
    Particles particles;
    unsigned add(int pdgId, int status, std::initializer_list<int> flags, double px, double pz,
                 std::initializer_list<unsigned> daughters = {}) {
      // Only the tau gets a mass; the energy of the others is just their momentum. With py = 0 the
      // pt is |px|.
      const double m = std::abs(pdgId) == 15 ? 1.777 : 0.;
      // The charge argument is 0 for every particle, so the charged counts expected below cannot
      // come from it.
      reco::GenParticle p(0, reco::Candidate::LorentzVector(px, 0, pz, std::sqrt(px * px + pz * pz + m * m)), {}, pdgId,
                          status);
      reco::GenParticle::StatusFlags f;
      for (int b : flags)
        f.set(std::size_t(b));
      p.setStatusFlags(f);
      for (unsigned d : daughters)
        p.addDaughter(d);
      particles.push_back(p);
      return unsigned(particles.size() - 1);
    }
    // A stable daughter with the bits its test needs (direct tau daughter, last copy).
    unsigned stable(int pdgId, double px = 1, double pz = 10) { return add(pdgId, 1, {2, 5, 13}, px, pz); }
    // The photons are pushed first, which puts them at the two indices just before the returned
    // one; the resonance test reads them as pi0 - 2 and pi0 - 1. Each carries half of the momentum
    // and lacks bit 5.
    unsigned pi0(double px = 2, double pz = 10) {
      const unsigned g1 = add(22, 1, {2, 13}, px / 2, pz / 2), g2 = add(22, 1, {2, 13}, px / 2, pz / 2);
      return add(111, 2, {2, 5, 13}, px, pz, {g1, g2});
    }
    // The braced list is evaluated left to right before the call, so daughters get their indices
    // in the order written and the tau comes after them.
    unsigned tau(std::initializer_list<unsigned> daughters, int status = 2) {
      return add(15, status, {13}, 10, 40, daughters);
    }
  };

  struct TauBench {
    ntuple_test::WriterBench bench;
    explicit TauBench(bool isPythia8) {
      bench.declare<Particles>("genParticles");
      bench.create("VexelTriggerNtupleGenTau",
                   edm::ParameterSet::fromJsonText(std::string(R"({"GenParticles": "genParticles", "isPythia8": )") +
                                                   (isPythia8 ? "true" : "false") + "}"));
    }
    // The order matters: newEvent drops the previous products, put needs an event to write to, and
    // fill reads what was put.
    void run(const Particles& p) {
      bench.newEvent();
      bench.put("genParticles", p);
      bench.fill();
    }
    int decayMode() const { return ints("gentau_decayMode").at(0); }
    const IntVec& ints(const char* n) const { return bench.branch<IntVec>(n); }
    const FloatVec& floats(const char* n) const { return bench.branch<FloatVec>(n); }
    const std::vector<IntVec>& ids() const { return bench.branch<std::vector<IntVec>>("gentau_products_id"); }
  };

  struct ModeCase {
    const char* name;
    Particles particles;
    // Expected branch values: products is the length of the id list, the others are the writer's
    // own counters. They can disagree, since a listed particle need not be counted.
    int mode, products, totN, gammas, piZeros, charged;
  };

  std::vector<ModeCase> modeCases() {
    std::vector<ModeCase> cases;
    auto make = [&](const char* name, auto build, int mode, int products, int totN, int gammas, int piZeros,
                    int charged) {
      Builder b;
      build(b);
      cases.push_back({name, b.particles, mode, products, totN, gammas, piZeros, charged});
    };
    make(
        "pi nu",
        [](Builder& b) {
          b.tau({b.stable(211), b.stable(16)});
        },
        0, 1, 1, 0, 0, 1);
    // The neutral pion is listed through its photons: 1 pion + 2 photons = 3 products, while
    // piZeros still records the pi0 itself.
    make(
        "pi pi0 nu",
        [](Builder& b) {
          b.tau({b.stable(-211), b.pi0(), b.stable(16)});
        },
        1, 3, 3, 2, 1, 1);
    make(
        "3h",
        [](Builder& b) {
          b.tau({b.stable(211), b.stable(-211), b.stable(321), b.stable(16)});
        },
        4, 3, 3, 0, 0, 3);
    make(
        "3h pi0",
        [](Builder& b) {
          b.tau({b.stable(211), b.stable(-211), b.stable(211), b.pi0(), b.stable(16)});
        },
        5, 5, 5, 2, 1, 3);
    // Two charged hadrons match no mode, hence -1, though the counters are still filled.
    make(
        "2h",
        [](Builder& b) {
          b.tau({b.stable(211), b.stable(-211), b.stable(16)});
        },
        -1, 2, 2, 0, 0, 2);
    // For a leptonic decay the mode equals the lepton's pdgId; the lepton is listed as a product
    // but enters none of the counters.
    make(
        "e nu nu",
        [](Builder& b) {
          b.tau({b.stable(11), b.stable(-12), b.stable(16)});
        },
        11, 1, 0, 0, 0, 0);
    make(
        "mu nu nu",
        [](Builder& b) {
          b.tau({b.stable(13), b.stable(-14), b.stable(16)});
        },
        13, 1, 0, 0, 0, 0);
    // This photon comes straight from the tau, not from a pi0. It adds a product but no count: 2
    // products, totN 1, mode still 0.
    make(
        "direct photon",
        [](Builder& b) {
          b.tau({b.stable(211), b.stable(22), b.stable(16)});
        },
        0, 2, 1, 0, 0, 1);
    // Without the direct-daughter bit the pion is still listed, but it is not counted and sets no
    // mode.
    make(
        "pion without bit 5",
        [](Builder& b) {
          b.tau({b.add(211, 1, {2, 13}, 1, 10), b.stable(16)});
        },
        -1, 1, 0, 0, 0, 0);
    return cases;
  }

}  // namespace

TEST(VexelTriggerNtupleGenTau, DecayModeTable) {
  // One bench serves all cases, so a vector not cleared between fills would show up as a second
  // tau.
  TauBench t(false);
  for (const auto& c : modeCases()) {
    t.run(c.particles);
    ASSERT_EQ(t.ints("gentau_decayMode").size(), 1u) << c.name;
    EXPECT_EQ(t.decayMode(), c.mode) << c.name;
    EXPECT_EQ(t.ids()[0].size(), std::size_t(c.products)) << c.name;
    EXPECT_EQ(t.ints("gentau_totNproducts")[0], c.totN) << c.name;
    EXPECT_EQ(t.ints("gentau_totNgamma")[0], c.gammas) << c.name;
    EXPECT_EQ(t.ints("gentau_totNpiZero")[0], c.piZeros) << c.name;
    EXPECT_EQ(t.ints("gentau_totNcharged")[0], c.charged) << c.name;
    for (int id : t.ids()[0])
      EXPECT_TRUE(std::abs(id) != 12 && std::abs(id) != 14 && std::abs(id) != 16 && id != 111) << c.name;
  }
}

TEST(VexelTriggerNtupleGenTau, TausWithoutDaughtersOrOfOtherStatus) {
  TauBench t(false);
  Builder b;
  b.tau({}, 1);  // status 1: not recorded
  const unsigned nu = b.stable(16);
  b.tau({});  // no daughters
  // The neutrino is left out of the visible sum, so vis_pt is the pion's 3 while gentau_pt stays
  // the tau's own 10.
  b.tau({b.stable(211, 3, 30), nu});
  t.run(b.particles);
  ASSERT_EQ(t.floats("gentau_pt").size(), 2u);
  EXPECT_EQ(t.floats("gentau_vis_pt")[0], 0.f);
  EXPECT_EQ(t.floats("gentau_vis_eta")[0], 0.f);
  EXPECT_EQ(t.floats("gentau_vis_phi")[0], 0.f);
  EXPECT_EQ(t.floats("gentau_vis_energy")[0], 0.f);
  EXPECT_EQ(t.floats("gentau_vis_mass")[0], 0.f);
  EXPECT_TRUE(t.ids()[0].empty());
  EXPECT_EQ(t.ints("gentau_decayMode"), (IntVec{-1, 0}));
  EXPECT_FLOAT_EQ(t.floats("gentau_pt")[1], 10.f);
  EXPECT_FLOAT_EQ(t.floats("gentau_mass")[1], 1.777f);
  EXPECT_FLOAT_EQ(t.floats("gentau_vis_pt")[1], 3.f);
  EXPECT_FLOAT_EQ(t.bench.branch<std::vector<FloatVec>>("gentau_products_pt")[1][0], 3.f);
  // An event without taus empties every vector.
  t.run(Particles{});
  EXPECT_TRUE(t.floats("gentau_pt").empty());
  EXPECT_TRUE(t.ids().empty());
}

// A tau decaying through a rho into a charged pion and a neutral pion; the pion either with the
// direct-daughter bit or (as a generator that marks only direct tau daughters sets it) without.
TEST(VexelTriggerNtupleGenTau, ResonancesWithAndWithoutIsPythia8) {
  for (bool direct : {true, false}) {
    Builder b;
    const unsigned pion = direct ? b.stable(211, 3, 20) : b.add(211, 1, {2, 13}, 3, 20);
    const unsigned pi0 = b.pi0(2, 10);
    // The pion and the pi0 hang below the rho, not below the tau, so they are reached only by
    // descending through it.
    const unsigned rho = b.add(213, 2, {2, 5, 13}, 5, 30, {pion, pi0});
    b.tau({rho, b.stable(16)});
    const auto& p = b.particles;
    TauBench off(false), on(true);
    off.run(p);
    EXPECT_EQ(off.decayMode(), 1) << direct;
    EXPECT_EQ(off.ints("gentau_totNcharged")[0], 1);
    EXPECT_EQ(off.ints("gentau_totNpiZero")[0], 1);
    EXPECT_EQ(off.ints("gentau_totNgamma")[0], 2);
    // Each particle once: the pion and the two photons, and their summed energy.
    ASSERT_EQ(off.ids()[0].size(), 3u) << direct;
    EXPECT_EQ(off.ids()[0][0], 211);
    // About 20.22 from the pion and 5.10 from each photon, 30.42 together; summing the pi0 as well
    // would add another 10.20.
    const double e = p[pion].energy() + p[pi0 - 2].energy() + p[pi0 - 1].energy();
    EXPECT_FLOAT_EQ(off.floats("gentau_vis_energy")[0], float(e)) << direct;
    on.run(p);
    EXPECT_EQ(on.decayMode(), -1) << direct;
    EXPECT_EQ(on.ints("gentau_totNcharged")[0], 0);
    EXPECT_EQ(on.ints("gentau_totNpiZero")[0], 0);
    // Under isPythia8 only stable neutral hadrons among the rho's daughters are added: the pion
    // without the direct bit is one.
    EXPECT_EQ(on.ids()[0], direct ? IntVec{} : IntVec{211});
  }
}

TEST(VexelTriggerNtupleGenJet, JetsInInputOrder) {
  ntuple_test::WriterBench bench;
  bench.declare<std::vector<reco::GenJet>>("genJets");
  bench.create("VexelTriggerNtupleGenJet", edm::ParameterSet::fromJsonText(R"({"GenJets": "genJets"})"));
  bench.newEvent();
  bench.put("genJets", std::vector<reco::GenJet>{});
  bench.fill();
  EXPECT_EQ(bench.branch<int>("genjet_n"), 0);
  EXPECT_TRUE(bench.branch<FloatVec>("genjet_pt").empty());
  const std::vector<reco::GenJet> jets{reco::GenJet(math::XYZTLorentzVectorD(5, 0, 10, 12), 3),
                                       reco::GenJet(math::XYZTLorentzVectorD(0, 20, 30, 40), 5),
                                       reco::GenJet(math::XYZTLorentzVectorD(-8, 0, -8, 12), 2)};
  bench.newEvent();
  bench.put("genJets", jets);
  bench.fill();
  EXPECT_EQ(bench.branch<int>("genjet_n"), 3);
  EXPECT_EQ(bench.branch<FloatVec>("genjet_pt"), (FloatVec{5.f, 20.f, 8.f}));  // not sorted by pt
  EXPECT_EQ(bench.branch<FloatVec>("genjet_energy"), (FloatVec{12.f, 40.f, 12.f}));
  // The second jet has px = 0 and py = 20, so phi is pi/2; the third has pz = -pt, so eta is
  // -asinh(1).
  EXPECT_FLOAT_EQ(bench.branch<FloatVec>("genjet_phi")[1], float(M_PI / 2));
  EXPECT_FLOAT_EQ(bench.branch<FloatVec>("genjet_eta")[2], float(-std::asinh(1.)));
  EXPECT_EQ(bench.branchNames(),
            (std::vector<std::string>{"genjet_n", "genjet_energy", "genjet_pt", "genjet_eta", "genjet_phi"}));
}
