/*
 * Builds in memory the parameter sets that a concentrator is configured with, without reading a
 * data file. The calibration and compression helpers each return one block, and concentratorConfig
 * nests several of them beside the thresholds and size tables. Its arguments cover the settings
 * that tests vary most, and the rest is fixed. Each call returns a fresh set by value, so a test
 * can change its copy without affecting another.
 */
#ifndef TRIGGER_TESTING_CONCENTRATORTESTCONFIG_H
#define TRIGGER_TESTING_CONCENTRATORTESTCONFIG_H

// Parameter sets for the concentrator tests. The calibration is the identity (1 fC per MIP, one
// charge unit per fC, GeV = MIP transverse energy x `gevPerMip`), and the default compression
// keeps every value below 2^16 exact, so expected energies can be written down directly.

#include <string>
#include <vector>

#include "platform/framework/ParameterSet.h"

namespace conctest {

  inline edm::ParameterSet calibration(double gevPerMip = 1.) {
    edm::ParameterSet p;
    p.addParameter<double>("lsb", 1.);
    p.addParameter<std::vector<double>>("fCperMIP", {1., 1., 1.});
    edm::ParameterSet cce;
    cce.addParameter<std::vector<double>>("values", {1., 1., 1.});
    p.addParameter<edm::ParameterSet>("chargeCollectionEfficiency", cce);
    p.addParameter<std::vector<double>>("thicknessCorrection", {1., 1., 1.});
    // The same weight in each of the 60 entries makes the energy independent of the layer. With
    // gevPerMip 2 each weight is 2000, and 10 MIP become 20 GeV.
    p.addParameter<std::vector<double>>("dEdXweights", std::vector<double>(60, 1000. * gevPerMip));
    return p;
  }

  inline edm::ParameterSet compression(unsigned mantissaBits = 16, unsigned truncationBits = 0) {
    edm::ParameterSet p;
    p.addParameter<unsigned>("exponentBits", 4);
    p.addParameter<unsigned>("mantissaBits", mantissaBits);
    p.addParameter<unsigned>("truncationBits", truncationBits);
    p.addParameter<bool>("rounding", true);
    return p;
  }

  // A uniform table, so the result does not depend on which entry is looked up.
  inline std::vector<unsigned> sizeList(unsigned size) { return std::vector<unsigned>(212, size); }

  // Everything the concentrator processor and its methods read.
  inline edm::ParameterSet concentratorConfig(std::vector<std::string> methods,
                                              std::vector<unsigned> coarsen = {0, 0, 0}, bool fixedDataSize = false,
                                              bool allInSums = false) {
    edm::ParameterSet p;
    p.addParameter<std::string>("ProcessorName", "VexelConcentratorProcessorSelection");
    p.addParameter<bool>("fixedDataSizePerVexROC", fixedDataSize);
    p.addParameter<bool>("allTrigCellsInTrigSums", allInSums);
    p.addParameter<std::vector<unsigned>>("coarsenTriggerCells", coarsen);
    p.addParameter<std::vector<std::string>>("Method", methods);
    p.addParameter<double>("threshold_silicon", 2.);
    p.addParameter<double>("threshold_scintillator", 2.);
    p.addParameter<std::vector<unsigned>>("NData", std::vector<unsigned>(128, 2));
    p.addParameter<std::vector<unsigned>>("ctcSize", sizeList(2));
    p.addParameter<std::vector<unsigned>>("stcSize", sizeList(4));
    p.addParameter<edm::ParameterSet>("superTCCalibration", calibration());
    p.addParameter<edm::ParameterSet>("coarseTCCompression", compression());
    p.addParameter<edm::ParameterSet>("superTCCalibration_ee", calibration());
    // Each section has its own scale, which reveals the calibration used: 10 MIP give 10 GeV with
    // the EE block, then 20, 30 and 40 with the three that follow.
    p.addParameter<edm::ParameterSet>("superTCCalibration_hesi", calibration(2.));
    p.addParameter<edm::ParameterSet>("superTCCalibration_hesc", calibration(3.));
    p.addParameter<edm::ParameterSet>("superTCCalibration_prow", calibration(4.));
    p.addParameter<edm::ParameterSet>("superTCCompression", compression());
    p.addParameter<std::string>("type_energy_division", "superTriggerCell");
    // The threshold and both fractions are powers of two (1/8, 1/16, 1/4), so they are exact in
    // binary and comparisons at the threshold are not blurred by rounding.
    p.addParameter<double>("oneBitFractionThreshold", 0.125);
    p.addParameter<double>("oneBitFractionLowValue", 0.0625);
    p.addParameter<double>("oneBitFractionHighValue", 0.25);
    return p;
  }

}  // namespace conctest

#endif
