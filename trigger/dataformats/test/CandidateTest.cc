/*
 * Checks the candidate classes from charge and status words up to kinematics, cloning and
 * equality. The kinematic tests set a four-momentum in Cartesian or polar form and read it back in
 * the other, since both forms must describe the same vector after each setter. The last tests use
 * a trigger cell to see how the base classes treat a derived object.
 */
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "trigger/dataformats/L1Candidate.h"
#include "trigger/dataformats/LeafCandidate.h"
#include "trigger/dataformats/VexelTriggerCell.h"

namespace {

  using reco::LeafCandidate;
  using LV = reco::Candidate::LorentzVector;
  using PLV = reco::Candidate::PolarLorentzVector;

  // Charge in units of one third, and the whole charge expected from it.
  struct ChargeCase {
    int threeCharge;
    int charge;
  };

  class ChargeTruncation : public testing::TestWithParam<ChargeCase> {};

  // The whole charge drops the remainder toward zero: -4 gives -1, where rounding down would give
  // -2. The stored threefold value must survive unchanged.
  TEST_P(ChargeTruncation, TowardZero) {
    LeafCandidate c;
    c.setThreeCharge(GetParam().threeCharge);
    EXPECT_EQ(c.charge(), GetParam().charge);
    EXPECT_EQ(c.threeCharge(), GetParam().threeCharge);
  }

  INSTANTIATE_TEST_SUITE_P(Cases, ChargeTruncation,
                           testing::Values(ChargeCase{-4, -1}, ChargeCase{5, 1}, ChargeCase{-3, -1}, ChargeCase{2, 0},
                                           ChargeCase{-2, 0}, ChargeCase{6, 2}, ChargeCase{0, 0}));

  // Charge -2 is held as -6, which divides back exactly.
  TEST(LeafCandidate, SetChargeStoresThreeTimes) {
    LeafCandidate c;
    c.setCharge(-2);
    EXPECT_EQ(c.threeCharge(), -6);
    EXPECT_EQ(c.charge(), -2);
  }

  // The flags share one integer with the status code: bit 16 is long-lived and bit 17 is the mass
  // constraint. Status 1 with the first flag therefore reads 65537.
  TEST(LeafCandidate, StatusFlags) {
    LeafCandidate c;
    c.setStatus(1);
    c.setLongLived();
    EXPECT_TRUE(c.longLived());
    EXPECT_FALSE(c.massConstraint());
    EXPECT_EQ(c.status(), 1 | (1 << 16));
    c.setMassConstraint();
    EXPECT_TRUE(c.massConstraint());
    EXPECT_EQ(c.status(), 1 | (1 << 16) | (1 << 17));
    // The status word is replaced whole.
    c.setStatus(5);
    EXPECT_FALSE(c.longLived());
    EXPECT_FALSE(c.massConstraint());
    EXPECT_EQ(c.status(), 5);
  }

  // Quantities read from a candidate set with a Cartesian four-momentum.
  struct KinematicsCase {
    std::string name;
    double px, py, pz, e;
    // A negative mass means that E^2 is below p^2; its size is the root of the difference.
    double pt, mass, mtSqr, et, et2, theta;
  };

  class Kinematics : public testing::TestWithParam<KinematicsCase> {};

  // Derived quantities are compared with a tolerance, but the Cartesian components must come back
  // bit for bit.
  TEST_P(Kinematics, FromCartesian) {
    const auto& c = GetParam();
    LeafCandidate cand;
    cand.setP4(LV(c.px, c.py, c.pz, c.e));
    EXPECT_NEAR(cand.pt(), c.pt, 1e-12);
    EXPECT_NEAR(cand.mass(), c.mass, 1e-9);
    // The sign of the mass is lost in the square: the SpaceLike row has mass -4 and massSqr 16,
    // although E^2 - p^2 is -16.
    EXPECT_NEAR(cand.massSqr(), c.mass * c.mass, 1e-9);
    EXPECT_NEAR(cand.mtSqr(), c.mtSqr, 1e-9);
    // The transverse mass takes the sign of mtSqr, in the same way as the mass does for E^2 - p^2.
    EXPECT_NEAR(cand.mt(), c.mtSqr >= 0 ? std::sqrt(c.mtSqr) : -std::sqrt(-c.mtSqr), 1e-9);
    // Transverse energy is E * pt / p, so it carries the sign of the energy: 14 * 5 / 13 in the
    // Timelike row, -5 for NegativeEnergy.
    EXPECT_NEAR(cand.et(), c.et, 1e-12);
    EXPECT_NEAR(cand.et2(), c.et2, 1e-12);
    // The polar angle is atan2(pt, pz), which gives pi, not 0, for a momentum along the negative
    // axis.
    EXPECT_NEAR(cand.theta(), c.theta, 1e-12);
    // The Cartesian form is kept as given.
    EXPECT_EQ(cand.px(), c.px);
    EXPECT_EQ(cand.py(), c.py);
    EXPECT_EQ(cand.pz(), c.pz);
    EXPECT_EQ(cand.energy(), c.e);
    EXPECT_NEAR(cand.p(), std::sqrt(c.px * c.px + c.py * c.py + c.pz * c.pz), 1e-12);
  }

