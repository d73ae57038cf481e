/*
 * Digitizes tiles read out by SiPMs: energy becomes photo-electrons, which the finite number of
 * pixels saturates, and the result goes to the front-end shaper. runDigitizer selects one of three
 * algorithms, and each hands a lambda to forEachTile, which does the loop over the valid ids, the
 * record lookup, the shaping and the zero suppression. The lambda fills the samples of one tile
 * and returns its threshold, gain, LSB and maximum. The charge and time arrays are reused from
 * tile to tile, so a lambda has to write every sample.
 */
#include "digitization/digitizers/VexHEbackDigitizer.h"

#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/RandPoissonQ.h>

#include <algorithm>
#include <cmath>

#include "digitization/digitizers/VexDigitizerPluginFactory.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelBlueprintConstants.h"

namespace {
  // Single-precision exponential; arguments below -88 give 0.
  float fexp(float x) { return x < -88.f ? 0.f : std::exp(x); }

  // Pixels fired by npe photo-electrons on a SiPM of N pixels with cross-talk x.
  float saturate(float npe, float N, float x) {
    const float e = fexp(-npe / N);
    // Keeps the division below from being by zero, as with x = 1 and no photo-electrons, where e
    // is 1.
    if (x * e == 1.f)
      return 0.f;
    // With N = 1000 and 1000 photo-electrons, e is 0.368: 632 pixels fire at x = 0 and 656 at x =
    // 0.1, after the cut to whole pixels.
    const float pixels = N * (1.f - e) / (1.f - x * e);
    return pixels < 0.f ? 0.f : float(uint32_t(pixels));
  }
}  // namespace

// The base constructor has already read the same "digiCfg", so that set needs the base's keys as
// well, including a "noise_fC" with three values, even though the tile noise comes from "noise"
// here.
VexHEbackDigitizer::VexHEbackDigitizer(const edm::ParameterSet& ps) : VexDigitizerBase(ps) {
  const auto cfg = ps.getParameter<edm::ParameterSet>("digiCfg");
  algo_ = cfg.getParameter<unsigned>("algo");
  const auto noise = cfg.getParameter<edm::ParameterSet>("noise");
  sipmMapFile_ = noise.getParameter<std::string>("sipmMap");
  // Separate from the base's scaleByDose_: this flag governs the tile map, the base's flag the
  // silicon maps.
  sciScaleByDose_ = noise.getParameter<bool>("scaleByDose");
  const auto doseAlgo = noise.getParameter<unsigned>("scaleByDoseAlgo");
  // This factor and the dose map name below replace what the base may have stored from its own
  // noise set.
  scaleByDoseFactor_ = noise.getParameter<double>("scaleByDoseFactor");
  doseMapFile_ = noise.getParameter<std::string>("doseMap");
  noise_MIP_ = float(noise.getParameter<double>("noise_MIP"));
  const double refIdark = noise.getParameter<double>("referenceIdark");
  xTalk_ = float(noise.getParameter<double>("referenceXtalk"));
  thresholdFollowsMIP_ = cfg.getParameter<bool>("thresholdFollowsMIP");
  keV2MIP_ = float(cfg.getParameter<double>("keV2MIP"));
  nPEperMIP_ = float(cfg.getParameter<double>("nPEperMIP"));
  nTotalPE_ = float(cfg.getParameter<double>("nTotalPE"));
  sdPixels_ = float(cfg.getParameter<double>("sdPixels"));
  // The saturation law divides by the pixel count.
  if (!(nTotalPE_ > 0.f))
    throw vyr::Exception("BadConfiguration")
        << (cfg.path().empty() ? std::string("digiCfg") : cfg.path()) << ".nTotalPE: " << nTotalPE_
        << " SiPM pixels; the pixel count must be positive";

  // Replaces any value the base read from the configuration; the algorithms here convert with
  // keV2MIP_ instead.
  keV2fC_ = 1.f;
  myDet_ = 10;
  scalSci_.setDoseMap(doseMapFile_, doseAlgo);
  scalSci_.setReferenceDarkCurrent(refIdark);
  scalSci_.setFluenceLog10Offset(std::log10(scaleByDoseFactor_));
  scalSci_.setSipmMap(sipmMapFile_);
  scalSci_.setReferenceCrossTalk(xTalk_);
  // With dose scaling, runRealisticDigitizer gives the shaper a number of pixels and not MIPs, so
  // the TDC full scale is set from the pixel count too.
  if (sciScaleByDose_)
    myFEelectronics_->setTDCfsc(2 * scalSci_.getNPixels());
}

