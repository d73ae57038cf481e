/*
 * Converts digis with one independently configured algorithm per section. The constructor declares
 * the geometry inputs and fills the four algorithms through configureIt; set() then lends them the
 * wafer constants of the current event setup, and the four section methods pass their algorithm to
 * the shared run(). set() must therefore run before the first digi of an event, or a silicon
 * section would work with missing or outdated constants.
 */
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerWeights.h"

#include <cmath>
#include <cstdint>

void configureIt(const edm::ParameterSet& conf, VexelUncalibRecHitWeightsAlgo& maker) {
  // Steps are computed in double, then kept at single precision.
  auto step = [](double saturation, uint32_t bits) { return double(float(saturation / std::pow(2., double(bits)))); };
  // Every absent key writes its default instead of leaving the value alone, so a maker that is
  // configured twice keeps nothing from the first set.
  if (conf.exists("isSiFE"))
    maker.set_isSiFESim(conf.getParameter<bool>("isSiFE"));
  else
    maker.set_isSiFESim(false);
  if (conf.exists("adcNbits")) {
    const uint32_t nBits = conf.getParameter<uint32_t>("adcNbits");
    // For example, a saturation of 100 with 10 bits gives 100 / 1024 = 0.09765625 per count.
    maker.set_adcLSB(step(conf.getParameter<double>("adcSaturation"), nBits));
  } else {
    maker.set_adcLSB(-1.);
  }
  if (conf.exists("tdcNbits")) {
    const uint32_t nBits = conf.getParameter<uint32_t>("tdcNbits");
    const double saturation = conf.getParameter<double>("tdcSaturation");
    // Saturation and onset are both read before either setter runs, so a missing key throws
    // without leaving half of the TDC values changed.
    const double onset = conf.getParameter<double>("tdcOnset");
    maker.set_tdcLSB(step(saturation, nBits));
    maker.set_tdcOnset(onset);
  } else {
    maker.set_tdcLSB(-1.);
    maker.set_tdcOnset(-1.);
  }
  maker.set_toaLSBToNS(conf.exists("toaLSB_ns") ? conf.getParameter<double>("toaLSB_ns") : -1.);
  if (conf.exists("fCPerMIP")) {
    const auto fCPerMIP = conf.getParameter<std::vector<double>>("fCPerMIP");
    // The negated comparison rejects NaN as well as zero and negative charges. The amplitude is
    // divided by these values.
    for (double v : fCPerMIP)
      if (!(v > 0.))
        throw vyr::Exception("BadConversionFactor") << "At least one of fCPerMIP is zero!\n";
    maker.set_fCPerMIP(fCPerMIP);
  } else {
    maker.set_fCPerMIP({1.0});
  }
}

VexelUncalibRecHitWorkerWeights::VexelUncalibRecHitWorkerWeights(const edm::ParameterSet& ps, edm::ConsumesCollector iC)
    : VexelUncalibRecHitWorkerBaseClass(ps, iC),
      ee_geometry_token_(iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelEESensitive"))),
      hef_geometry_token_(
          iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelHESiliconSensitive"))),
      prow_geometry_token_(
          iC.esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", "VexelProwSensitive"))) {
  configureIt(ps.getParameter<edm::ParameterSet>("VexEEConfig"), uncalibMaker_ee_);
  configureIt(ps.getParameter<edm::ParameterSet>("VexHEFConfig"), uncalibMaker_hef_);
  configureIt(ps.getParameter<edm::ParameterSet>("VexHEBConfig"), uncalibMaker_heb_);
  configureIt(ps.getParameter<edm::ParameterSet>("VexProwConfig"), uncalibMaker_prow_);
}

void VexelUncalibRecHitWorkerWeights::set(const edm::EventSetup& es) {
  auto refresh = [&es](VexelUncalibRecHitWeightsAlgo& algo, const auto& token) {
    // Sections without a silicon front end need no geometry in the event setup; they keep a null
    // pointer, and each cell then uses MIP charge 0.
    if (algo.isSiFESim())
      algo.setGeometry(&es.getData(token).topology().dddConstants());
  };
  refresh(uncalibMaker_ee_, ee_geometry_token_);
  refresh(uncalibMaker_hef_, hef_geometry_token_);
  // The back section has no geometry token and uses wafer type 0 for each cell, even if it is
  // configured with a silicon front end.
  uncalibMaker_heb_.setGeometry(nullptr);
  refresh(uncalibMaker_prow_, prow_geometry_token_);
}

// A frame without the in-time sample gives no hit (and is reported as not handled).
bool VexelUncalibRecHitWorkerWeights::run(VexelUncalibRecHitWeightsAlgo& algo, const DigiIterator& digi,
                                          VexUncalibratedRecHitCollection& result) {
  // makeRecHit would throw on such a frame; checking first lets the job go on without this hit.
  if (!VexelUncalibRecHitWeightsAlgo::hasInTimeSample(*digi))
    return false;
  // A wafer type without a MIP charge still throws from here, before anything is appended.
  result.push_back(algo.makeRecHit(*digi));
  return true;
}

bool VexelUncalibRecHitWorkerWeights::runVexEE(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) {
  return run(uncalibMaker_ee_, digi, result);
}
bool VexelUncalibRecHitWorkerWeights::runVexHEsil(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) {
  return run(uncalibMaker_hef_, digi, result);
}
bool VexelUncalibRecHitWorkerWeights::runVexHEscint(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) {
  return run(uncalibMaker_heb_, digi, result);
}
bool VexelUncalibRecHitWorkerWeights::runVexProw(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) {
  return run(uncalibMaker_prow_, digi, result);
}

// The quoted name is the one that "algo" selects.
EDM_REGISTER_PLUGIN(VexelUncalibRecHitWorkerFactory, VexelUncalibRecHitWorkerWeights,
                    "VexelUncalibRecHitWorkerWeights");
