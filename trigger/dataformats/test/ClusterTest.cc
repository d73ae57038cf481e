// Trigger clusters: constituent bookkeeping, running sums, centre and projected centre, removal,
// the hadronic-over-electromagnetic split, and what the 3D cluster saves.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Handle.h"
#include "platform/testing/ExpectThrow.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;

  // The direction comes from the position, so the momentum points from the origin to the cell. The
  // mip argument is independent of pt: it is the weight in the centre and the sum behind mipPt,
  // while pt feeds sumPt and the four-momentum.
  l1t::VexelTriggerCell makeCell(std::uint32_t id, double mip, GlobalPoint pos, double pt, int hwPt = 0) {
    const double eta = pos.eta();
    const double phi = pos.phi();
    l1t::VexelTriggerCell c(reco::Candidate::PolarLorentzVector(pt, eta, phi, 0.), hwPt, 0, 0, 0, id);
    c.setMipPt(mip);
    c.setPosition(pos);
    return c;
  }

  // Trigger-cell id (detector 11): trigger sub-detector, layer, negative side.
  std::uint32_t tcId(std::uint32_t subdet, std::uint32_t layer, bool negative = false, std::uint32_t u = 0) {
    // The fields do not overlap while subdet is at most 3 (bits 25 and 26), layer at most 127
    // (bits 18 to 24) and u below 2^18. For example tcId(1, 5, false, 1) gives 0xB2140001. Cells
    // of one layer need different u values, because the cluster tables are keyed by id.
    return (11u << 28) | (negative ? 1u << 27 : 0u) | (subdet << 25) | (layer << 18) | u;
  }

  // The handle carries the address of the cells member, so a fixture must outlive each use of the
  // pointers made from it. The tests push their cells first and then take pointers by flat index.
  struct Fixture {
    Cells cells;
    edm::Handle<Cells> handle() const { return edm::Handle<Cells>(&cells, edm::ProductID(1)); }
    edm::Ptr<l1t::VexelTriggerCell> ptr(unsigned k) const { return edm::Ptr<l1t::VexelTriggerCell>(handle(), k); }
  };

}  // namespace

TEST(VexelCluster, FirstConstituentSetsSeedCentreAndSums) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 5, false, 1), 4., GlobalPoint(10.f, 20.f, 320.f), 2., 7));
  f.cells.push_back(0, makeCell(tcId(1, 5, false, 2), 8., GlobalPoint(14.f, 20.f, 320.f), 3., 5));
  l1t::VexelCluster cl(f.ptr(0));
  // The constructor adds its cell with fraction 1, so seed and sums are that cell's own values.
  EXPECT_EQ(cl.seedDetId(), tcId(1, 5, false, 1));
  EXPECT_EQ(cl.detId(), cl.seedDetId());
  EXPECT_DOUBLE_EQ(cl.seedMipPt(), 4.);
  EXPECT_DOUBLE_EQ(cl.mipPt(), 4.);
  EXPECT_DOUBLE_EQ(cl.sumPt(), 2.);
  EXPECT_EQ(cl.hwPt(), 7);
  EXPECT_FLOAT_EQ(cl.centre().x(), 10.f);
  EXPECT_FLOAT_EQ(cl.centre().z(), 320.f);
  // The projected centre is the centre divided by its z, which makes its own z 1.
  EXPECT_FLOAT_EQ(cl.centreProj().x(), 10.f / 320.f);
  EXPECT_FLOAT_EQ(cl.centreProj().z(), 1.f);
  EXPECT_NEAR(cl.pt(), 2., 1e-12);
  ASSERT_EQ(cl.constituents().size(), 1u);

  // A more energetic constituent does not become the seed; the centre is MIP-weighted.
  cl.addConstituent(f.ptr(1));
  EXPECT_EQ(cl.seedDetId(), tcId(1, 5, false, 1));
  EXPECT_DOUBLE_EQ(cl.seedMipPt(), 4.);
  EXPECT_DOUBLE_EQ(cl.mipPt(), 12.);
  // The weights are the MIP values 4 and 8: (40 + 112) / 12, about 12.67. The seed stays with the
  // first cell although the second has twice its MIP value.
  EXPECT_FLOAT_EQ(cl.centre().x(), (4.f * 10.f + 8.f * 14.f) / 12.f);
  EXPECT_EQ(cl.hwPt(), 12);
  EXPECT_EQ(cl.constituents().size(), 2u);
  EXPECT_DOUBLE_EQ(cl.fraction(tcId(1, 5, false, 2)), 1.);

  // An id already present keeps its entries.
  cl.addConstituent(f.ptr(1), true, 0.5f);
  EXPECT_EQ(cl.constituents().size(), 2u);
  // The second add at fraction 0.5 neither replaces the stored 1 nor adds to it, as an emplace
  // into a map leaves an existing key alone.
  EXPECT_DOUBLE_EQ(cl.fraction(tcId(1, 5, false, 2)), 1.);
}

