#!/usr/bin/env python3
"""Writes VexelLayerClusterProducer.json, the layer-cluster producer block with the imaging
algorithm, from the calibrated-hit defaults (../../data/VexelRecHitProducer.json): dE/dx weights per
layer from "layerWeights", the MIP charges of the three silicon thicknesses, their noise in
electrons (the fC noise over 1.602e-4 fC per electron) and the scintillator noise in MIPs.

  make_layer_cluster_defaults.py          rewrite the block
  make_layer_cluster_defaults.py --check  fail when the committed block is not what would be written
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "data", "VexelRecHitProducer.json")
TARGET = os.path.join(HERE, "VexelLayerClusterProducer.json")
FC_PER_ELECTRON = 1.602e-4


def load(path):
    with open(path) as f:
        return json.loads("\n".join(l for l in f if not l.strip().startswith("//")))


def block():
    r = load(SOURCE)
    plugin = {
        "type": "Imaging",
        "dEdXweights": r["layerWeights"],
        "thicknessCorrection": r["thicknessCorrection"],
        "fcPerMip": r["VexEE_fCPerMIP"],
        "fcPerEle": FC_PER_ELECTRON,
        "noises": {"values": [round(v / FC_PER_ELECTRON, 3) for v in r["VexEE_noise_fC"]["values"]]},
        "noiseMip": {"noise_MIP": r["VexHEB_noise_MIP"]["noise_MIP"]},
    }
    out = {
        "@type": "VexelLayerClusterProducer",
        "recHits": ["VexelRecHit:VexEERecHits", "VexelRecHit:VexHEFRecHits", "VexelRecHit:VexHEBRecHits"],
        "plugin": plugin,
    }
    return ("// Written by make_layer_cluster_defaults.py from ../../data/VexelRecHitProducer.json; do not edit.\n"
            + json.dumps(out, indent=2) + "\n")


def main():
    text = block()
    if "--check" in sys.argv:
        with open(TARGET) as f:
            if f.read() != text:
                print(f"{TARGET} is stale: run {os.path.basename(__file__)}", file=sys.stderr)
                return 1
        return 0
    with open(TARGET, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
