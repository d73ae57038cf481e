#!/usr/bin/env python3
"""Writes VexelConcentratorProcessorSelection.json, the default configuration of the concentrator
processor, next to this script.

Matched to the front-end defaults: the calibrations of the super trigger cells and of the coarse
cells are those of trigger/frontend/vfeproducers/data/VexelVFEProcessorSums.json, so that a cell
the concentrator rebuilds carries the energy scale of the front end's cells.

    python3 make_concentrator_defaults.py
"""

import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
VFE_DEFAULTS = os.path.join(ROOT, "trigger", "frontend", "vfeproducers", "data", "VexelVFEProcessorSums.json")

N_SLOTS = 212           # (layer with offset) + 52 x thickness index
WAFER_ROWS, LINK_COLUMNS = 8, 16
CELLS_PER_WAFER = 48
CELLS_PER_LINK = 12     # trigger cells one link carries per crossing


def read_json(path):
    text = open(path).read()
    return json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))


def ndata():
    """Cells a module may send: the link budget, at most every cell of its wafers. Column 15
    (no link) is not allowed (0)."""
    table = []
    for row in range(WAFER_ROWS):
        wafers = row + 1
        for column in range(LINK_COLUMNS):
            links = column + 1
            table.append(0 if links == LINK_COLUMNS else min(CELLS_PER_WAFER * wafers, CELLS_PER_LINK * links))
    return table


def main():
    vfe = read_json(VFE_DEFAULTS)
    compression = {"exponentBits": 4, "mantissaBits": 4, "truncationBits": 0, "rounding": True}
    config = {
        "ProcessorName": "VexelConcentratorProcessorSelection",
        "Method": ["thresholdSelect", "thresholdSelect", "thresholdSelect"],
        "fixedDataSizePerVexROC": False,
        "allTrigCellsInTrigSums": False,
        "coarsenTriggerCells": [0, 0, 0],
        "threshold_silicon": 2.0,
        "threshold_scintillator": 2.0,
        "NData": ndata(),
        "ctcSize": [2] * N_SLOTS,
        "stcSize": [4] * N_SLOTS,
        "type_energy_division": "superTriggerCell",
        "oneBitFractionThreshold": 0.125,
        "oneBitFractionLowValue": 0.0625,
        "oneBitFractionHighValue": 0.25,
        "superTCCompression": compression,
        "coarseTCCompression": compression,
        "superTCCalibration": vfe["calibrationCfg_ee"],
        "superTCCalibration_ee": vfe["calibrationCfg_ee"],
        "superTCCalibration_hesi": vfe["calibrationCfg_hesi"],
        "superTCCalibration_hesc": vfe["calibrationCfg_hesc"],
        "superTCCalibration_prow": vfe["calibrationCfg_prow"],
    }
    header = (
        "// Default configuration of the concentrator processor \"VexelConcentratorProcessorSelection\":\n"
        "// threshold selection in every section, module sums of the rejected cells, no coarsening.\n"
        "// Include it as \"ProcessorParameters\" and override what differs, for example\n"
        "//   \"ProcessorParameters\": { \"@include\": \"<path to this file>\",\n"
        "//                            \"Method\": [\"superTriggerCellSelect\", \"superTriggerCellSelect\", \"thresholdSelect\"] }\n"
        "// Made by make_concentrator_defaults.py beside it.\n")
    with open(os.path.join(HERE, "VexelConcentratorProcessorSelection.json"), "w") as out:
        out.write(header)
        json.dump(config, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