TEST(VexelCluster, ZeroEnergyFirstConstituentAndZeroZ) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 1), 0., GlobalPoint(5.f, 6.f, 300.f), 0.));
  f.cells.push_back(0, makeCell(tcId(1, 2), 2., GlobalPoint(5.f, 6.f, 0.f), 1.));
  l1t::VexelCluster zero(f.ptr(0));
  // A total weight of zero must skip the division by the weight, otherwise the centre would be 0 /
  // 0, not a number.
  EXPECT_EQ(zero.centre(), GlobalPoint(0.f, 0.f, 0.f));  // 0 x old + 0 x position, undivided
  // With z at 0 the projection would divide by zero, so only the centre follows the cell and the
  // projection keeps its initial origin.
  l1t::VexelCluster atZ0(f.ptr(1));
  EXPECT_EQ(atZ0.centre(), GlobalPoint(5.f, 6.f, 0.f));
  EXPECT_EQ(atZ0.centreProj(), GlobalPoint(0.f, 0.f, 0.f));  // left as it was
}

TEST(VexelCluster, AddingThenRemovingRestoresTheSums) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(2, 3, true, 1), 6., GlobalPoint(-30.f, 12.f, -400.f), 2.5, 9));
  f.cells.push_back(0, makeCell(tcId(2, 3, true, 2), 3.5, GlobalPoint(-33.f, 15.f, -400.f), 1.25, 3));
  // The second cell has hardware pt 3, so these fractions give 3, 1 (from 1.5) and 0 (from 0.9)
  // after truncation. The same amount must go out as came in, whatever was cut off.
  for (float fraction : {1.f, 0.5f, 0.3f}) {
    l1t::VexelCluster cl(f.ptr(0));
    const auto before = cl;
    cl.addConstituent(f.ptr(1), true, fraction);
    EXPECT_NE(cl.mipPt(), before.mipPt());
    // The negated fraction takes the cell's share back out of the sums. This works on the sums
    // alone; removeConstituent, tried further down, is what clears the tables as well.
    cl.updateP4AndPosition(f.ptr(1), true, -fraction);
    EXPECT_NEAR(cl.mipPt(), before.mipPt(), 1e-12);
    EXPECT_NEAR(cl.sumPt(), before.sumPt(), 1e-12);
    EXPECT_EQ(cl.hwPt(), before.hwPt());
    EXPECT_NEAR(cl.pt(), before.pt(), 1e-9);
    EXPECT_NEAR(cl.eta(), before.eta(), 1e-9);
    EXPECT_NEAR(cl.phi(), before.phi(), 1e-9);
    // The centre is a weighted mean recomputed on each change, so it comes back only up to
    // rounding. The slack for z is larger because its values are near -400, against about -30 and
    // 12 for x and y.
    EXPECT_NEAR(cl.centre().x(), before.centre().x(), 1e-4);
    EXPECT_NEAR(cl.centre().y(), before.centre().y(), 1e-4);
    EXPECT_NEAR(cl.centre().z(), before.centre().z(), 1e-3);

    // removeConstituent also drops the map entries.
    cl.addConstituent(f.ptr(1), true, fraction);
    EXPECT_TRUE(cl.removeConstituent(tcId(2, 3, true, 2)));
    // A second removal finds no entry and reports false. It must also leave the sums alone, which
    // the mipPt and hwPt checks below would notice.
    EXPECT_FALSE(cl.removeConstituent(tcId(2, 3, true, 2)));
    EXPECT_EQ(cl.constituents().size(), 1u);
    EXPECT_EQ(cl.constituentsFraction().size(), 1u);
    EXPECT_NEAR(cl.mipPt(), before.mipPt(), 1e-12);
    EXPECT_EQ(cl.hwPt(), before.hwPt());
  }
}

