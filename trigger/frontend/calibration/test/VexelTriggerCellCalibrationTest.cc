/*
 * Runs the calibration on hand-made trigger cells and compares the results with values worked out
 * by hand. A fixture publishes a simple trigger geometry in an event setup, and each calibration
 * is built from a small parameter set and then given that event setup. The parameterized cases
 * cover the normal conversion of silicon and scintillator cells. The remaining tests cover
 * coefficients that are skipped and vectors that are too short, including what a failing call
 * leaves in the cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Records.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/LogCapture.h"
#include "trigger/frontend/calibration/VexelTriggerCellCalibration.h"
#include "trigger/testing/SimpleTriggerGeometry.h"

namespace {

  // The first three vectors are indexed by thickness, 0 to 2. The dEdX weights are indexed by
  // layer with offset, and the weight of layer n is 10n, so an expected value shows which layer
  // was used. Tests override the leading arguments to shorten or spoil one vector.
  edm::ParameterSet config(std::vector<double> fCperMIP = {1.25, 2.5, 4.},
                           std::vector<double> efficiency = {0.5, 1., 1.},
                           std::vector<double> thicknessCorrection = {0.8, 1., 2.},
                           std::vector<double> dEdX = {0., 10., 20., 30., 40., 50., 60., 70., 80., 90.}) {
    edm::ParameterSet p;
    p.addParameter<double>("lsb", 0.25);
    p.addParameter<std::vector<double>>("fCperMIP", fCperMIP);
    edm::ParameterSet cce;
    cce.addParameter<std::vector<double>>("values", efficiency);
    p.addParameter<edm::ParameterSet>("chargeCollectionEfficiency", cce);
    p.addParameter<std::vector<double>>("thicknessCorrection", thicknessCorrection);
    p.addParameter<std::vector<double>>("dEdXweights", dEdX);
    return p;
  }

  // The pt of 7 is a marker: the failure tests look for it to prove that the four-momentum was not
  // rewritten.
  l1t::VexelTriggerCell cell(uint32_t id, int hwPt, double eta = 2.0, double phi = 0.4) {
    l1t::VexelTriggerCell tc(l1t::VexelTriggerCell::LorentzVector(), hwPt, 0, 0, 0, id);
    tc.setP4(l1t::VexelTriggerCell::PolarLorentzVector(7., eta, phi, 0.));
    return tc;
  }

  // Only type and layer vary; in this geometry the type comes out as the thickness index, so type
  // 2 selects the last entry of each default vector.
  uint32_t eeTriggerCell(int type, int layer) { return VexelTriggerDetId(VexelEETrigger, 1, type, layer, 1, 2, 3, 1); }

  class Calibration : public ::testing::Test {
  protected:
    Calibration() {
      impl_.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(std::make_shared<vfetest::SimpleTriggerGeometry>()));
    }
    // The eventSetup call must come before any conversion, because thickness and layer are found
    // through the geometry. That geometry is published in impl_, a fixture member that outlives
    // the calibration made in a test body.
    VexelTriggerCellCalibration make(const edm::ParameterSet& p) {
      VexelTriggerCellCalibration c(p);
      c.eventSetup(impl_.eventSetup());
      return c;
    }
    edm::EventSetupImpl impl_;
  };

  // The gev field is a factor in GeV per MIP, not an energy.
  struct Case {
    const char* what;
    uint32_t id;
    int hwPt;
    double mipPt;  // before the 1 / cosh(eta) factor
    double gev;    // from mipPt (with the factor)
  };

  class CalibrationCases : public Calibration, public ::testing::WithParamInterface<Case> {};

  TEST_P(CalibrationCases, MipTAndGeV) {
    const auto& c = GetParam();
    const auto calibration = make(config());
    auto tc = cell(c.id, c.hwPt);
    calibration.calibrateInGeV(tc);
    const double coshEta = std::cosh(2.0);
    // For "EE fine" this is 40 / 3.762 = 10.63 MIP, and the next check expects 0.0375 x 10.63 =
    // 0.399 GeV. Multiplying the stored mipPt shows that the cosh(eta) factor is applied once, not
    // again in the second step.
    EXPECT_NEAR(tc.mipPt(), c.mipPt / coshEta, 1e-9) << c.what;
    EXPECT_NEAR(tc.pt(), c.gev * tc.mipPt(), 1e-9) << c.what;
    // Direction must survive even in the case with zero hardware pt, which works because the
    // vector is set in polar coordinates.
    EXPECT_NEAR(tc.eta(), 2.0, 1e-9);
    EXPECT_NEAR(tc.phi(), 0.4, 1e-9);
    EXPECT_EQ(tc.mass(), 0.);
  }

  // The test detector has 4 EE layers, so hadronic layers are offset by 4.
  INSTANTIATE_TEST_SUITE_P(
      Table, CalibrationCases,
      ::testing::Values(
          // 100 x 0.25 = 25 fC; / 0.5 efficiency / 1.25 fC per MIP = 40 MIP; layer 3: 0.001 x 30 / 0.8
          Case{"EE fine", eeTriggerCell(0, 3), 100, 40., 0.001 * 30 / 0.8},
          // 25 / 1 / 4 = 6.25 MIP; layer 2: 0.001 x 20 / 2
          Case{"EE thick", eeTriggerCell(2, 2), 100, 6.25, 0.001 * 20 / 2},
          // hadronic silicon layer 1 is layer 5 with offset
          Case{"HSi coarse thin", VexelTriggerDetId(VexelHSiTrigger, -1, 1, 1, 0, 1, 2, 2), 100, 10., 0.001 * 50 / 1},
          // a tile uses index 0 of every thickness-indexed vector; layer 3 + 4 = 7
          Case{"scintillator", VexScintillatorDetId(0, 3, 2, 5, true), 100, 40., 0.001 * 70 / 0.8},
          Case{"zero hardware pt", eeTriggerCell(1, 1), 0, 0., 0.001 * 10 / 1}));

  TEST_F(Calibration, NonPositiveCoefficientsWarnOnceEachAndAreSkipped) {
    // The capture has to exist before make, since the warnings are logged in the constructor.
    edm::test::LogCapture capture;
    const auto calibration = make(config({0., 2.5, -1.}, {0.5, 0., 1.}, {0.8, 1., 0.}));
    const auto messages = capture.messages();
    // Messages follow the order of the constructor's loops: two for fCperMIP (0 and -1), then one
    // for the efficiency and one for the thickness correction.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text,
              "WARNING: zero or negative MIP->fC correction factor. It won't be applied to correct trigger cell "
              "energies.");
    EXPECT_EQ(messages[1].text, messages[0].text);
    for (int i : {2, 3}) {
      EXPECT_EQ(messages[i].category, "DivisionByZero");
      EXPECT_EQ(messages[i].text,
                "WARNING: zero or negative cell-thickness correction factor. It won't be applied to correct "
                "trigger cell energies.");
    }
    for (const auto& m : messages)
      EXPECT_EQ(m.severity, edm::Severity::Warning);
    // fCperMIP[0] = 0 is not divided by: 25 fC / 0.5 = 50.
    auto tc = cell(eeTriggerCell(0, 3), 100);
    calibration.calibrateInMipT(tc);
    EXPECT_NEAR(tc.mipPt(), 50. / std::cosh(2.0), 1e-9);
    // thicknessCorrection[2] = 0 is not divided by either.
    auto thick = cell(eeTriggerCell(2, 3), 100);
    // The MIP value is set by hand, so the second step is tested without the first: 0.001 x 10 x
    // 30 = 0.3 GeV.
    thick.setMipPt(10.);
    calibration.calibrateMipTinGeV(thick);
    EXPECT_NEAR(thick.pt(), 0.001 * 10 * 30, 1e-9);
  }

  TEST_F(Calibration, ThicknessBeyondTheTablesIsOutOfBound) {
    struct Bad {
      edm::ParameterSet config;
      const char* inMipT;  // expected message of calibrateInMipT, or null
    };
    // Type 2 needs three entries in each vector, so every row shortens at least one of them.
    const std::vector<Bad> bad = {
        {config({1., 1.}, {1., 1., 1.}), "Trying to access thickness index 2 in fCperMIP, which is of size 2"},
        {config({1., 1., 1.}, {1.}),
         "Trying to access thickness index 2 in chargeCollectionEfficiency, which is of size 1"},
        // both too short: the fCperMIP test comes first
        {config({1.}, {1.}), "Trying to access thickness index 2 in fCperMIP, which is of size 1"}};
    for (const auto& b : bad) {
      const auto calibration = make(b.config);
      auto tc = cell(eeTriggerCell(2, 1), 100);
      // A marker value, different from any result, that shows whether the failing call wrote to
      // the cell.
      tc.setMipPt(3.);
      EXPECT_THROW_CATEGORY(calibration.calibrateInMipT(tc), "OutOfBound", b.inMipT);
      EXPECT_EQ(tc.mipPt(), 3.) << "unchanged by a failing call";
    }
  }

  // The first step succeeds with 25 / 1 / 4 = 6.25 MIP and stores it; only the second step needs
  // the missing third correction. A caller that catches the exception therefore holds a
  // half-converted cell.
  TEST_F(Calibration, ThicknessCorrectionTooShortFailsAfterMipT) {
    const auto calibration = make(config({1.25, 2.5, 4.}, {0.5, 1., 1.}, {0.8, 1.}));
    auto tc = cell(eeTriggerCell(2, 1), 100);
    EXPECT_THROW_CATEGORY(calibration.calibrateInGeV(tc), "OutOfBound",
                          "Trying to access thickness index 2 in thicknessCorrection, which is of size 2");
    EXPECT_NEAR(tc.mipPt(), 6.25 / std::cosh(2.0), 1e-9) << "mipPt set before the failure";
    EXPECT_NEAR(tc.pt(), 7., 1e-9) << "four-momentum untouched";
  }

  TEST_F(Calibration, LayerBeyondTheWeightsIsARangeError) {
    // Three weights cover layers 0 to 2, so layer 3 fails in the vector's at() with
    // std::out_of_range, not with the "OutOfBound" exception used for thickness.
    const auto calibration = make(config({1.25, 2.5, 4.}, {0.5, 1., 1.}, {0.8, 1., 2.}, {0., 1., 2.}));
    auto tc = cell(eeTriggerCell(0, 3), 100);
    tc.setMipPt(5.);
    EXPECT_THROW(calibration.calibrateMipTinGeV(tc), std::out_of_range);
    EXPECT_NEAR(tc.pt(), 7., 1e-9);
  }

}  // namespace
