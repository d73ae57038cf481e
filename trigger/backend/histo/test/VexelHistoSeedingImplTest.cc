// Seeding histogram: filling in both seeding spaces, the three smoothings against bins worked
// out by hand, every configuration and range error with its exact text, and the tie and wrap
// behaviour of the four seed algorithms.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"
#include "trigger/backend/histo/VexelHistoSeedingImpl.h"
#include "trigger/testing/Layer2TestSetup.h"

using namespace l2test;
using Histogram = VexelHistoSeedingImpl::Histogram;
using Bin = VexelHistoSeedingImpl::Bin;
using Seed = VexelHistoSeedingImpl::Seed;

namespace {

  constexpr double kPi = 3.141592653589793;

  class Seeding : public ::testing::Test {
  protected:
    VexelHistoSeedingImpl make(const edm::ParameterSet& p) {
      VexelHistoSeedingImpl s(p);
      s.eventSetup(grid.es());
      return s;
    }
    // A projected position at r/z and phi.
    static std::pair<double, double> rphi(double r, double phi) { return {r * std::cos(phi), r * std::sin(phi)}; }

    GridSetup grid;
    ClusterEvent event;
  };

  std::string whatOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "no exception";
  }

  // Histogram with the given bin sums on one side; everything else 0.
  Histogram histogram(unsigned n1, unsigned n2, const std::vector<std::tuple<int, unsigned, unsigned, float>>& bins) {
    Histogram h(n1, n2);
    for (auto [side, i, j, v] : bins)
      h.at(side, i, j)[Bin::Sum] = v;
    return h;
  }

  std::vector<std::tuple<int, int, double>> seedBins(const std::vector<Seed>& seeds, unsigned n1, unsigned n2,
                                                     bool rphiSpace) {
    // Back from the bin-centre position to (side, X1 bin, X2 bin) for comparison.
    std::vector<std::tuple<int, int, double>> out;
    for (const auto& s : seeds) {
      double x1, x2;
      if (rphiSpace) {
        x1 = std::hypot(s.first.x(), s.first.y());
        x2 = std::atan2(s.first.y(), s.first.x());
        out.emplace_back(
            static_cast<int>(s.first.z()),
            static_cast<int>(n1 * (x1 - 0.1) / 0.5) * 1000 + static_cast<int>(std::floor(n2 * (x2 + kPi) / (2 * kPi))),
            s.second);
      } else {
        x1 = s.first.x();
        x2 = s.first.y();
        out.emplace_back(static_cast<int>(s.first.z()),
                         static_cast<int>(std::floor(n1 * (x1 + 0.6) / 1.2)) * 1000 +
                             static_cast<int>(std::floor(n2 * (x2 + 0.6) / 1.2)),
                         s.second);
      }
    }
    return out;
  }

}  // namespace

TEST_F(Seeding, FillRPhiBinsWorkedOutByHand) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "RPhi", 10, 72));
  // r/z 0.125 and 0.13 (X1 bin 0 of 0.05), phi 0.05 and 0.06 (X2 bin 36 of 2 pi / 72).
  auto [xa, ya] = rphi(0.125, 0.05);
  auto [xb, yb] = rphi(0.13, 0.06);
  event.add(xa, ya, +1, 10., true);
  event.add(xb, yb, +1, 30., false);
  auto [xc, yc] = rphi(0.56, -1.0);  // X1 bin 9, X2 bin int(72 (pi - 1) / 2 pi) = 24
  event.add(xc, yc, -1, 7., true);
  event.build();
  const Histogram h = seeding.fillHistoClusters(event.ptrs());
  const Bin& b = h.at(+1, 0, 36);
  EXPECT_FLOAT_EQ(b[Bin::Sum], 40.f);
  EXPECT_FLOAT_EQ(b[Bin::Ecal], 10.f);
  EXPECT_FLOAT_EQ(b[Bin::Hcal], 30.f);
  EXPECT_NEAR(b.weighted_x, (xa * 10 + xb * 30) / 40, 1e-6);
  EXPECT_NEAR(b.weighted_y, (ya * 10 + yb * 30) / 40, 1e-6);
  const Bin& c = h.at(-1, 9, 24);
  EXPECT_FLOAT_EQ(c[Bin::Sum], 7.f);
  EXPECT_FLOAT_EQ(c[Bin::Ecal], 7.f);
  EXPECT_NEAR(c.weighted_x, xc, 1e-6);
  // The other side's bin at the same place is empty: sum 0 and NaN positions.
  EXPECT_EQ(h.at(-1, 0, 36)[Bin::Sum], 0.f);
  EXPECT_TRUE(std::isnan(h.at(-1, 0, 36).weighted_x));
  // Layout: negative side first, row-major by X1 then X2.
  EXPECT_EQ(h.index(-1, 0, 0), 0u);
  EXPECT_EQ(h.index(-1, 1, 0), 72u);
  EXPECT_EQ(h.index(+1, 0, 36), 720u + 36u);
}