TEST(VexelCluster, HardwarePtTruncatesTheFraction) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 1, false, 1), 1., GlobalPoint(1.f, 1.f, 300.f), 1., 3));
  l1t::VexelCluster cl;
  cl.addConstituent(f.ptr(0), true, 0.5f);
  // 3 x 0.5 = 1.5 becomes 1. Taking it away gives -1.5, which must become -1, towards zero;
  // rounding down to -2 would leave the sum at -1.
  EXPECT_EQ(cl.hwPt(), 1);
  cl.updateP4AndPosition(f.ptr(0), true, -0.5f);
  EXPECT_EQ(cl.hwPt(), 0);
}

TEST(VexelCluster, ReferencesUseTheFlatIndexOfAllCrossings) {
  Fixture f;
  // The container starts empty and covers crossings -1 to 1. The cells are pushed in crossing
  // order, so their flat indices are 0, 1 and 2.
  f.cells = Cells(0, -1, 1);
  f.cells.push_back(-1, makeCell(tcId(1, 1, false, 1), 1., GlobalPoint(1.f, 0.f, 300.f), 1.));
  f.cells.push_back(0, makeCell(tcId(1, 1, false, 2), 2., GlobalPoint(2.f, 0.f, 300.f), 1.));
  f.cells.push_back(1, makeCell(tcId(1, 1, false, 3), 3., GlobalPoint(3.f, 0.f, 300.f), 1.));
  for (unsigned k = 0; k < f.cells.size(); ++k)
    EXPECT_EQ(f.ptr(k)->detId(), tcId(1, 1, false, k + 1));
  // The first cell of crossing 1 comes after the one cell each of crossings -1 and 0, hence key 2.
  EXPECT_EQ(f.cells.key(1, 0), 2u);
}

TEST(VexelMulticluster, KeyedBySeedIdsWithMipWeightedCentre) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 3, false, 1), 2., GlobalPoint(10.f, 0.f, 330.f), 1.));
  f.cells.push_back(0, makeCell(tcId(1, 3, false, 2), 2., GlobalPoint(12.f, 0.f, 330.f), 1.));
  f.cells.push_back(0, makeCell(tcId(1, 4, false, 1), 4., GlobalPoint(11.f, 3.f, 334.f), 2.));
  BXVector<l1t::VexelCluster> clusters;
  // This 2D cluster has MIP sum 2 + 2 = 4 and centre x (20 + 24) / 4 = 11, which are the weight
  // and position it brings to the 3D cluster.
  l1t::VexelCluster a(f.ptr(0));
  a.addConstituent(f.ptr(1));
  clusters.push_back(0, a);
  clusters.push_back(0, l1t::VexelCluster(f.ptr(2)));
  const edm::Handle<BXVector<l1t::VexelCluster>> h(&clusters, edm::ProductID(2));
  l1t::VexelMulticluster m(edm::Ptr<l1t::VexelCluster>(h, 0));
  m.addConstituent(edm::Ptr<l1t::VexelCluster>(h, 1));
  EXPECT_EQ(m.seedDetId(), tcId(1, 3, false, 1));
  // The key is the seed id of the 2D cluster, so the id of its second cell plays no part here.
  ASSERT_EQ(m.constituents().count(tcId(1, 3, false, 1)), 1u);
  ASSERT_EQ(m.constituents().count(tcId(1, 4, false, 1)), 1u);
  EXPECT_DOUBLE_EQ(m.mipPt(), 8.);
  // Both 2D clusters weigh 4 and have x = 11, so x stays 11, while y becomes 12 / 8 = 1.5 and z
  // lands halfway, at 332.
  EXPECT_FLOAT_EQ(m.centre().x(), (4.f * 11.f + 4.f * 11.f) / 8.f);
  EXPECT_FLOAT_EQ(m.centre().y(), 4.f * 3.f / 8.f);
  EXPECT_FLOAT_EQ(m.centre().z(), (4.f * 330.f + 4.f * 334.f) / 8.f);

  // A 3D cluster from a fraction of a 2D cluster.
  l1t::VexelMulticluster half(edm::Ptr<l1t::VexelCluster>(h, 1), 0.5f);
  EXPECT_DOUBLE_EQ(half.mipPt(), 2.);
  // The fraction scales the seed's MIP value as well as the sum: 4 x 0.5 = 2.
  EXPECT_DOUBLE_EQ(half.seedMipPt(), 2.);
  EXPECT_DOUBLE_EQ(half.fraction(tcId(1, 4, false, 1)), 0.5);
}

