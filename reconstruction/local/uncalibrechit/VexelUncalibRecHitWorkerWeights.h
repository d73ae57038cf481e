#ifndef RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITWORKERWEIGHTS_H
#define RECONSTRUCTION_LOCAL_UNCALIBRECHIT_VEXELUNCALIBRECHITWORKERWEIGHTS_H

// "VexelUncalibRecHitWorkerWeights": one uncalibrated hit per digi, with one conversion per
// section configured from the nested sets "VexEEConfig", "VexHEFConfig", "VexHEBConfig" and
// "VexProwConfig" of the producer's parameter set (keys "isSiFE", "adcNbits" with
// "adcSaturation", "tdcNbits" with "tdcSaturation" and "tdcOnset", "toaLSB_ns", "fCPerMIP"; all
// optional). Silicon sections with a silicon front end take their wafer types from the section
// constants of their geometry, refreshed every event.

#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometry.h"
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitRecWeightsAlgo.h"
#include "reconstruction/local/uncalibrechit/VexelUncalibRecHitWorkerBaseClass.h"

using VexelUncalibRecHitWeightsAlgo = VexelUncalibRecHitRecWeightsAlgo<VexDataFrame<DetId, VexSample>>;

// Fills one section's conversion from its parameter set; a MIP charge not greater than 0 throws
// "BadConversionFactor".
void configureIt(const edm::ParameterSet& conf, VexelUncalibRecHitWeightsAlgo& maker);

class VexelUncalibRecHitWorkerWeights : public VexelUncalibRecHitWorkerBaseClass {
public:
  VexelUncalibRecHitWorkerWeights(const edm::ParameterSet& ps, edm::ConsumesCollector iC);

  void set(const edm::EventSetup& es) override;
  bool runVexEE(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) override;
  bool runVexHEsil(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) override;
  bool runVexHEscint(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) override;
  bool runVexProw(const DigiIterator& digi, VexUncalibratedRecHitCollection& result) override;

private:
  static bool run(VexelUncalibRecHitWeightsAlgo& algo, const DigiIterator& digi,
                  VexUncalibratedRecHitCollection& result);

  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> ee_geometry_token_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> hef_geometry_token_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> prow_geometry_token_;
  VexelUncalibRecHitWeightsAlgo uncalibMaker_ee_;
  VexelUncalibRecHitWeightsAlgo uncalibMaker_hef_;
  VexelUncalibRecHitWeightsAlgo uncalibMaker_heb_;
  VexelUncalibRecHitWeightsAlgo uncalibMaker_prow_;
};

#endif