TEST_F(Seeding, FillXYBinsWorkedOutByHand) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "XY", 12, 12));
  // Bins of 0.1 from -0.6: (0.15, 0.25) is bin (7, 8); (-0.55, -0.05) is bin (0, 5).
  event.add(0.15, 0.25, +1, 12., true);
  event.add(-0.55, -0.05, +1, 8., false);
  event.add(-0.55, -0.05, -1, 3., false);
  event.build();
  const Histogram h = seeding.fillHistoClusters(event.ptrs());
  EXPECT_FLOAT_EQ(h.at(+1, 7, 8)[Bin::Sum], 12.f);
  EXPECT_FLOAT_EQ(h.at(+1, 7, 8)[Bin::Ecal], 12.f);
  EXPECT_NEAR(h.at(+1, 7, 8).weighted_x, 0.15, 1e-6);
  EXPECT_NEAR(h.at(+1, 7, 8).weighted_y, 0.25, 1e-6);
  EXPECT_FLOAT_EQ(h.at(+1, 0, 5)[Bin::Hcal], 8.f);
  EXPECT_FLOAT_EQ(h.at(-1, 0, 5)[Bin::Sum], 3.f);
  EXPECT_FLOAT_EQ(h.at(-1, 7, 8)[Bin::Sum], 0.f);
}

TEST_F(Seeding, EmptyEventGivesZerosWithNaNPositionsAndNoSeeds) {
  auto seeding = make(seedingParameters());
  event.build();
  const Histogram h = seeding.fillHistoClusters(event.ptrs());
  for (const Bin& b : h.bins()) {
    EXPECT_EQ(b[Bin::Sum], 0.f);
    EXPECT_TRUE(std::isnan(b.weighted_x) && std::isnan(b.weighted_y));
  }
  std::vector<Seed> seeds(3);
  seeding.findHistoSeeds(event.ptrs(), seeds);
  EXPECT_TRUE(seeds.empty());
}

TEST_F(Seeding, SideZeroIdFillsTheNegativeHalf) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "XY", 12, 12));
  event.addAt(0u, GlobalPoint(0.15f * 330.f, 0.25f * 330.f, 330.f), 5.);
  event.build();
  const Histogram h = seeding.fillHistoClusters(event.ptrs());
  EXPECT_FLOAT_EQ(h.at(-1, 7, 8)[Bin::Sum], 5.f);
  EXPECT_FLOAT_EQ(h.at(-1, 7, 8)[Bin::Hcal], 5.f);  // an unknown id is not electromagnetic
  EXPECT_FLOAT_EQ(h.at(+1, 7, 8)[Bin::Sum], 0.f);
}

TEST_F(Seeding, RPhiRangeEdges) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "RPhi", 10, 72));
  // Just above -pi: X2 bin 0. Slightly below the r/z maximum: the last X1 bin.
  auto [x, y] = rphi(0.5999, -kPi + 1e-4);
  event.add(x, y, +1, 4.);
  // phi = pi (x < 0, y = 0) is the direction of -pi: bin 0 as well, not an error.
  event.addAt(gridCell(1, 2, +1, 0, 0), GlobalPoint(-0.3f * 330.f, 0.f, 330.f), 6.);
  // A phi a little above -pi that rounds below it in single precision: bin 0 too.
  auto [xm, ym] = rphi(0.45, -kPi + 1e-8);
  event.add(xm, ym, +1, 3.);
  event.setLastPhi(-kPi + 1e-8);
  ASSERT_LT(static_cast<float>(-kPi + 1e-8), -kPi);
  event.build();
  const Histogram h = seeding.fillHistoClusters(event.ptrs());
  EXPECT_FLOAT_EQ(h.at(+1, 9, 0)[Bin::Sum], 4.f);
  EXPECT_FLOAT_EQ(h.at(+1, 4, 0)[Bin::Sum], 6.f);
  EXPECT_FLOAT_EQ(h.at(+1, 7, 0)[Bin::Sum], 3.f);

  ClusterEvent atMax;
  atMax.add(0.6, 0., +1, 4.);
  atMax.build();
  const std::string what = whatOf([&] { seeding.fillHistoClusters(atMax.ptrs()); });
  EXPECT_EQ(what.rfind("OutOfBound: TC X1 = 0.6 out of the seeding histogram bounds 0.1 - 0.6", 0), 0u) << what;
}

