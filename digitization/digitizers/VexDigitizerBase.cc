/*
 * Digitizes the valid cells of a section, whether or not they were hit. The constructor reads the
 * noise, efficiency and dose settings, checks the lists, and then builds the front end from them
 * and passes its pulse shape to the noise maps. For an event, run prepares the maps and the noise
 * table and picks the algorithm; runSimple then takes a cell through noise row, size, operating
 * point, shaper and zero suppression. The random draws come from one engine in sequence, so
 * adding, dropping or moving a draw changes the results after it.
 */
#include "digitization/digitizers/VexDigitizerBase.h"

#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>

#include "platform/dataformats/ForwardSubdetector.h"
#include "platform/framework/Exception.h"
#include "platform/framework/Prefetch.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"

namespace {
  constexpr int kThicknesses = 3;
}

// Members are initialized in the order of their declaration in the class: myCfg_ must stay
// declared ahead of doTimeSamples_ and thresholdFollowsMIP_, which read it.
VexDigitizerBase::VexDigitizerBase(const edm::ParameterSet& ps)
    : myCfg_(ps.getParameter<edm::ParameterSet>("digiCfg")),
      bxTime_(ps.getParameter<double>("bxTime")),
      doTimeSamples_(myCfg_.getParameter<bool>("doTimeSamples")),
      thresholdFollowsMIP_(myCfg_.getParameter<bool>("thresholdFollowsMIP")),
      NoiseGeneration_Method_(ps.getParameter<bool>("NoiseGeneration_Method")) {
  if (myCfg_.exists("keV2fC"))
    keV2fC_ = float(myCfg_.getParameter<double>("keV2fC"));
  // Without this set cce_ stays empty, which operatingPoint takes as an efficiency of 1.
  if (myCfg_.existsAs<edm::ParameterSet>("chargeCollectionEfficiencies"))
    cce_ = myCfg_.getParameter<edm::ParameterSet>("chargeCollectionEfficiencies")
               .getParameter<std::vector<double>>("values");
  readNoise(myCfg_);
  // Both maps get the same parameters, because operatingPoint chooses between them by the type of
  // the cell.
  if (myCfg_.existsAs<edm::ParameterSet>("ileakParam")) {
    const auto ileak = myCfg_.getParameter<edm::ParameterSet>("ileakParam")
                           .getParameter<std::vector<double>>("ileakParam");
    scal_.setIleakParam(ileak);
    scalProw_.setIleakParam(ileak);
  }
  if (myCfg_.existsAs<edm::ParameterSet>("cceParams")) {
    const auto p = myCfg_.getParameter<edm::ParameterSet>("cceParams");
    const auto fine = p.getParameter<std::vector<double>>("cceParamFine");
    const auto thin = p.getParameter<std::vector<double>>("cceParamThin");
    const auto thick = p.getParameter<std::vector<double>>("cceParamThick");
    scal_.setCceParam(fine, thin, thick);
    scalProw_.setCceParam(fine, thin, thick);
  }
  // Needs both lists filled, so it comes after readNoise and the efficiencies.
  checkThicknessLists();
  myFEelectronics_ = std::make_unique<FEModel>(myCfg_.getParameter<edm::ParameterSet>("feCfg"));
  myFEelectronics_->SetNoiseValues(noise_fC_);
  // The pulse shape comes from the front end, so the maps can take it only once that is built.
  scal_.setDefaultADCPulseShape(myFEelectronics_->getDefaultADCPulse());
  scalProw_.setDefaultADCPulseShape(myFEelectronics_->getDefaultADCPulse());
}

VexDigitizerBase::~VexDigitizerBase() = default;