void VexHEbackDigitizer::runDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                                      const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                                      CLHEP::HepRandomEngine* engine) {
  // Reached through run for a non-zero digitization type. An unknown algorithm number appends no
  // digis and raises no error.
  switch (algo_) {
    case 0:
      runEmptyDigitizer(digiColl, simData, theGeom, validIds, engine);
      break;
    case 1:
      runCaliceLikeDigitizer(digiColl, simData, theGeom, validIds, engine);
      break;
    case 2:
      runRealisticDigitizer(digiColl, simData, theGeom, validIds, engine);
      break;
    default:
      break;
  }
}

// Calls fill once per tile, after the record's size and thickness are set and before shaping. The
// random draws happen inside fill and the shaper, so tiles must be finished one by one to keep the
// sequence of draws.
template <typename Fill>
void VexHEbackDigitizer::forEachTile(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                                     const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                                     CLHEP::HepRandomEngine* engine, Fill&& fill) {
  const VexelBlueprintConstants* constants = constantsOf(theGeom);
  if (!constants)
    throw vyr::Exception("BadConfiguration") << "VexHEbackDigitizer: the section geometry is not a Vexel section";
  FEModel::Charges chargeColl{}, toa{};
  for (const DetId& id : validIds) {
    if (id.det() == DetId::Hcal)
      continue;
    auto found = simData.find(id.rawId());
    vex_digi::VexCellInfo zero;
    // A tile without a record still goes through fill with the local one, because the noise added
    // there can lift an empty tile above threshold.
    vex_digi::VexCellInfo& cell = found != simData.end() ? found->second : zero;
    fillCellSize(*constants, id, cell);
    const Shaping s = fill(id, cell, chargeColl, toa);
    DigiFrame frame(id, vex_digi::nSamples);
    // Tiles have no thickness or gain-dependent pulse: the thickness argument is fixed at 1, the
    // TDC onset at -1, and the default pulse serves them all.
    myFEelectronics_->runShaper(frame, chargeColl, toa, myFEelectronics_->getDefaultADCPulse(), engine, s.thrADC, s.lsb,
                                s.gain, s.maxADC, 1, -1.f);
    updateOutput(digiColl, frame);
  }
}

void VexHEbackDigitizer::runEmptyDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                                           const CaloSubdetectorGeometry* theGeom,
                                           const std::unordered_set<DetId>& validIds, CLHEP::HepRandomEngine* engine) {
  forEachTile(digiColl, simData, theGeom, validIds, engine,
              [this](const DetId&, const vex_digi::VexCellInfo& cell, FEModel::Charges& q, FEModel::Charges& t) {
                for (int i = 0; i < vex_digi::nSamples; ++i) {
                  // Plain unit conversion, with no noise, saturation or random draw in this
                  // algorithm.
                  q[i] = cell.charge[i] * keV2MIP_;
                  t[i] = 0.f;
                }
                return Shaping{0, 0, -1.f, -1.f};
              });
}

void VexHEbackDigitizer::runCaliceLikeDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                                                const CaloSubdetectorGeometry* theGeom,
                                                const std::unordered_set<DetId>& validIds,
                                                CLHEP::HepRandomEngine* engine) {
  const float N = nTotalPE_, x = xTalk_;
  // One distribution object per call: the static Poisson draw caches the terms of its last large
  // mean in state shared by every stream, so concurrent digitizers would corrupt each other's draws.
  CLHEP::RandPoissonQ poisson(*engine);
  forEachTile(digiColl, simData, theGeom, validIds, engine,
              [&](const DetId&, const vex_digi::VexCellInfo& cell, FEModel::Charges& q, FEModel::Charges& t) {
                for (int i = 0; i < vex_digi::nSamples; ++i) {
                  // Expected photo-electrons: a charge of 500 with factors of 0.002 and 20 is 1
                  // MIP, hence a mean of 20.
                  const float mean = cell.charge[i] * keV2MIP_ * nPEperMIP_;
                  const float npe = float(poisson.fire(double(mean)));
                  float pixels = saturate(npe, N, x);
                  // A spread of 0 skips the draw altogether, which also shifts the draws that
                  // follow. Otherwise the smeared count is clipped at 0 and cut to whole pixels.
                  if (sdPixels_ != 0.f) {
                    const float v = float(pixels + sdPixels_ * CLHEP::RandGaussQ::shoot(engine, 0., 1.));
                    pixels = v < 0.f ? 0.f : float(uint32_t(v));
                  }
                  float signal = 0.f;
                  // Inverts the saturation law to get back to MIPs: 632 of 1000 pixels at x = 0
                  // give ln(1000 / 368), about 1, so roughly 1000 photo-electrons, or 50 MIPs at
                  // 20 per MIP.
                  const float ratio = (N - x * pixels) / (N - pixels);
                  // The smearing can bring the count to N or beyond it, where the ratio is
                  // infinite or negative; the signal then stays 0 before noise.
                  if (N != pixels && ratio > 0.f && nPEperMIP_ != 0.f)
                    signal = (N / nPEperMIP_) * std::log(ratio);
                  // Negative noise draws are cut to 0, so noise can raise the signal but not lower
                  // it.
                  if (noise_MIP_ != 0.f)
                    signal += std::max(0.f, float(noise_MIP_ * CLHEP::RandGaussQ::shoot(engine, 0., 1.)));
                  q[i] = signal;
                  t[i] = 0.f;
                }
                return Shaping{0, 0, -1.f, -1.f};
              });
}