TEST_F(Seeding, PhiSmoothingWindowsWorkedOutByHand) {
  auto p = seedingParameters("HistoMaxC3d", "RPhi", 10, 72);
  // Row 0: width 1, row 1: width 3, row 2: width 5.
  std::vector<unsigned> widths(10, 1);
  widths[1] = 3;
  widths[2] = 5;
  p.addParameter<std::vector<unsigned>>("binSumsHisto", widths);
  auto seeding = make(p);
  Histogram h = histogram(10, 72, {{+1, 0, 10, 10.f}, {+1, 1, 10, 10.f}, {+1, 2, 0, 10.f}});
  const Histogram s = seeding.fillSmoothPhiHistoClusters(h, widths);
  // Row 0, width 1: 10 / area x 4.91e-5 with area = (0.15^2 - 0.1^2) pi / 72 = 5.4542e-4.
  EXPECT_NEAR(s.at(+1, 0, 10)[Bin::Sum], 0.900231, 1e-5);
  EXPECT_EQ(s.at(+1, 0, 9)[Bin::Sum], 0.f);
  // Row 1, width 3: the neighbours get half of the centre; the total weight is 2.
  const double area1 = (0.2 * 0.2 - 0.15 * 0.15) * kPi / 72 * 2;
  EXPECT_NEAR(s.at(+1, 1, 10)[Bin::Sum], 10 / area1 * 4.91e-5, 1e-4);
  EXPECT_NEAR(s.at(+1, 1, 9)[Bin::Sum] / s.at(+1, 1, 10)[Bin::Sum], 0.5, 1e-6);
  EXPECT_NEAR(s.at(+1, 1, 11)[Bin::Sum] / s.at(+1, 1, 10)[Bin::Sum], 0.5, 1e-6);
  EXPECT_EQ(s.at(+1, 1, 12)[Bin::Sum], 0.f);
  // Row 2, width 5, content in X2 bin 0: quarters two bins away, wrapping to bins 71 and 70.
  const float centre = s.at(+1, 2, 0)[Bin::Sum];
  EXPECT_NEAR(s.at(+1, 2, 71)[Bin::Sum] / centre, 0.5, 1e-6);
  EXPECT_NEAR(s.at(+1, 2, 70)[Bin::Sum] / centre, 0.25, 1e-6);
  EXPECT_NEAR(s.at(+1, 2, 2)[Bin::Sum] / centre, 0.25, 1e-6);
  EXPECT_EQ(s.at(+1, 2, 69)[Bin::Sum], 0.f);
  // The electromagnetic and hadronic parts of the output stay 0; the input is unchanged.
  EXPECT_EQ(s.at(+1, 0, 10)[Bin::Ecal], 0.f);
  EXPECT_EQ(h.at(+1, 0, 10)[Bin::Sum], 10.f);
}

TEST_F(Seeding, RPhiSmoothingFirstLastAndInnerRows) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "RPhi", 10, 72));
  Histogram h = histogram(10, 72, {{-1, 0, 3, 6.f}, {-1, 5, 3, 8.f}, {+1, 9, 3, 3.f}});
  const Histogram s = seeding.fillSmoothRPhiHistoClusters(h);
  EXPECT_FLOAT_EQ(s.at(-1, 0, 3)[Bin::Sum], 4.f);   // two thirds in the first row
  EXPECT_FLOAT_EQ(s.at(-1, 1, 3)[Bin::Sum], 1.5f);  // half of 6, over 2
  EXPECT_FLOAT_EQ(s.at(-1, 5, 3)[Bin::Sum], 4.f);   // half in an inner row
  EXPECT_FLOAT_EQ(s.at(-1, 4, 3)[Bin::Sum], 2.f);
  EXPECT_FLOAT_EQ(s.at(-1, 6, 3)[Bin::Sum], 2.f);
  EXPECT_FLOAT_EQ(s.at(+1, 9, 3)[Bin::Sum], 2.f);  // two thirds in the last row
  EXPECT_FLOAT_EQ(s.at(+1, 8, 3)[Bin::Sum], 0.75f);
}