// Accepts "noise_fC" as a number, a list, or a set that holds the values with the dose settings;
// only the set can turn scaleByDose_ on. A single number or a missing entry leaves one value,
// which checkThicknessLists then rejects.
void VexDigitizerBase::readNoise(const edm::ParameterSet& cfg) {
  if (cfg.existsAs<double>("noise_fC")) {
    noise_fC_ = {float(cfg.getParameter<double>("noise_fC"))};
  } else if (cfg.existsAs<std::vector<double>>("noise_fC")) {
    for (double v : cfg.getParameter<std::vector<double>>("noise_fC"))
      noise_fC_.push_back(float(v));
  } else if (cfg.existsAs<edm::ParameterSet>("noise_fC")) {
    const auto p = cfg.getParameter<edm::ParameterSet>("noise_fC");
    for (double v : p.getParameter<std::vector<double>>("values"))
      noise_fC_.push_back(float(v));
    scaleByDose_ = p.getParameter<bool>("scaleByDose");
    const auto algo = p.getParameter<unsigned>("scaleByDoseAlgo");
    scaleByDoseFactor_ = p.getParameter<double>("scaleByDoseFactor");
    doseMapFile_ = p.getParameter<std::string>("doseMap");
    scal_.setDoseMap(doseMapFile_, algo);
    // The factor is handed over as its logarithm: 10 becomes 1, and 1 becomes 0. It must be
    // positive for the result to be finite.
    scal_.setFluenceLog10Offset(std::log10(scaleByDoseFactor_));
    scalProw_.setDoseMap(doseMapFile_, algo);
    scalProw_.setFluenceLog10Offset(std::log10(scaleByDoseFactor_));
  } else {
    noise_fC_ = {1.f};
  }
}

// Every cell is looked up by thickness 1 to 3 in the noise list and, when one is given, in the CCE
// list: a shorter list would be read past its end.
void VexDigitizerBase::checkThicknessLists() const {
  const std::string where = myCfg_.path().empty() ? std::string("digiCfg") : myCfg_.path();
  if (noise_fC_.size() < kThicknesses)
    throw vyr::Exception("BadConfiguration")
        << where << ".noise_fC: " << noise_fC_.size() << " value(s) (a missing entry counts as one), but one per "
        << "thickness is needed (" << kThicknesses << ")";
  if (!cce_.empty() && cce_.size() < kThicknesses)
    throw vyr::Exception("BadConfiguration") << where << ".chargeCollectionEfficiencies: " << cce_.size()
                                             << " value(s), but one per thickness is needed (" << kThicknesses << ")";
}

void VexDigitizerBase::run(std::unique_ptr<VexFrameCollection>& digiColl, VexCellInfoMap& simData,
                           const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                           uint32_t digitizationType, CLHEP::HepRandomEngine* engine) {
  // The maps are consulted only with dose scaling on, so the geometry is handed to them only then,
  // before the first cell is looked up.
  if (scaleByDose_) {
    const int target = int(myFEelectronics_->getTargetMipValue());
    scal_.setGeometry(theGeom, VexelSiNoiseMap<VexSiliconDetId>::rangeAuto, target);
    scalProw_.setGeometry(theGeom, VexelSiNoiseMap<ProwDetId>::rangeAuto, target);
  }
  // Filling the table takes 200000 x 15 = 3 million Gaussian values from the current event's
  // engine, once per digitizer. With a table from setNoiseTable in place, none of them are drawn.
  if (NoiseGeneration_Method_ && !tableMade_)
    GenerateGaussianNoise(engine, NoiseMean_, NoiseStd_);
  if (digitizationType != 0)
    runDigitizer(digiColl, simData, theGeom, validIds, engine);
  else
    runSimple(digiColl, simData, theGeom, validIds, engine);
}

void VexDigitizerBase::GenerateGaussianNoise(CLHEP::HepRandomEngine* engine, double NoiseMean, double NoiseStd) {
  // Filled through a local pointer, because noiseTable_ gives read-only access to its rows.
  auto table = std::make_shared<NoiseTable>(kNoiseRows);
  for (auto& row : *table)
    for (double& v : row)
      v = NoiseMean + NoiseStd * CLHEP::RandGaussQ::shoot(engine, 0., 1.);
  noiseTable_ = std::move(table);
  tableMade_ = true;
}

void VexDigitizerBase::setNoiseTable(std::shared_ptr<const NoiseTable> table) {
  noiseTable_ = std::move(table);
  // A null table clears the mark, so that run makes a table when the method next needs one.
  tableMade_ = noiseTable_ != nullptr;
}

