#ifndef RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITWORKERSIMPLE_H
#define RECONSTRUCTION_LOCAL_RECHIT_VEXELRECHITWORKERSIMPLE_H

// "VexelRecHitWorkerSimple": calibrates one uncalibrated hit. The raw energy (amplitude x layer
// weight) is corrected for the sensor thickness and the charge-collection efficiency; the
// expected noise of the cell in GeV gives the signal over noise, and silicon hits with a time get
// a time error from the resolution model. Section and thickness class come from the id:
// silicon cells (detectors 8 and 9), tiles (detector 10, or sub-detector 2 or 5), older silicon
// ids (sub-detectors 3 and 4, wafer type from the section constants) and Prow cells
// (sub-detector 6). Every list lookup is checked: an index beyond a list throws "OutOfBound",
// an older id without section constants "BadConfiguration", both naming the raw id.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/RecHitTools.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "reconstruction/local/clustertime/ComputeClusterTime.h"
#include "reconstruction/local/rechit/VexelRecHitSimpleAlgo.h"
#include "reconstruction/local/rechit/VexelRecHitWorkerBaseClass.h"

class VexelRecHitWorkerSimple : public VexelRecHitWorkerBaseClass {
public:
  VexelRecHitWorkerSimple(const edm::ParameterSet& ps, edm::ConsumesCollector iC);
  // The section records point into the worker's own lists.
  VexelRecHitWorkerSimple(const VexelRecHitWorkerSimple&) = delete;
  VexelRecHitWorkerSimple& operator=(const VexelRecHitWorkerSimple&) = delete;

  void set(const edm::EventSetup& es) override;
  bool run(const edm::Event& evt, const VexUncalibratedRecHit& uncalibRH, VexRecHitCollection& result) override;

private:
  // What a hit's section and thickness give: noise in GeV, energy correction, ADC-to-GeV constant.
  struct Calibration {
    float sigma;
    double k;
    double adcToGeV;
  };
  // The per-thickness constants of one silicon section.
  struct SiliconSection {
    double adcToGeV;
    const std::vector<double>* fCPerMIP;
    const std::vector<double>* cce;
    const std::vector<double>* noise;
    const std::vector<double>* corrections;  // with the leading 1
    int correctionOffset;
    const std::vector<float>* weights;
    // Names for error messages.
    const char *fCPerMIPName, *cceName, *noiseName, *correctionsName, *weightsName;
  };

  Calibration calibrate(const DetId& id, unsigned int layer) const;
  Calibration silicon(const SiliconSection& s, int t, unsigned int layer, uint32_t raw) const;
  Calibration scintillator(unsigned int layer, uint32_t raw) const;
  int olderThickness(const VexelBlueprintConstants* ddd, const char* flag, uint32_t raw) const;
  void checkPositive(const std::vector<double>& v, const char* name) const;

  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> caloGeomToken_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> ee_geometry_token_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> hef_geometry_token_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> prow_geometry_token_;

  double VexEE_keV2DIGI_, Vexee_ADCtoGeV_;
  std::vector<double> Vexee_fCPerMIP_, Vexee_cce_;
  double VexHEF_keV2DIGI_, Vexhef_ADCtoGeV_;
  std::vector<double> Vexhef_fCPerMIP_, Vexhef_cce_;
  double VexHEB_keV2DIGI_, Vexheb_ADCtoGeV_;
  double VexProw_keV2DIGI_, Vexprow_ADCtoGeV_;
  std::vector<double> Vexprow_fCPerMIP_, Vexprow_cce_;
  bool Vexee_isSiFE_ = false, Vexhef_isSiFE_ = false, Vexheb_isSiFE_ = false, Vexprow_isSiFE_ = false;
  std::vector<double> Vexee_noise_fC_, Vexhef_noise_fC_, Vexprow_noise_fC_;
  double Vexheb_noise_MIP_ = 0;
  const VexelBlueprintConstants* ddds_[4] = {nullptr, nullptr, nullptr, nullptr};  // EE, HEF, HEB, Prow
  uint32_t rangeMatch_ = 0, rangeMask_ = 0;
  std::vector<double> rcorr_;
  std::vector<double> rcorrProw_;
  double rcorrscint_ = 1;
  int hef_regemfac_ = 0;
  std::vector<float> weights_, weightsProw_;
  std::unique_ptr<VexelRecHitSimpleAlgo> rechitMaker_;
  std::unique_ptr<vexel::RecHitTools> tools_;
  vexelsimclustertime::ComputeClusterTime timeEstimator_;
  SiliconSection ee_{}, hef_{}, prow_{};
};

#endif