  // In the Timelike row p is 13, so mass squared is 196 - 169 = 27 and mtSqr is 25 + 27 = 52,
  // equal to E^2 - pz^2. The ZeroPt and Null rows would divide zero by zero or by a vanishing pt
  // if the formulas had no special case.
  INSTANTIATE_TEST_SUITE_P(Cases, Kinematics,
                           testing::Values(
                               // 3-4-12-13 momentum with E = 14.
                               KinematicsCase{"Timelike", 3, 4, 12, 14, 5, std::sqrt(27.), 25 + 27,
                                              std::sqrt(196. * 25 / 169), 196. * 25 / 169, std::atan2(5., 12.)},
                               // E^2 < p^2: negative mass, and mtSqr subtracts mass^2.
                               KinematicsCase{"SpaceLike", 3, 4, 0, 3, 5, -4, 25 - 16, 3, 9, std::atan2(5., 0.)},
                               // pt = 0: et and et2 are 0, theta along the axis.
                               KinematicsCase{"ZeroPt", 0, 0, 5, 5, 0, 0, 0, 0, 0, 0},
                               KinematicsCase{"ZeroPtBackward", 0, 0, -5, 6, 0, std::sqrt(11.), 11, 0, 0,
                                              std::atan2(0., -5.)},
                               // Negative energy: negative et, positive et2.
                               KinematicsCase{"NegativeEnergy", 3, 4, 0, -5, 5, 0, 25, -5, 25, std::atan2(5., 0.)},
                               KinematicsCase{"Null", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                           [](const auto& info) { return info.param.name; });

  // The arguments are pt, eta, phi and mass. The energy follows from p = 10 cosh(0.5), about
  // 11.28, and mass 2, giving about 11.45; the polar values themselves must return exactly as set.
  TEST(LeafCandidate, PolarSetterRefreshesCartesian) {
    LeafCandidate c;
    c.setP4(PLV(10, 0.5, 1.0, 2));
    EXPECT_NEAR(c.px(), 10 * std::cos(1.0), 1e-12);
    EXPECT_NEAR(c.py(), 10 * std::sin(1.0), 1e-12);
    EXPECT_NEAR(c.pz(), 10 * std::sinh(0.5), 1e-12);
    EXPECT_NEAR(c.energy(), std::sqrt(std::pow(10 * std::cosh(0.5), 2) + 4), 1e-12);
    EXPECT_EQ(c.pt(), 10);
    EXPECT_EQ(c.eta(), 0.5);
    EXPECT_EQ(c.phi(), 1.0);
    EXPECT_EQ(c.mass(), 2);
    // Rapidity uses energy and pz, so for a massive candidate it differs from eta.
    EXPECT_NEAR(c.rapidity(), 0.5 * std::log((c.energy() + c.pz()) / (c.energy() - c.pz())), 1e-12);
    EXPECT_EQ(c.y(), c.rapidity());
  }

  // A momentum along negative x puts phi at the edge of its range, where pi is expected rather
  // than -pi. The mass is the root of 4 - 1.
  TEST(LeafCandidate, CartesianSetterRefreshesPolar) {
    LeafCandidate c;
    c.setP4(LV(-1, 0, 0, 2));
    EXPECT_DOUBLE_EQ(c.pt(), 1);
    EXPECT_DOUBLE_EQ(c.phi(), M_PI);
    EXPECT_DOUBLE_EQ(c.eta(), 0);
    EXPECT_DOUBLE_EQ(c.mass(), std::sqrt(3.));
    EXPECT_EQ(c.polarP4().Pt(), c.pt());
    EXPECT_EQ(c.p4().E(), 2);
  }

  // With the energy held at 20, a longer momentum has to lower the mass: mass squared goes from
  // 400 - 26 = 374 to 400 - 169 = 231.
  TEST(LeafCandidate, SetPzKeepsPxPyAndEnergy) {
    LeafCandidate c;
    c.setP4(LV(3, 4, 1, 20));
    c.setPz(12);
    EXPECT_EQ(c.px(), 3);
    EXPECT_EQ(c.py(), 4);
    EXPECT_EQ(c.pz(), 12);
    EXPECT_EQ(c.energy(), 20);
    EXPECT_DOUBLE_EQ(c.pt(), 5);
    EXPECT_DOUBLE_EQ(c.eta(), std::asinh(12. / 5.));
    EXPECT_DOUBLE_EQ(c.mass(), std::sqrt(400. - 169.));
  }

  // The expected mass differs from the requested m where the setter clamps.
  struct SetMassCase {
    std::string name;
    double pt, eta, m;
    double expectedMass;
  };

  class SetMass : public testing::TestWithParam<SetMassCase> {};

  // The candidate starts with mass 0, so a Cartesian form left stale by setMass would still show E
  // = p and fail here.
  TEST_P(SetMass, ClampAndRefresh) {
    const auto& c = GetParam();
    LeafCandidate cand;
    cand.setP4(PLV(c.pt, c.eta, 0.2, 0));
    cand.setMass(c.m);
    EXPECT_NEAR(cand.mass(), c.expectedMass, 1e-12);
    // The Cartesian form follows the new mass.
    const LV expected = PLV(c.pt, c.eta, 0.2, c.expectedMass);
    EXPECT_NEAR(cand.energy(), expected.E(), 1e-12);
    EXPECT_NEAR(cand.pz(), expected.Pz(), 1e-12);
  }

  // A negative mass cannot go below -p, where the energy reaches zero. Here p is 3 cosh(0.5),
  // about 3.38, so -2 is kept and -50 becomes -3.38; with no momentum the bound is 0.
  INSTANTIATE_TEST_SUITE_P(Cases, SetMass,
                           testing::Values(SetMassCase{"Positive", 3, 0.5, 2, 2},
                                           SetMassCase{"NegativeWithinMomentum", 3, 0.5, -2, -2},
                                           SetMassCase{"NegativeBeyondMomentum", 3, 0.5, -50, -3 * std::cosh(0.5)},
                                           SetMassCase{"NegativeAtZeroMomentum", 0, 1.0, -1, 0}),
                           [](const auto& info) { return info.param.name; });

  // The boost is minus momentum over energy, -1/10 in x. A default candidate has zero energy and
  // must give the zero vector instead of 0/0.
  TEST(LeafCandidate, BoostToCM) {
    LeafCandidate c;
    c.setP4(LV(1, 2, 3, 10));
    const auto b = c.boostToCM();
    EXPECT_DOUBLE_EQ(b.X(), -0.1);
    EXPECT_DOUBLE_EQ(b.Y(), -0.2);
    EXPECT_DOUBLE_EQ(b.Z(), -0.3);
    EXPECT_EQ(LeafCandidate().boostToCM(), reco::Candidate::Vector(0, 0, 0));
    EXPECT_EQ(c.momentum(), reco::Candidate::Vector(1, 2, 3));
  }

  // A plain candidate has no daughters, mothers, tracks or vertex errors, and the interface
  // answers with zeros or null pointers. Covariance indices run from 0 to 2.
  TEST(LeafCandidate, InterfaceDefaults) {
    LeafCandidate c(1, LV(1, 2, 3, 10), reco::Candidate::Point(0.1, 0.2, 0.3), 11, 2);
    EXPECT_EQ(c.charge(), 1);
    EXPECT_EQ(c.pdgId(), 11);
    EXPECT_EQ(c.status(), 2);
    EXPECT_EQ(c.vx(), 0.1);
    EXPECT_EQ(c.vy(), 0.2);
    EXPECT_EQ(c.vz(), 0.3);
    EXPECT_EQ(c.numberOfSourceCandidatePtrs(), 0u);
    EXPECT_EQ(c.bestTrack(), nullptr);
    EXPECT_EQ(c.dzError(), 0);
    EXPECT_EQ(c.dxyError(), 0);
    EXPECT_EQ(c.numberOfDaughters(), 0u);
    EXPECT_EQ(c.daughter(0), nullptr);
    EXPECT_EQ(c.numberOfMothers(), 0u);
    EXPECT_EQ(c.mother(), nullptr);
    EXPECT_EQ(c.vertexCovariance(), math::SymMatrix3D());
    EXPECT_EQ(c.vertexCovariance(2, 1), 0);
    EXPECT_THROW(c.vertexCovariance(3, 0), std::out_of_range);
    EXPECT_THROW(c.vertexCovariance(-1, 0), std::out_of_range);
    EXPECT_FALSE(c.isJet());
    // Overlap needs equal charge, but the different PDG id and status of c do not prevent it.
    EXPECT_TRUE(c.overlap(LeafCandidate(1, LV(1, 2, 3, 10), reco::Candidate::Point(0.1, 0.2, 0.3))));
    EXPECT_FALSE(c.overlap(LeafCandidate(0, LV(1, 2, 3, 10), reco::Candidate::Point(0.1, 0.2, 0.3))));
  }

  // Cloning through the base pointer yields a LeafCandidate: the kinematics, status, id and vertex
  // are carried over, the cell's own fields are not. The caller owns the result.
  TEST(LeafCandidate, CloneOfDerivedObjectIsPlainCandidate) {
    l1t::VexelTriggerCell cell(LV(1, 2, 3, 10), 7, 1, 2, 3, 0x48000001);
    cell.setMipPt(4.5);
    cell.setStatus(3);
    cell.setPdgId(22);
    cell.setVertex(reco::Candidate::Point(0, 0, 1));
    const reco::Candidate& asCandidate = cell;
    std::unique_ptr<reco::Candidate> copy(asCandidate.clone());
    EXPECT_EQ(typeid(*copy), typeid(reco::LeafCandidate));
    EXPECT_EQ(copy->p4(), cell.p4());
    EXPECT_EQ(copy->polarP4(), cell.polarP4());
    EXPECT_EQ(copy->status(), 3);
    EXPECT_EQ(copy->pdgId(), 22);
    EXPECT_EQ(copy->vertex(), cell.vertex());
    EXPECT_EQ(copy->charge(), 0);
  }

  // The integer arguments after the four-momentum are pt, eta, phi, quality and isolation. Each
  // change to b starts from a copy of a, so one differing field decides each comparison.
  TEST(L1Candidate, HardwareWordsAndEquality) {
    l1t::L1Candidate a(PLV(5, 1, 2, 0), 10, 20, 30, 4, 5);
    EXPECT_EQ(a.hwPt(), 10);
    EXPECT_EQ(a.hwEta(), 20);
    EXPECT_EQ(a.hwPhi(), 30);
    EXPECT_EQ(a.hwQual(), 4);
    EXPECT_EQ(a.hwIso(), 5);
    EXPECT_EQ(a.charge(), 0);
    l1t::L1Candidate b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.setHwIso(6);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    b = a;
    b.setP4(PLV(5, 1, 2.1, 0));
    EXPECT_TRUE(a != b);
    // A trigger cell is never equal to a plain trigger candidate with the same content.
    l1t::VexelTriggerCell cell(a.p4(), 10, 20, 30, 4, 0);
    // The cell constructor takes no isolation, so it is set here to make the candidate parts
    // match.
    cell.setHwIso(5);
    // Compares through the base type in both directions, so the result must not depend on which
    // operand is the cell.
    const l1t::L1Candidate& asL1 = cell;
    l1t::L1Candidate sameValues(a.p4(), 10, 20, 30, 4, 5);
    EXPECT_TRUE(asL1 != sameValues);
    EXPECT_TRUE(sameValues != asL1);
    // != is the negation of the overriding ==.
    l1t::VexelTriggerCell other = cell;
    EXPECT_FALSE(cell != other);
    // The detector id belongs to the cell alone, so only the overriding comparison can see this
    // difference.
    other.setDetId(1);
    EXPECT_TRUE(cell != other);
  }

}  // namespace