const VexelBlueprintConstants* VexDigitizerBase::constantsOf(const CaloSubdetectorGeometry* geom) {
  // The cast gives null for a null geometry too; runSimple turns a null result into an exception.
  const auto* vexel = dynamic_cast<const VexelGeometry*>(geom);
  return vexel ? &vexel->topology().dddConstants() : nullptr;
}

void VexDigitizerBase::fillCellSize(const VexelBlueprintConstants& constants, const DetId& id,
                                    vex_digi::VexCellInfo& cell) {
  cell.size = 1.0;
  const int mode = constants.geomMode();
  if (mode == VexelGeometryMode::Hexagon || mode == VexelGeometryMode::HexagonFull) {
    // Two fields are cut from the raw id, bits 8 to 17 and bits 0 to 7: 0x12345 gives 0x123 and
    // 0x45. In other geometry modes the size stays 1.
    const uint32_t raw = id.rawId();
    if (constants.isHalfCell(int((raw >> 8) & 0x3ffu), int(raw & 0xffu)))
      cell.size = 0.5;
  }
  // Shifts the type by one so that thickness starts at 1; a negative type ends up below 1 and is
  // refused in runSimple.
  cell.thickness = constants.waferType(id, false) + 1;
}

const VexDigitizerBase::NoiseRow& VexDigitizerBase::noiseRow(uint32_t rawId, CLHEP::HepRandomEngine* engine) {
  if (!NoiseGeneration_Method_)
    return zeroRow_;
  // One draw picks the row: u = 0.5 gives 99999, and with raw id 150000 the sum 249999 wraps to
  // row 49999. The table must exist by now; run sees to that, so a direct caller of runSimple has
  // to provide it first.
  const double u = engine->flat();
  const uint64_t row = (uint64_t(int64_t(u * 199999.0)) + uint64_t(rawId)) % uint64_t(kNoiseRows);
  return (*noiseTable_)[row];
}

VexDigitizerBase::OperatingPoint VexDigitizerBase::operatingPoint(const DetId& id, int thickness, double size,
                                                                  FEModel::Pulse& pulse) {
  FEModel& fe = *myFEelectronics_;
  // Starting values: half the target MIP as threshold, gain 0, no noise, full efficiency. The -1
  // values reach the shaper as they are unless the dose branch replaces them.
  OperatingPoint op{fe.getTargetMipValue() / 2, 0, 0.f, 1.f, -1.f, -1.f, -1.f};
  if (!scaleByDose_) {
    const float n = noise_fC_[thickness - 1];
    // Zero noise returns the starting values, so a configured efficiency is not applied to such a
    // cell either.
    if (n == 0.f)
      return op;
    op.cce = cce_.empty() ? 1.f : float(cce_[thickness - 1]);
    op.noiseWidth = float(double(n) * size);
    const float th = float(thickness);
    // The threshold grows with thickness and is rounded down: at thickness 3, a threshold of 5 and
    // an LSB of 2 give 7.5, hence 7. If it follows the MIP, an efficiency of 0.5 makes that 3.75,
    // hence 3.
    op.thrADC = uint32_t(std::floor(thresholdFollowsMIP_ ? th * op.cce * fe.getADCThreshold() / fe.getADClsb()
                                                         : th * fe.getADCThreshold() / fe.getADClsb()));
    return op;
  }
  // Generic, because the two maps take different id types.
  auto fill = [&](auto& map, const auto& cellId) {
    const auto core = map.getSiCellOpCharacteristicsCore(cellId, map.defaultGain(), map.defaultAimMIPtoADC());
    using Gain = typename std::remove_reference_t<decltype(map)>::GainRange_t;
    op.gain = core.gain;
    op.noiseWidth = core.noise;
    op.cce = core.cce;
    op.lsb = float(map.getLSBPerGain()[core.gain]);
    op.maxADC = float(map.getMaxADCPerGain()[core.gain]);
    // The pulse for the chosen gain is written into the front end itself, where it stays until the
    // next dose-scaled cell, and is also passed back to the caller.
    fe.getDefaultADCPulse() = map.adcPulseForGain(Gain(core.gain));
    pulse = fe.getDefaultADCPulse();
    op.tdcOnset = float(map.getTDCOnsetAuto(core.gain));
    if (thresholdFollowsMIP_)
      op.thrADC = core.thresholdADC;
  };
  if (id.det() == DetId::Forward && id.subdetId() == ForwardSubdetector::Prow)
    fill(scalProw_, ProwDetId(id));
  else
    fill(scal_, VexSiliconDetId(id));
  return op;
}