TEST(VexelMulticluster, SavedRatioAndInterpretations) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 3), 2., GlobalPoint(10.f, 0.f, 330.f), 4.));
  BXVector<l1t::VexelCluster> clusters;
  clusters.push_back(0, l1t::VexelCluster(f.ptr(0)));
  const edm::Handle<BXVector<l1t::VexelCluster>> h(&clusters, edm::ProductID(2));
  l1t::VexelMulticluster m(edm::Ptr<l1t::VexelCluster>(h, 0));
  EXPECT_FALSE(m.hOverESaved());
  m.saveHOverE(0.25f);
  EXPECT_TRUE(m.hOverESaved());
  EXPECT_FLOAT_EQ(m.savedHOverE(), 0.25f);

  EXPECT_FALSE(m.hasEnergyInterpretation(l1t::VexelMulticluster::EM));
  // Asking for an interpretation that was never saved is an error and not a zero, so callers check
  // hasEnergyInterpretation first.
  EXPECT_THROW_CATEGORY((void)m.interpretationFraction(l1t::VexelMulticluster::EM), "LogicError");
  m.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 2. * m.energy());
  m.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 1.5 * m.energy());  // replaces
  EXPECT_EQ(m.energyInterpretations().size(), 1u);
  // What is saved is an absolute energy; the fraction is that energy over the cluster's own, here
  // 1.5 from the second save.
  EXPECT_NEAR(m.interpretationFraction(l1t::VexelMulticluster::EM), 1.5, 1e-12);

  l1t::VexelMulticluster empty;
  empty.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 3.);
  EXPECT_EQ(empty.interpretationFraction(l1t::VexelMulticluster::EM), 0.);  // no energy: no ratio
}

// Hadronic over electromagnetic: which ids count where. Each id is probed twice: beside an
// electromagnetic reference (pt 4) and beside a hadronic one (pt 1); the probed id has pt 2.
struct HOverECase {
  std::string name;
  std::uint32_t id;
  float besideEm;   // 0 when em or neither, 0.5 when hadronic
  float besideHad;  // 0.5 when em, -1 when hadronic or neither
};

class HOverETable : public ::testing::TestWithParam<HOverECase> {};

