#!/usr/bin/env python3
"""Writes VexelVFEProcessorSums.json, the default front-end processor configuration."""
import json
import os

lsb = 100.0 / 1024  # fC per linearized count: a 100 fC ADC over 10 bits


def lin():
    return {"linLSB": lsb, "adcsaturation": 100.0, "adcnBits": 10, "tdcsaturation": 10000.0, "tdcnBits": 12,
            "tdcOnset": 60.0, "linnBits": 16, "oot_coefficients": [0.0, 0.0]}


# energy per MIP (MeV) by layer with offset: index 0 unused, 26 EE layers, then the hadronic layers.
# The trigger reads out every second EE layer (the even layers are disconnected), so an odd layer's
# weight stands for the absorber of two layers: 2 x 8.6 MeV.
ee = [0.0] + [17.2 if layer % 2 == 1 else 8.6 for layer in range(1, 27)]
had = [42.0] * 8 + [68.0] * 13


# Energy scale of silicon trigger cells: the thickness corrections, scaled by 0.978 so that 50 GeV
# photons of the simulated chain (fast simulation, digitization, this front end, clustering) give
# back their energy in the leading 3D cluster (jobs/test/PhotonClosureTest.cc).
scale = 0.978


def silicon_calibration(weights):
    return {"lsb": lsb, "fCperMIP": [1.25, 2.57, 3.88], "chargeCollectionEfficiency": {"values": [1.0, 1.0, 1.0]},
            "thicknessCorrection": [round(0.76 * scale, 4), round(0.77 * scale, 4), round(0.8 * scale, 4)],
            "dEdXweights": weights}


cfg = {
    "ProcessorName": "VexelVFEProcessorSums",
    "linearizationCfg_si": lin(),
    "linearizationCfg_sc": lin(),
    # Tile digis count MIPs (10-bit ADC over 100 MIP), so a tile count is lsb MIP.
    "summationCfg": {"siliconCellLSB_fC": lsb, "scintillatorCellLSB_MIP": lsb,
                     "noiseSilicon": {"values": [0.32, 0.39, 0.44]}, "noiseScintillator": {"noise_MIP": 0.2},
                     "noiseThreshold": 3.0},
    "compressionCfg_ldm": {"exponentBits": 4, "mantissaBits": 3, "truncationBits": 1, "rounding": True},
    "compressionCfg_hdm": {"exponentBits": 4, "mantissaBits": 3, "truncationBits": 3, "rounding": True},
    "calibrationCfg_ee": silicon_calibration(ee + had),
    "calibrationCfg_hesi": silicon_calibration(ee + had),
    "calibrationCfg_hesc": {"lsb": lsb, "fCperMIP": [1.0, 1.0, 1.0],
                            "chargeCollectionEfficiency": {"values": [1.0, 1.0, 1.0]},
                            "thicknessCorrection": [1.0, 1.0, 1.0], "dEdXweights": ee + had},
    "calibrationCfg_prow": silicon_calibration([0.0] + [10.0] * 6 + [40.0] * 2),
}

header = """// Default configuration of the front-end processor "VexelVFEProcessorSums", matched to the
// digitizers' front end (ADC of 100 fC over 10 bits, time over threshold from 60 fC up to
// 10000 fC over 12 bits; tiles in MIP units); EE weights for a trigger that reads every second EE layer.
// Include it as "ProcessorParameters":
//   "ProcessorParameters": { "@include": "<path to this file>" }
// Made by make_vfe_defaults.py beside it.
"""

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "VexelVFEProcessorSums.json")
    with open(out, "w") as f:
        f.write(header + json.dumps(cfg, indent=1) + "\n")
