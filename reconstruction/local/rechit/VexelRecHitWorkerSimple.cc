/*
 * Calibrates hits one at a time: bits of the id select section and thickness, the configured lists
 * give noise, correction and constant, and these turn the raw energy from the hit maker into final
 * energy, signal over noise and time error. The constructor reads and checks the parameters and
 * ties each silicon section record to the member lists. In each event set must come before run,
 * because it gives the geometry to both tools and renews the section constants. From run,
 * calibrate branches to silicon or scintillator, whose lookups go through checkedAt.
 */
#include "reconstruction/local/rechit/VexelRecHitWorkerSimple.h"

#include <utility>

#include "platform/framework/Exception.h"

namespace {

  // Positions in ddds_, whose declaration lists the sections in this same order.
  enum SectionIndex { kEE = 0, kHEF = 1, kHEB = 2, kProw = 3 };

  // 10^-6 in single precision over the keV-to-ADC factor, in double.
  double adcToGeV(double keV2DIGI) { return double(1e-6f) / keV2DIGI; }

  std::vector<float> toFloat(const std::vector<double>& v) { return std::vector<float>(v.begin(), v.end()); }

  // {1, 1/c0, 1/c1, ...}: the correction of thickness index t is entry t + 1.
  std::vector<double> inverted(const std::vector<double>& c) {
    // Corrections {0.5, 0.8} become {1, 2, 1.25}. The constructor has already refused entries that
    // are not above zero, so the division is well defined.
    std::vector<double> out{1.};
    for (double v : c)
      out.push_back(1. / v);
    return out;
  }

  // The index is signed so that a negative one is caught before the cast, which would turn it into
  // a huge position. The entry is returned by value.
  template <class V>
  auto checkedAt(const V& list, long index, const char* name, uint32_t raw) {
    if (index < 0 || std::size_t(index) >= list.size())
      throw vyr::Exception("OutOfBound") << "Rechit with detid = " << raw << " needs entry " << index << " of " << name
                                         << ", which has " << list.size() << " entries";
    return list[std::size_t(index)];
  }

}  // namespace