void VexHEbackDigitizer::runRealisticDigitizer(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                                               const CaloSubdetectorGeometry* theGeom,
                                               const std::unordered_set<DetId>& validIds,
                                               CLHEP::HepRandomEngine* engine) {
  // Comes before the tiles are processed, because the dose lookup takes their radius from this
  // map.
  scalSci_.setGeometry(theGeom);
  FEModel& fe = *myFEelectronics_;
  const float ratio = fe.getADCThreshold() / fe.getADClsb();
  const uint32_t thr0 = uint32_t(std::floor(thresholdFollowsMIP_ ? ratio * nPEperMIP_ / nPEperMIP_ : ratio));
  const bool timeByEnergy = fe.toaMode() == 0;
  CLHEP::RandPoissonQ poisson(*engine);  // not the static draw: see runCaliceLikeDigitizer
  forEachTile(digiColl, simData, theGeom, validIds, engine,
              [&](const DetId& id, const vex_digi::VexCellInfo& cell, FEModel::Charges& q, FEModel::Charges& t) {
                // Values without dose scaling, in photo-electrons: the noise is converted from
                // MIPs with the same yield as the signal.
                float s = nPEperMIP_, sigma = noise_MIP_ * nPEperMIP_, N = nTotalPE_, x = xTalk_;
                Shaping shaping{thr0, 0, fe.getADClsb(), -1.f};
                // Scaled tiles replace both the light and noise values and the shaping; other ids
                // keep the values set above.
                if (id.det() == DetId::VexelHSc && sciScaleByDose_) {
                  const VexScintillatorDetId tile(id);
                  const auto op = scalSci_.scaleByDose(tile, scalSci_.computeRadius(tile), 15,
                                                       VexelSciNoiseMap::gainAuto);
                  s = op.signal, sigma = op.noise, N = op.totalPixels, x = op.crossTalk;
                  shaping = {op.thresholdADC, op.gain, float(scalSci_.getLSBPerGain()[op.gain]),
                             float(scalSci_.getMaxADCPerGain()[op.gain] - 1e-6)};
                }
                // The noise is drawn as Poisson counts with mean sigma squared, since the width of
                // a Poisson is the root of its mean: sigma 3 needs a mean of 9.
                const float sigma2 = sigma * sigma;
                for (int i = 0; i < vex_digi::nSamples; ++i) {
                  const float E = cell.charge[i] * keV2MIP_;
                  const long a = poisson.fire(double(E * s));
                  const long b = poisson.fire(double(sigma2));
                  float npe = float(uint32_t(a + b));
                  // A negative cross-talk turns saturation off and leaves the photo-electron count
                  // as drawn.
                  if (x >= 0.f) {
                    const float e = fexp(-npe / N);
                    if (x * e != 1.f) {
                      const float pixels = N * (1.f - e) / (1.f - x * e);
                      npe = pixels < 0.f ? 0.f : float(uint32_t(pixels));
                    }
                  }
                  // Subtracting sigma2 takes out the mean of the noise counts: 29 with sigma 3
                  // leaves 20, and the result is clipped at 0. Without dose scaling the count is
                  // then divided into MIPs, here 1 at 20 per MIP; with scaling it stays a count,
                  // matching the TDC scale set in the constructor.
                  if (!sciScaleByDose_)
                    q[i] = (thresholdFollowsMIP_ ? std::max(0.f, npe - sigma2) : npe) / nPEperMIP_;
                  else
                    q[i] = scalSci_.ignoreAutoPedestalSubtraction() ? npe : std::max(0.f, npe - sigma2);
                  t[i] = (timeByEnergy && E > 0.f) ? cell.time[i] / E : cell.time[i];
                }
                return shaping;
              });
}

EDM_REGISTER_PLUGIN(VexDigitizerPluginFactory, VexHEbackDigitizer, "VexHEbackDigitizer");