TEST_F(Seeding, KernelSmoothingOrientationAndEdges) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "XY", 12, 12));
  const std::vector<double> kernel{1, 2, 3, 4, 5, 6, 7, 8, 9};  // total 45
  Histogram h(12, 12);
  h.at(+1, 5, 5)[Bin::Ecal] = 45.f;
  h.at(+1, 5, 5)[Bin::Hcal] = 7.f;
  h.at(-1, 0, 0)[Bin::Ecal] = 45.f;
  const Histogram s = seeding.fillSmoothHistoClusters(h, kernel, Bin::Ecal);
  // Output (i, j) = sum K[(a + 1) 3 + (b + 1)] C(i + a, j + b) / 45: rows run along X1.
  EXPECT_FLOAT_EQ(s.at(+1, 5, 5)[Bin::Ecal], 5.f);
  EXPECT_FLOAT_EQ(s.at(+1, 4, 5)[Bin::Ecal], 8.f);  // a = +1, b = 0
  EXPECT_FLOAT_EQ(s.at(+1, 6, 5)[Bin::Ecal], 2.f);  // a = -1, b = 0
  EXPECT_FLOAT_EQ(s.at(+1, 5, 4)[Bin::Ecal], 6.f);  // a = 0, b = +1
  EXPECT_FLOAT_EQ(s.at(+1, 5, 6)[Bin::Ecal], 4.f);  // a = 0, b = -1
  EXPECT_FLOAT_EQ(s.at(+1, 6, 6)[Bin::Ecal], 1.f);  // a = -1, b = -1
  EXPECT_FLOAT_EQ(s.at(+1, 4, 4)[Bin::Ecal], 9.f);  // a = +1, b = +1
  EXPECT_FLOAT_EQ(s.at(+1, 5, 5)[Bin::Hcal], 7.f);  // other contents keep their values
  // At the corner the missing neighbours count 0, without renormalisation; XY does not wrap.
  EXPECT_FLOAT_EQ(s.at(-1, 0, 0)[Bin::Ecal], 5.f);
  EXPECT_FLOAT_EQ(s.at(-1, 11, 0)[Bin::Ecal], 0.f);
  EXPECT_FLOAT_EQ(s.at(-1, 0, 11)[Bin::Ecal], 0.f);
}

TEST_F(Seeding, XYSeedsSeeTheSmoothedPartsNotTheRawSum) {
  auto p = seedingParameters("HistoThresholdC3d", "XY", 12, 12);
  p.addParameter<double>("threshold_histo_multicluster", 0.);
  auto seeding = make(p);
  Histogram h(12, 12);
  h.at(+1, 3, 3)[Bin::Sum] = 100.f;
  h.at(+1, 3, 3)[Bin::Ecal] = 10.f;
  h.at(+1, 3, 3)[Bin::Hcal] = 2.f;
  const Histogram s = seeding.smoothed(h);
  EXPECT_FLOAT_EQ(s.at(+1, 3, 3)[Bin::Sum], 12.f);
}

// Every error of the seeding, with its exact text.
struct ErrorCase {
  const char* name;
  std::function<void(edm::ParameterSet&)> change;
  const char* what;
};

class SeedingErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SeedingErrors, ExactMessage) {
  auto p = seedingParameters();
  GetParam().change(p);
  EXPECT_EQ(whatOf([&] { VexelHistoSeedingImpl s(p); }), GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    Construction, SeedingErrors,
    ::testing::Values(
        ErrorCase{"UnknownAlgorithm",
                  [](edm::ParameterSet& p) { p.addParameter<std::string>("type_histoalgo", "HistoMax"); },
                  "VexTriggerParameterError: Unknown Multiclustering type 'HistoMax"},
        ErrorCase{"UnknownSeedPosition",
                  [](edm::ParameterSet& p) { p.addParameter<std::string>("seed_position", "Centre"); },
                  "VexTriggerParameterError: Unknown Seed Position option 'Centre"},
        ErrorCase{"UnknownSpace", [](edm::ParameterSet& p) { p.addParameter<std::string>("seeding_space", "RZ"); },
                  "VexTriggerParameterError: Unknown seeding space  'RZ"},
        ErrorCase{"BinSums",
                  [](edm::ParameterSet& p) {
                    p.addParameter<std::vector<unsigned>>("binSumsHisto", {1, 1, 1});
                  },
                  "Inconsistent bin size: Inconsistent nBins_X1_histo_multicluster ( 10 ) and binSumsHisto ( 3 ) size "
                  "in VexelMulticlustering\n"},
        ErrorCase{"NeighbourWeights",
                  [](edm::ParameterSet& p) {
                    p.addParameter<std::vector<double>>("neighbour_weights", {1., 2.});
                  },
                  "Inconsistent vector size: Inconsistent size of neighbour weights vector in VexelMulticlustering ( 2 "
                  "). Should be 9\n"},
        ErrorCase{"EvenKernel",
                  [](edm::ParameterSet& p) {
                    p.addParameter<std::string>("seeding_space", "XY");
                    p.addParameter<std::vector<double>>("seed_smoothing_ecal", {1, 1, 1, 1});
                  },
                  "VexTriggerParameterError: The kernel size must be an odd value."},
        ErrorCase{"NonSquareKernel",
                  [](edm::ParameterSet& p) {
                    p.addParameter<std::string>("seeding_space", "XY");
                    p.addParameter<std::vector<double>>("seed_smoothing_hcal", std::vector<double>(8, 1.));
                  },
                  "VexTriggerParameterError: Only square kernels can be used."},
        ErrorCase{"ZeroWidthWindow",
                  [](edm::ParameterSet& p) {
                    std::vector<unsigned> w(10, 1);
                    w[4] = 0;
                    p.addParameter<std::vector<unsigned>>("binSumsHisto", w);
                  },
                  "VexTriggerParameterError: binSumsHisto[4] = 0: a phi window must be at least 1 bin wide and reach "
                  "at most 72 bins (nBins_X2_histo_multicluster) on each side"},
        ErrorCase{"WindowWiderThanTheRing",
                  [](edm::ParameterSet& p) {
                    std::vector<unsigned> w(10, 1);
                    w[2] = 147;
                    p.addParameter<std::vector<unsigned>>("binSumsHisto", w);
                  },
                  "VexTriggerParameterError: binSumsHisto[2] = 147: a phi window must be at least 1 bin wide and "
                  "reach at most 72 bins (nBins_X2_histo_multicluster) on each side"},
        ErrorCase{"NoBins", [](edm::ParameterSet& p) { p.addParameter<unsigned>("nBins_X2_histo_multicluster", 0u); },
                  "VexTriggerParameterError: The seeding histogram needs at least one bin on each axis: "
                  "nBins_X1_histo_multicluster = 10, nBins_X2_histo_multicluster = 0"},
        ErrorCase{"ReversedROverZ", [](edm::ParameterSet& p) { p.addParameter<double>("kROverZMin", 0.7); },
                  "VexTriggerParameterError: kROverZMin (0.7) must be below kROverZMax (0.6)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Seeding, RangeAndAccessErrorsExactMessages) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "XY", 12, 12));
  ClusterEvent x1;
  x1.add(0.7, 0.1, +1, 3.);
  x1.build();
  EXPECT_EQ(whatOf([&] { seeding.fillHistoClusters(x1.ptrs()); }),
            "OutOfBound: TC X1 = 0.7 out of the seeding histogram bounds -0.6 - 0.6");
  ClusterEvent x2;
  x2.add(0.1, -0.65, +1, 3.);
  x2.build();
  EXPECT_EQ(whatOf([&] { seeding.fillHistoClusters(x2.ptrs()); }),
            "OutOfBound: TC X2 = -0.65 out of the seeding histogram bounds -0.6 - 0.6");
  // A not-a-number position is out of range too (it would otherwise pick an arbitrary bin).
  ClusterEvent nan;
  nan.addAt(gridCell(1, 1, +1, 0, 0), GlobalPoint(std::nanf(""), 0.f, 330.f), 3.);
  nan.build();
  EXPECT_EQ(whatOf([&] { seeding.fillHistoClusters(nan.ptrs()); }).rfind("OutOfBound: TC X1 = ", 0), 0u);

  Histogram h(12, 12);
  EXPECT_EQ(whatOf([&] { h.index(1, 12, 0); }),
            "OutOfBound: Trying to access bin (12,0) in seeding histogram of size (12,12)");
  EXPECT_EQ(whatOf([&] { h.index(1, 0, static_cast<unsigned>(-1)); }),
            "OutOfBound: Trying to access bin (0,-1) in seeding histogram of size (12,12)");
  EXPECT_EQ(whatOf([&] { seeding.navigator().setHome(3, 12); }),
            "OutOfBound: Setting invalid navigator home position (3,12\n)");
  EXPECT_EQ(whatOf([&] { seeding.navigator().setHome(-1, 0); }),
            "OutOfBound: Setting invalid navigator home position (-1,0\n)");
  EXPECT_EQ(whatOf([&] {
              seeding.fillSmoothHistoClusters(h, {1, 1, 1, 1}, Bin::Ecal);
            }),
            "VexTriggerParameterError: The kernel size must be an odd value.");
  EXPECT_EQ(whatOf([&] { seeding.fillSmoothHistoClusters(h, std::vector<double>(8, 1.), Bin::Ecal); }),
            "VexTriggerParameterError: Only square kernels can be used.");
}

TEST_F(Seeding, ConstructorLogsItsParameters) {
  edm::test::LogCapture capture;
  VexelHistoSeedingImpl s(seedingParameters());
  const auto messages = capture.messages();
  ASSERT_EQ(capture.count(edm::Severity::Info, "VexelMulticlusterParameters"), 1u);
  bool found = false;
  for (const auto& m : messages)
    found |= m.text ==
             "\nMulticluster number of X1-bins for the histo algorithm: 10"
             "\nMulticluster number of X2-bins for the histo algorithm: 72"
             "\nMulticluster MIPT threshold for histo threshold algorithm: 5"
             "\nMulticluster type of multiclustering algortihm: HistoMaxC3d";
  EXPECT_TRUE(found);
}

TEST_F(Seeding, NavigatorBoundedAndPeriodicAxes) {
  VexelHistoSeedingImpl::Navigator nav(4, VexelHistoSeedingImpl::Navigator::Bounded, 5,
                                       VexelHistoSeedingImpl::Navigator::Periodic);
  nav.setHome(0, 0);
  EXPECT_EQ(nav.offset(-1, -1), std::make_pair(-1, 4));
  EXPECT_EQ(nav.offset(1, -6), std::make_pair(1, 4));
  nav.setHome(3, 4);
  EXPECT_EQ(nav.offset(1, 1), std::make_pair(-1, 0));
  EXPECT_EQ(nav.offset(-3, 11), std::make_pair(0, 0));
}

// Tie and wrap tables of the seed algorithms: bins set by hand, the seeds' bins compared.
struct SeedCase {
  const char* name;
  const char* algo;
  const char* space;
  double threshold;
  std::vector<std::tuple<int, unsigned, unsigned, float>> bins;
  std::vector<std::pair<int, int>> expected;  // (side, X1 bin x 1000 + X2 bin), in seed order
};

class SeedAlgorithms : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeedAlgorithms, Seeds) {
  const SeedCase& c = GetParam();
  const bool rphiSpace = std::string(c.space) == "RPhi";
  auto p = seedingParameters(c.algo, c.space, 10, rphiSpace ? 72 : 10);
  p.addParameter<double>("threshold_histo_multicluster", c.threshold);
  VexelHistoSeedingImpl seeding(p);
  const Histogram h = histogram(10, rphiSpace ? 72 : 10, c.bins);
  std::vector<Seed> seeds;
  const std::string algo = c.algo;
  if (algo == "HistoMaxC3d")
    seeds = seeding.computeMaxSeeds(h);
  else if (algo == "HistoSecondaryMaxC3d")
    seeds = seeding.computeSecondaryMaxSeeds(h);
  else if (algo == "HistoThresholdC3d")
    seeds = seeding.computeThresholdSeeds(h);
  else
    seeds = seeding.computeInterpolatedMaxSeeds(h);
  std::vector<std::pair<int, int>> got;
  for (auto [side, bin, w] : seedBins(seeds, 10, rphiSpace ? 72 : 10, rphiSpace))
    got.emplace_back(side, bin);
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TiesAndWraps, SeedAlgorithms,
    ::testing::Values(
        // Equal neighbours along X2: the smaller X2 wins, for both maximum algorithms.
        SeedCase{"MaxTieAlongX2", "HistoMaxC3d", "XY", 1., {{1, 4, 4, 9.f}, {1, 4, 5, 9.f}}, {{1, 4004}}},
        SeedCase{
            "SecondaryTieAlongX2", "HistoSecondaryMaxC3d", "XY", 1., {{1, 4, 4, 9.f}, {1, 4, 5, 9.f}}, {{1, 4004}}},
        // Equal neighbours along X1: the maximum takes the larger X1, the secondary maximum the smaller.
        SeedCase{"MaxTieAlongX1", "HistoMaxC3d", "XY", 1., {{1, 4, 4, 9.f}, {1, 5, 4, 9.f}}, {{1, 5004}}},
        SeedCase{
            "SecondaryTieAlongX1", "HistoSecondaryMaxC3d", "XY", 1., {{1, 4, 4, 9.f}, {1, 5, 4, 9.f}}, {{1, 4004}}},
        // Diagonal ties follow the same tables.
        SeedCase{"MaxTieDiagonal", "HistoMaxC3d", "XY", 1., {{1, 4, 4, 9.f}, {1, 5, 5, 9.f}}, {{1, 4004}}},
        SeedCase{"MaxTieAntiDiagonal", "HistoMaxC3d", "XY", 1., {{1, 4, 5, 9.f}, {1, 5, 4, 9.f}}, {{1, 5004}}},
        // Wrap in X2: RPhi maximum compares bin 0 with the last bin; XY maximum does not wrap.
        SeedCase{"MaxWrapsInRPhi", "HistoMaxC3d", "RPhi", 1., {{-1, 3, 0, 5.f}, {-1, 3, 71, 8.f}}, {{-1, 3071}}},
        SeedCase{"MaxDoesNotWrapInXY",
                 "HistoMaxC3d",
                 "XY",
                 1.,
                 {{-1, 3, 0, 5.f}, {-1, 3, 9, 8.f}},
                 {{-1, 3000}, {-1, 3009}}},
        // The secondary maximum wraps in XY too.
        SeedCase{
            "SecondaryWrapsInXY", "HistoSecondaryMaxC3d", "XY", 1., {{-1, 3, 0, 5.f}, {-1, 3, 9, 8.f}}, {{-1, 3009}}},
        // X1 never wraps.
        SeedCase{
            "MaxDoesNotWrapInX1", "HistoMaxC3d", "RPhi", 1., {{1, 0, 5, 5.f}, {1, 9, 5, 8.f}}, {{1, 5}, {1, 9005}}},
        // Exactly at the threshold: no seed for the maximum, secondary-maximum and threshold algorithms.
        SeedCase{"MaxAtThreshold", "HistoMaxC3d", "XY", 5., {{1, 2, 2, 5.f}}, {}},
        SeedCase{"SecondaryAtThreshold", "HistoSecondaryMaxC3d", "XY", 5., {{1, 2, 2, 5.f}}, {}},
        SeedCase{"ThresholdAtThreshold", "HistoThresholdC3d", "XY", 5., {{1, 2, 2, 5.f}, {1, 2, 3, 5.5f}}, {{1, 2003}}},
        // The threshold algorithm takes every bin above, neighbours or not, in visiting order.
        SeedCase{"ThresholdAllAbove",
                 "HistoThresholdC3d",
                 "XY",
                 1.,
                 {{1, 2, 3, 4.f}, {1, 2, 2, 9.f}, {-1, 7, 7, 2.f}},
                 {{-1, 7007}, {1, 2002}, {1, 2003}}},
        // Interpolated maximum: seed when c >= sum of weighted neighbours + threshold (equality seeds).
        // Weights 0.25 on the four direct neighbours: the centre has 8 >= 0.25 (8 + 8) + 4, the outer
        // bins 8 >= 0.25 x 8 + 4; with a threshold a little above 4 the centre is no longer a seed.
        SeedCase{"InterpolatedEqualitySeeds",
                 "HistoInterpolatedMaxC3d",
                 "XY",
                 4.,
                 {{1, 5, 5, 8.f}, {1, 4, 5, 8.f}, {1, 6, 5, 8.f}},
                 {{1, 4005}, {1, 5005}, {1, 6005}}},
        SeedCase{"InterpolatedJustBelow",
                 "HistoInterpolatedMaxC3d",
                 "XY",
                 4.01,
                 {{1, 5, 5, 8.f}, {1, 4, 5, 8.f}, {1, 6, 5, 8.f}},
                 {{1, 4005}, {1, 6005}}},
        // A secondary maximum two bins from a primary one, whose only larger neighbour is vetoed;
        // primaries come first, the vetoed bin itself is never a seed.
        SeedCase{"SecondaryBehindAVetoedBin",
                 "HistoSecondaryMaxC3d",
                 "XY",
                 1.,
                 {{1, 5, 2, 6.f}, {1, 5, 3, 8.f}, {1, 5, 4, 10.f}},
                 {{1, 5004}, {1, 5002}}},
        // A bin next to a primary maximum is vetoed even when it is the larger of its other neighbours.
        SeedCase{"NoSecondaryNextToAPrimary",
                 "HistoSecondaryMaxC3d",
                 "XY",
                 1.,
                 {{1, 5, 4, 10.f}, {1, 6, 4, 7.f}},
                 {{1, 5004}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Seeding, InterpolatedMaximumWithZeroThresholdSeedsEveryEmptyBin) {
  auto p = seedingParameters("HistoInterpolatedMaxC3d", "XY", 4, 4);
  p.addParameter<double>("threshold_histo_multicluster", 0.);
  VexelHistoSeedingImpl seeding(p);
  const auto seeds = seeding.computeInterpolatedMaxSeeds(Histogram(4, 4));
  ASSERT_EQ(seeds.size(), 32u);
  EXPECT_EQ(seeds.front().second, 0.);
}

TEST_F(Seeding, BinCentreAndWeightedPositions) {
  auto seeding = make(seedingParameters("HistoMaxC3d", "RPhi", 10, 72));
  std::vector<Seed> seeds;
  Bin bin;
  bin[Bin::Sum] = 12.f;
  bin.weighted_x = 0.2f;
  bin.weighted_y = -0.1f;
  seeding.setSeedEnergyAndPosition(seeds, -1, 0, 0, bin);
  ASSERT_EQ(seeds.size(), 1u);
  // Bin (0, 0): r/z 0.125, phi -pi + pi / 72.
  const double phi = -kPi + kPi / 72;
  EXPECT_NEAR(seeds[0].first.x(), 0.125 * std::cos(phi), 1e-6);
  EXPECT_NEAR(seeds[0].first.y(), 0.125 * std::sin(phi), 1e-6);
  EXPECT_EQ(seeds[0].first.z(), -1.f);
  EXPECT_EQ(seeds[0].second, 12.);

  auto p = seedingParameters("HistoMaxC3d", "XY", 12, 12);
  p.addParameter<std::string>("seed_position", "TCWeighted");
  auto weighted = make(p);
  weighted.setSeedEnergyAndPosition(seeds, 1, 3, 4, bin);
  EXPECT_EQ(seeds[1].first.x(), 0.2f);
  EXPECT_EQ(seeds[1].first.y(), -0.1f);
  EXPECT_EQ(seeds[1].first.z(), 1.f);
  // An empty bin has no weighted position.
  weighted.setSeedEnergyAndPosition(seeds, 1, 0, 0, Histogram(12, 12).at(1, 0, 0));
  EXPECT_TRUE(std::isnan(weighted.fillHistoClusters({}).at(1, 0, 0).weighted_x));
  // XY bin centre: (3, 4) of 0.1 bins from -0.6 is at (-0.25, -0.15).
  auto centre = make(seedingParameters("HistoMaxC3d", "XY", 12, 12));
  centre.setSeedEnergyAndPosition(seeds, 1, 3, 4, bin);
  EXPECT_NEAR(seeds.back().first.x(), -0.25, 1e-6);
  EXPECT_NEAR(seeds.back().first.y(), -0.15, 1e-6);
}

TEST_F(Seeding, FindHistoSeedsEndToEndOnTwoShowers) {
  auto p = seedingParameters("HistoMaxC3d", "RPhi", 10, 72);
  p.addParameter<std::vector<unsigned>>("binSumsHisto", std::vector<unsigned>(10, 3));
  p.addParameter<double>("threshold_histo_multicluster", 0.5);
  auto seeding = make(p);
  // Two showers: side +1 at r/z 0.31, phi 1.0; side -1 at r/z 0.46, phi -2.0 (bin centre 0.475).
  for (int k = 0; k < 6; ++k) {
    auto [x, y] = rphi(0.31 + 0.002 * (k - 3), 1.0 + 0.01 * (k - 3));
    event.add(x, y, +1, 20. - k, true, 1 + k % 4);
    auto [u, v] = rphi(0.46 + 0.002 * (k - 3), -2.0 + 0.01 * (k - 3));
    event.add(u, v, -1, 30. - k, true, 1 + k % 4);
  }
  event.build();
  std::vector<Seed> seeds(5);
  seeding.findHistoSeeds(event.ptrs(), seeds);
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds[0].first.z(), -1.f);  // negative side first
  EXPECT_NEAR(std::hypot(seeds[0].first.x(), seeds[0].first.y()), 0.475, 0.026);
  EXPECT_NEAR(std::atan2(seeds[0].first.y(), seeds[0].first.x()), -2.0, 2 * kPi / 72);
  EXPECT_EQ(seeds[1].first.z(), 1.f);
  EXPECT_NEAR(std::atan2(seeds[1].first.y(), seeds[1].first.x()), 1.0, 2 * kPi / 72);
}