TEST_P(HOverETable, SplitsByIdKind) {
  const auto& c = GetParam();
  // A probed id must differ from both references: an id already in the cluster keeps its first
  // entry, so the probe's pt would not be counted as a constituent of its own.
  const std::uint32_t emRef = (8u << 28) | (3u << 20);
  const std::uint32_t hadRef = (9u << 28) | (3u << 20);
  for (auto [ref, refPt, expected] : {std::tuple{emRef, 4., c.besideEm}, std::tuple{hadRef, 1., c.besideHad}}) {
    Fixture f;
    f.cells.push_back(0, makeCell(ref, 1., GlobalPoint(1.f, 1.f, 300.f), refPt));
    f.cells.push_back(0, makeCell(c.id, 1., GlobalPoint(1.f, 1.f, 300.f), 2.));
    l1t::VexelCluster cl(f.ptr(0));
    cl.addConstituent(f.ptr(1));
    EXPECT_FLOAT_EQ(cl.hOverE(), expected) << c.name << " beside " << (ref == emRef ? "em" : "had");
  }
}

namespace {
  // This id stores the layer minus one, so layer 6 is coded as 5, whereas tcId stores the layer
  // number as given.
  constexpr std::uint32_t prowCell(std::uint32_t layer) { return (6u << 28) | (6u << 25) | ((layer - 1) << 20); }
}  // namespace

// Layers 6 and 7 straddle the border between electromagnetic and hadronic in both Prow codings.
// Ids counted as neither give 0 beside the electromagnetic reference and -1 beside the hadronic
// one.
INSTANTIATE_TEST_SUITE_P(Ids, HOverETable,
                         ::testing::Values(HOverECase{"EE cell", (8u << 28) | (1u << 20), 0.f, 0.5f},
                                           HOverECase{"HSi cell", (9u << 28) | (10u << 20), 0.5f, -1.f},
                                           HOverECase{"scintillator tile", (10u << 28) | (10u << 17), 0.5f, -1.f},
                                           HOverECase{"EE trigger cell", tcId(1, 4), 0.f, 0.5f},
                                           HOverECase{"EE trigger cell, negative side", tcId(1, 4, true), 0.f, 0.5f},
                                           HOverECase{"HSi trigger cell", tcId(2, 4), 0.5f, -1.f},
                                           HOverECase{"scintillator-coded trigger cell", tcId(3, 4), 0.f, -1.f},
                                           HOverECase{"Prow cell layer 6", prowCell(6), 0.f, 0.5f},
                                           HOverECase{"Prow cell layer 7", prowCell(7), 0.5f, -1.f},
                                           HOverECase{"Prow trigger cell layer 6", tcId(0, 6), 0.f, 0.5f},
                                           HOverECase{"Prow trigger cell layer 7", tcId(0, 7), 0.5f, -1.f},
                                           HOverECase{"older forward id", (6u << 28) | (3u << 25), 0.f, -1.f},
                                           HOverECase{"hadronic calorimeter id", (4u << 28) | (1u << 25), 0.f, -1.f}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique. Two case names that differ only in
                           // punctuation would therefore clash.
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

TEST(VexelCluster, HOverEWeightsByFractionAndIsMinusOneWhenEmpty) {
  EXPECT_FLOAT_EQ(l1t::VexelCluster().hOverE(), -1.f);
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 2), 1., GlobalPoint(1.f, 1.f, 300.f), 4.));
  f.cells.push_back(0, makeCell(tcId(2, 2), 1., GlobalPoint(1.f, 1.f, 400.f), 2.));
  l1t::VexelCluster cl(f.ptr(0));
  cl.addConstituent(f.ptr(1), true, 0.5f);
  // Each pt is weighted by its stored fraction: 0.5 x 2 / (1 x 4) = 0.25.
  EXPECT_FLOAT_EQ(cl.hOverE(), 0.25f);
}

TEST(VexelCluster, CloneIsAPlainCandidate) {
  Fixture f;
  f.cells.push_back(0, makeCell(tcId(1, 2), 3., GlobalPoint(10.f, 5.f, 300.f), 4.));
  const l1t::VexelCluster cl(f.ptr(0));
  std::unique_ptr<reco::LeafCandidate> copy(cl.clone());
  // The dynamic type must be exactly the base candidate: the clone keeps the four-momentum but has
  // no constituent tables. The caller owns the returned object.
  EXPECT_EQ(typeid(*copy), typeid(reco::LeafCandidate));
  EXPECT_EQ(copy->p4(), cl.p4());
}