// Section geometry is requested for the silicon sections only, since tiles need no wafer type.
VexelRecHitWorkerSimple::VexelRecHitWorkerSimple(const edm::ParameterSet& ps, edm::ConsumesCollector iC)
    : VexelRecHitWorkerBaseClass(ps, iC),
      caloGeomToken_(iC.esConsumes<CaloGeometry, CaloGeometryRecord>()),
      ee_geometry_token_(iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelEESensitive"))),
      hef_geometry_token_(
          iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelHESiliconSensitive"))),
      prow_geometry_token_(
          iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelProwSensitive"))),
      rechitMaker_(std::make_unique<VexelRecHitSimpleAlgo>()),
      tools_(std::make_unique<vexel::RecHitTools>()) {
  VexEE_keV2DIGI_ = ps.getParameter<double>("VexEE_keV2DIGI");
  Vexee_ADCtoGeV_ = adcToGeV(VexEE_keV2DIGI_);
  Vexee_fCPerMIP_ = ps.getParameter<std::vector<double>>("VexEE_fCPerMIP");
  Vexee_isSiFE_ = ps.getParameter<bool>("VexEE_isSiFE");
  VexHEF_keV2DIGI_ = ps.getParameter<double>("VexHEF_keV2DIGI");
  Vexhef_ADCtoGeV_ = adcToGeV(VexHEF_keV2DIGI_);
  Vexhef_fCPerMIP_ = ps.getParameter<std::vector<double>>("VexHEF_fCPerMIP");
  Vexhef_isSiFE_ = ps.getParameter<bool>("VexHEF_isSiFE");
  VexHEB_keV2DIGI_ = ps.getParameter<double>("VexHEB_keV2DIGI");
  Vexheb_ADCtoGeV_ = adcToGeV(VexHEB_keV2DIGI_);
  Vexheb_isSiFE_ = ps.getParameter<bool>("VexHEB_isSiFE");
  VexProw_keV2DIGI_ = ps.getParameter<double>("VexProw_keV2DIGI");
  Vexprow_ADCtoGeV_ = adcToGeV(VexProw_keV2DIGI_);
  Vexprow_fCPerMIP_ = ps.getParameter<std::vector<double>>("VexProw_fCPerMIP");
  Vexprow_isSiFE_ = ps.getParameter<bool>("VexProw_isSiFE");
  // The weights are narrowed to float once and then also given to the hit maker, so the energy and
  // the noise of a hit use identical values.
  weights_ = toFloat(ps.getParameter<std::vector<double>>("layerWeights"));
  weightsProw_ = toFloat(ps.getParameter<std::vector<double>>("layerProwWeights"));
  rechitMaker_->setLayerWeights(weights_);
  rechitMaker_->setProwLayerWeights(weightsProw_);
  const auto thicknessCorrection = ps.getParameter<std::vector<double>>("thicknessCorrection");
  const double sciThicknessCorrection = ps.getParameter<double>("sciThicknessCorrection");
  hef_regemfac_ = ps.getParameter<int>("deltasi_index_regemfac");
  const auto thicknessProwCorrection = ps.getParameter<std::vector<double>>("thicknessProwCorrection");
  Vexee_noise_fC_ = ps.getParameter<edm::ParameterSet>("VexEE_noise_fC").getParameter<std::vector<double>>("values");
  Vexee_cce_ = ps.getParameter<edm::ParameterSet>("VexEE_cce").getParameter<std::vector<double>>("values");
  Vexhef_noise_fC_ = ps.getParameter<edm::ParameterSet>("VexHEF_noise_fC").getParameter<std::vector<double>>("values");
  Vexhef_cce_ = ps.getParameter<edm::ParameterSet>("VexHEF_cce").getParameter<std::vector<double>>("values");
  Vexheb_noise_MIP_ = ps.getParameter<edm::ParameterSet>("VexHEB_noise_MIP").getParameter<double>("noise_MIP");
  Vexprow_noise_fC_ = ps.getParameter<edm::ParameterSet>("VexProw_noise_fC")
                          .getParameter<std::vector<double>>("values");
  Vexprow_cce_ = ps.getParameter<edm::ParameterSet>("VexProw_cce").getParameter<std::vector<double>>("values");
  rangeMatch_ = ps.getParameter<uint32_t>("rangeMatch");
  rangeMask_ = ps.getParameter<uint32_t>("rangeMask");
  const float noiseSiPar = float(ps.getParameter<double>("noiseSiPar"));
  const float constSiPar = float(ps.getParameter<double>("constSiPar"));
  const float maxValSiPar = float(ps.getParameter<double>("maxValSiPar"));
  const float minValSiPar = float(ps.getParameter<double>("minValSiPar"));
  // The constructor takes minimum, maximum, constant and noise, the reverse of the order in which
  // they are read above. All four are floats, so the compiler would not notice a swap.
  timeEstimator_ = vexelsimclustertime::ComputeClusterTime(minValSiPar, maxValSiPar, constSiPar, noiseSiPar);

  // Factors that divide: zero or negative values would make infinite or negative energies.
  for (const auto& [list, name] :
       {std::pair<const std::vector<double>*, const char*>{&Vexee_fCPerMIP_, "VexEE_fCPerMIP"},
        {&Vexhef_fCPerMIP_, "VexHEF_fCPerMIP"},
        {&Vexprow_fCPerMIP_, "VexProw_fCPerMIP"},
        {&Vexee_cce_, "VexEE_cce.values"},
        {&Vexhef_cce_, "VexHEF_cce.values"},
        {&Vexprow_cce_, "VexProw_cce.values"},
        {&thicknessCorrection, "thicknessCorrection"},
        {&thicknessProwCorrection, "thicknessProwCorrection"}})
    checkPositive(*list, name);
  // The braces make a list of one, so an error message speaks of entry 0.
  checkPositive({sciThicknessCorrection}, "sciThicknessCorrection");
  // The inversions stay below the checks because they divide by the values just tested.
  rcorr_ = inverted(thicknessCorrection);
  rcorrscint_ = 1. / sciThicknessCorrection;
  rcorrProw_ = inverted(thicknessProwCorrection);

  const char* corrName = "thicknessCorrection (after its leading 1)";
  // The records point to the member vectors but copy the constants and the offset, so these must
  // have their final values by now. EE and HEF share one correction list, and HEF finds its part
  // through the offset.
  ee_ = {Vexee_ADCtoGeV_, &Vexee_fCPerMIP_, &Vexee_cce_, &Vexee_noise_fC_, &rcorr_,  0,
         &weights_,       "VexEE_fCPerMIP", "VexEE_cce", "VexEE_noise_fC", corrName, "layerWeights"};
  hef_ = {Vexhef_ADCtoGeV_, &Vexhef_fCPerMIP_, &Vexhef_cce_, &Vexhef_noise_fC_, &rcorr_,  hef_regemfac_,
          &weights_,        "VexHEF_fCPerMIP", "VexHEF_cce", "VexHEF_noise_fC", corrName, "layerWeights"};
  // Prow has its own corrections and weights and therefore needs no offset.
  prow_ = {Vexprow_ADCtoGeV_,
           &Vexprow_fCPerMIP_,
           &Vexprow_cce_,
           &Vexprow_noise_fC_,
           &rcorrProw_,
           0,
           &weightsProw_,
           "VexProw_fCPerMIP",
           "VexProw_cce",
           "VexProw_noise_fC",
           "thicknessProwCorrection (after its leading 1)",
           "layerProwWeights"};
}

// The negated comparison also refuses NaN, which "v[i] <= 0." would let through. An empty list
// passes here and fails later, at the first lookup.
void VexelRecHitWorkerSimple::checkPositive(const std::vector<double>& v, const char* name) const {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!(v[i] > 0.))
      throw vyr::Exception("BadConfiguration") << "VexelRecHitWorkerSimple: entry " << i << " of \"" << name << "\" is "
                                               << v[i] << "; it must be greater than 0";
}

// The section constants belong to event-setup data, so the pointers are fetched again for each
// event and not kept from an earlier one.
void VexelRecHitWorkerSimple::set(const edm::EventSetup& es) {
  const CaloGeometry& geometry = es.getData(caloGeomToken_);
  tools_->setGeometry(geometry);
  rechitMaker_->setGeometry(geometry);
  // With the flag off the geometry is not read and the pointer is null, which olderThickness
  // reports as an error once an older id needs it.
  auto constants = [&es](bool isSiFE, const auto& token) -> const VexelBlueprintConstants* {
    return isSiFE ? &es.getData(token).topology().dddConstants() : nullptr;
  };
  ddds_[kEE] = constants(Vexee_isSiFE_, ee_geometry_token_);
  ddds_[kHEF] = constants(Vexhef_isSiFE_, hef_geometry_token_);
  ddds_[kHEB] = nullptr;
  ddds_[kProw] = constants(Vexprow_isSiFE_, prow_geometry_token_);
}

bool VexelRecHitWorkerSimple::run(const edm::Event&, const VexUncalibratedRecHit& uncalibRH,
                                  VexRecHitCollection& result) {
  const DetId detid = uncalibRH.id();
  const uint32_t raw = detid.rawId();
  const uint32_t det = raw >> 28;
  // Hits of detectors 4 and 6 whose masked id equals the configured pattern are dropped: nothing
  // is appended and the caller gets false. With mask and match both 0 the test holds for every hit
  // of these two detectors.
  if ((det == 4 || det == 6) && (raw & rangeMask_) == rangeMatch_)
    return false;
  const unsigned int layer = tools_->getLayerWithOffset(detid);
  // Done before the hit is made, so an id that cannot be calibrated throws while the result is
  // still unchanged.
  const Calibration c = calibrate(detid, layer);

  // Set anew for each hit because the constant depends on the section; makeRecHit throws if it was
  // never set.
  rechitMaker_->setADCToGeVConstant(float(c.adcToGeV));
  VexRecHit hit = rechitMaker_->makeRecHit(uncalibRH, 0);
  // A raw energy of 0.02 GeV with k = 1.25 becomes 0.025 GeV, and a sigma of 0.005 GeV then gives
  // a signal over noise of 5. The ratio uses the energy in double, before it is rounded for
  // storage.
  const double energy = double(hit.energy()) * c.k;
  hit.setEnergy(float(energy));
  const float son = float(energy / double(c.sigma));
  hit.setSignalOverSigmaNoise(son);
  // Hits of detector 10 and hits with a negative time get -1 as time error. A time of exactly 0
  // counts as measured.
  const bool withTime = det != 10 && hit.time() >= 0.f;
  hit.setTimeError(withTime ? timeEstimator_.getTimeError("recHit", son) : -1.f);
  result.push_back(hit);
  return true;
}

VexelRecHitWorkerSimple::Calibration VexelRecHitWorkerSimple::calibrate(const DetId& id, unsigned int layer) const {
  const uint32_t raw = id.rawId();
  const uint32_t det = raw >> 28;
  const uint32_t sub = (raw >> 25) & 0x7;
  // Detectors 8 and 9 must be tested before any sub-detector, because their thickness bits 26 and
  // 27 overlap the sub-detector bits 25 to 27. For example, 0x84000000 is detector 8 with
  // thickness index 1, but its sub-detector field reads 2 and would pass for a tile.
  if (det == DetId::VexelEE)
    return silicon(ee_, int((raw >> 26) & 0x3), layer, raw);
  if (det == DetId::VexelHSi)
    return silicon(hef_, int((raw >> 26) & 0x3), layer, raw);
  if (det == DetId::VexelHSc || sub == VexHEB || sub == 2)
    return scintillator(layer, raw);
  // Older ids carry no thickness bits, so the index comes from the wafer type.
  if (sub == VexEE)
    return silicon(ee_, olderThickness(ddds_[kEE], "VexEE_isSiFE", raw), layer, raw);
  if (sub == VexHEF)
    return silicon(hef_, olderThickness(ddds_[kHEF], "VexHEF_isSiFE", raw), layer, raw);
  // Bit 24 alone chooses between thickness indices 0 and 1.
  if (sub == Prow)
    return silicon(prow_, int((raw >> 24) & 0x1), layer, raw);
  throw vyr::Exception("NonVexRecHit") << "Rechit with detid = " << raw << " is not Vex!";
}

// All lists but the weights and corrections are indexed by the thickness index t itself, so each
// needs an entry for every thickness that occurs.
VexelRecHitWorkerSimple::Calibration VexelRecHitWorkerSimple::silicon(const SiliconSection& s, int t,
                                                                      unsigned int layer, uint32_t raw) const {
  const double w = checkedAt(*s.weights, long(layer), s.weightsName, raw);
  // The 1 skips the leading entry: t = 1 reads entry 2 with offset 0 and entry 5 with offset 3.
  const double corr = checkedAt(*s.corrections, long(t) + 1 + s.correctionOffset, s.correctionsName, raw);
  const double noise = checkedAt(*s.noise, t, s.noiseName, raw);
  const double mip = checkedAt(*s.fCPerMIP, t, s.fCPerMIPName, raw);
  const float e = float(checkedAt(*s.cce, t, s.cceName, raw));
  // Noise over charge per MIP is the noise in MIPs, which weight and 0.001 bring to GeV. Weight
  // 10, correction 1.25, noise 0.4 and 2 fC per MIP give 0.0025 GeV.
  const float sigma = float(w * 0.001 * corr * noise / mip);
  // The collection efficiency enters the energy factor only, not the noise: correction 1.25 and
  // efficiency 0.8 give k = 1.5625.
  return {sigma, corr / double(e), s.adcToGeV};
}

VexelRecHitWorkerSimple::Calibration VexelRecHitWorkerSimple::scintillator(unsigned int layer, uint32_t raw) const {
  const double w = checkedAt(weights_, long(layer), "layerWeights", raw);
  // Tile noise is configured in MIPs already, so no charge per MIP divides it. Weight 10, noise
  // 0.5 and correction 1 give 0.005 GeV.
  const float sigma = float(w * (0.001 * Vexheb_noise_MIP_) * rcorrscint_);
  return {sigma, rcorrscint_, Vexheb_ADCtoGeV_};
}

// Thickness index of an older id: its wafer's type in the section constants, less one.
int VexelRecHitWorkerSimple::olderThickness(const VexelBlueprintConstants* ddd, const char* flag, uint32_t raw) const {
  if (!ddd)
    throw vyr::Exception("BadConfiguration") << "Rechit with detid = " << raw << " is an older silicon id, whose "
                                             << "wafer type comes from the section constants; they are only read "
                                             << "when \"" << flag << "\" is true";
  // Bits 8 to 17 hold the wafer number, from 0 to 1023.
  const int wafer = int((raw >> 8) & 0x3FF);
  const int type = ddd->waferTypeL(wafer);
  // Types count from 1 and list entries from 0, so type 1 gives index 0. A smaller type is refused
  // here, where the message can still name the wafer.
  if (type < 1)
    throw vyr::Exception("OutOfBound") << "Rechit with detid = " << raw << " is on wafer " << wafer
                                       << ", which has no wafer type in the " << ddd->name() << " constants";
  return type - 1;
}

// This name is what the producer's "algo" parameter must hold to select this worker.
EDM_REGISTER_PLUGIN(VexelRecHitWorkerFactory, VexelRecHitWorkerSimple, "VexelRecHitWorkerSimple");