void VexDigitizerBase::runSimple(std::unique_ptr<VexFrameCollection>& coll, VexCellInfoMap& simData,
                                 const CaloSubdetectorGeometry* theGeom, const std::unordered_set<DetId>& validIds,
                                 CLHEP::HepRandomEngine* engine) {
  const VexelBlueprintConstants* constants = constantsOf(theGeom);
  if (!constants)
    throw vyr::Exception("BadConfiguration") << "VexDigitizerBase: the section geometry is not a Vexel section";
  FEModel& fe = *myFEelectronics_;
  const bool timeByCharge = fe.toaMode() == 0;
  FEModel::Charges chargeColl{}, toa{};
  // Cells without a hit are visited too, since noise alone can pass the threshold.
  for (const DetId& id : validIds) {
    if (id.det() == DetId::Hcal)  // not a cell of the sections served here
      continue;
    // The cell's draw comes first; its table row is fetched from memory while the record is looked up.
    const NoiseRow& noise = noiseRow(id.rawId(), engine);
    edm::prefetch(noise.data());
    edm::prefetch(noise.data() + 8);
    auto found = simData.find(id.rawId());
    vex_digi::VexCellInfo zero;
    // A cell without a record uses the local one, so simData does not grow; a found record gets
    // its size and thickness written in place.
    vex_digi::VexCellInfo& cell = found != simData.end() ? found->second : zero;
    fillCellSize(*constants, id, cell);
    const int thickness = cell.thickness;
    // Must precede operatingPoint, which indexes the lists with thickness - 1.
    if (thickness < 1 || thickness > kThicknesses)
      throw vyr::Exception("OutOfBound") << "VexDigitizerBase: cell 0x" << std::hex << id.rawId() << std::dec
                                         << " has thickness " << thickness << ", outside 1 to " << kThicknesses;
    FEModel::Pulse pulse = fe.getDefaultADCPulse();
    const OperatingPoint op = operatingPoint(id, thickness, cell.size, pulse);
    for (int i = 0; i < vex_digi::nSamples; ++i) {
      const double q = cell.charge[i];
      // In this mode the stored time is divided by the charge to get a mean: 60 over a charge of 3
      // gives 20. Samples without charge keep the stored value, which avoids a division by zero.
      toa[i] = (timeByCharge && q > 0) ? float(double(cell.time[i]) / q) : cell.time[i];
      // The table method scales the row picked for the cell; the other method draws a Gaussian for
      // each sample, and noise[i] is then 0.
      const float n = NoiseGeneration_Method_
                          ? float(noise[i] * op.noiseWidth)
                          : float(op.noiseWidth * CLHEP::RandGaussQ::shoot(engine, 0., 1.) + noise[i]);
      // The efficiency reduces the signal but not the noise: a charge of 10 at 0.8 with noise 0.5
      // gives 8.5. With noise -9 the sum is -1 and becomes 0.
      const float c = float(q * op.cce + n);
      chargeColl[i] = c < 0.f ? 0.f : c;
    }
    DigiFrame frame(id, vex_digi::nSamples);
    fe.runShaper(frame, chargeColl, toa, pulse, engine, op.thrADC, op.lsb, op.gain, op.maxADC, std::max(1, thickness),
                 op.tdcOnset);
    updateOutput(coll, frame);
  }
}

void VexDigitizerBase::updateOutput(std::unique_ptr<VexFrameCollection>& coll, const DigiFrame& rawDataFrame) {
  // Index 11 is read below, so shorter frames are dropped; the 15-sample frames made above pass.
  if (rawDataFrame.size() % 16 <= 11)
    return;
  if (!rawDataFrame[vex_digi::inTimeSample].threshold())
    return;
  // The in-time sample, index 9, becomes index 2 of the output.
  DigiFrame out(rawDataFrame.id(), 5);
  for (int i = 0; i < 5; ++i)
    out[i] = rawDataFrame[7 + i];
  coll->push_back(out);
}
