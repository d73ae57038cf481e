#!/usr/bin/env python3
"""Writes the default configuration blocks of the local reconstruction:

  VexelUncalibRecHitProducer.json  digis -> uncalibrated hits (amplitudes in MIPs)
  VexelRecHitProducer.json         uncalibrated -> calibrated hits (GeV)

The constants invert what simulation and digitization do, so that a MIP reads 1 MIP and the summed
calibrated energy of a shower is the energy the fast simulation absorbed:

  - ADC, TDC and time-of-arrival steps: the front-end blocks of digitization/fe/data.
  - MIP charges (fC per MIP, by thickness type): the energy a MIP leaves in the sensor (the fast
    simulation's "sensitiveMipEnergy") times the digitizer's keV-to-fC factor ("keV2fC" of the
    blocks in digitization/digiproducer/data). The back section digitizes in MIP units ("keV2MIP"),
    so its MIP charge is about 1.
  - Layer weights (MeV per MIP): the energy a MIP loses in the absorber slab in front of the layer,
    at normal incidence, as the fast simulation computes it (slab depth = distance to the previous
    sensor plane, the first plane taking the next pitch; loss per cm of the section's material).
    Since the MIP charges already depend on the thickness, the thickness corrections are 1.
  - Charge-collection efficiencies and noise: the start-of-life values of the digitizers' noise
    blocks (digitization/noisemaps/data). With dose scaling the digitizer picks a gain (and so an
    ADC step) and an efficiency per cell, which these per-section constants cannot follow.

Run from anywhere:  python3 make_local_reco_defaults.py [--check]
With --check nothing is written; the exit code is 1 when a committed file differs from what this
script would write (the test "local-reco-defaults-current" runs it so).
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


def read_json(path):
    """Reads a job-style JSON file: '//' comments allowed, '@include' (relative to the including
    file) merged first, in any object."""
    with open(path) as f:
        text = f.read()
    text = re.sub(r'("(?:[^"\\]|\\.)*")|//[^\n]*', lambda m: m.group(1) or "", text)
    return resolve(json.loads(text), os.path.dirname(path))


def resolve(value, folder):
    if isinstance(value, list):
        return [resolve(v, folder) for v in value]
    if not isinstance(value, dict):
        return value
    out = {}
    if "@include" in value:
        out = read_json(os.path.join(folder, value["@include"]))
    for key, v in value.items():
        if key != "@include":
            out[key] = resolve(v, folder)
    return out


# The fast simulation's default section materials (platform/fastsim): loss of a MIP per cm of
# absorber (GeV/cm) and energy a MIP leaves in the sensor by thickness type (GeV).
FASTSIM = {
    "EE": {"mipLossPerCm": 0.00555, "sensitiveMipEnergy": [28.2e-6, 58.1e-6, 87.7e-6]},
    "HEfront": {"mipLossPerCm": 0.0084, "sensitiveMipEnergy": [28.2e-6, 58.1e-6, 87.7e-6]},
    "HEback": {"mipLossPerCm": 0.0084, "sensitiveMipEnergy": [0.6e-3]},
    "Prow": {"mipLossPerCm": 0.00625, "sensitiveMipEnergy": [28.2e-6, 58.1e-6]},
}

DIGITIZER_BLOCKS = {"EE": "VexEE_digitizer.json", "HEfront": "VexHEF_digitizer.json",
                    "HEback": "VexHEB_digitizer.json", "Prow": "VexProw_digitizer.json"}


def kev_to_charge(section):
    """The digitizer's keV-to-fC factor ("keV2fC"; "keV2MIP" for the back section, which digitizes
    in MIP units), from its default block in digitization/digiproducer/data."""
    block = read_json(os.path.join(ROOT, "digitization/digiproducer/data", DIGITIZER_BLOCKS[section]))
    cfg = block["digiCfg"]
    return cfg["keV2MIP"] if section == "HEback" else cfg["keV2fC"]


def digitizer_constants():
    """keV2fC, charge-collection efficiency and noise by thickness of each section at start of life
    (without dose scaling), from the digitizers' noise blocks of digitization/noisemaps/data."""
    noise_dir = os.path.join(ROOT, "digitization/noisemaps/data")
    si = read_json(os.path.join(noise_dir, "VexSilicon_noise.json"))
    heb = read_json(os.path.join(noise_dir, "VexHEB_noise.json"))
    si_noise = si["noise_fC"]["values"]
    si_cce = si["chargeCollectionEfficiencies"]["values"]
    out = {}
    for section in ("EE", "HEfront", "Prow"):
        n = len(FASTSIM[section]["sensitiveMipEnergy"])
        out[section] = {"keV2fC": kev_to_charge(section), "cce": si_cce[:n], "noise": si_noise[:n]}
    out["HEback"] = {"keV2fC": kev_to_charge("HEback"), "cce": [1.0], "noise": [heb["noise"]["noise_MIP"]]}
    return out


SECTION_OF_LABEL = {"VexelEESensitive": "EE", "VexelHESiliconSensitive": "HEfront",
                    "VexelHEScintillatorSensitive": "HEback", "VexelProwSensitive": "Prow"}


def planes(geometry, sections):
    """Sensor planes of the given sections in z order: (z, depth of the slab in front, material)."""
    found = []
    for name in sections:
        for layer in geometry[name]["layers"]:
            z = layer["z"]
            if not any(abs(p[0] - z) < 1e-3 for p in found):
                found.append([z, 0.0, name])
    found.sort(key=lambda p: p[0])
    for i, p in enumerate(found):
        if len(found) == 1:
            p[1] = 1.0
        elif i == 0:
            p[1] = found[1][0] - found[0][0]
        else:
            p[1] = p[0] - found[i - 1][0]
    return found


def slab_loss_mev(geometry, sections, section, z):
    """MIP energy (MeV) of the absorber slab in front of the plane at z, at normal incidence."""
    for pz, dz, material in planes(geometry, sections):
        if abs(pz - z) < 1e-3:
            return round(1000.0 * dz * FASTSIM[material]["mipLossPerCm"], 6)
    raise SystemExit("no plane at z = %g for %s" % (z, section))


def layer_weights(geometry):
    vexel = ["EE", "HEfront", "HEback"]
    ee_layers = len(geometry["EE"]["layers"])
    weights = [0.0] * (1 + ee_layers + max(l["layer"] for s in ("HEfront", "HEback") for l in geometry[s]["layers"]))
    for section in vexel:
        offset = 0 if section == "EE" else ee_layers
        for layer in geometry[section]["layers"]:
            w = slab_loss_mev(geometry, vexel, section, layer["z"])
            index = offset + layer["layer"]
            if weights[index] and abs(weights[index] - w) > 1e-9:
                raise SystemExit("layer %d: sections at different z share one weight" % index)
            weights[index] = w
    prow = [0.0] * (1 + max(l["layer"] for l in geometry["Prow"]["layers"]))
    for layer in geometry["Prow"]["layers"]:
        prow[layer["layer"]] = slab_loss_mev(geometry, ["Prow"], "Prow", layer["z"])
    return weights, prow


def mip_charges(section):
    """fC (MIP units for the back section) per MIP, by thickness type."""
    keV2fC = kev_to_charge(section)
    return [round(e * 1e6 * keV2fC, 6) for e in FASTSIM[section]["sensitiveMipEnergy"]]


def uncalib_block(fe_si, fe_heb):
    def section(fe, charges, si):
        return {"isSiFE": si, "adcNbits": fe["adcNbits"], "adcSaturation": fe["adcSaturation_fC"],
                "tdcNbits": fe["tdcNbits"], "tdcSaturation": fe["tdcSaturation_fC"], "tdcOnset": fe["tdcOnset_fC"],
                "toaLSB_ns": fe["toaLSB_ns"], "fCPerMIP": charges}
    return {
        "@type": "VexelUncalibRecHitProducer",
        "VexEEdigiCollection": "digis:EE", "VexHEFdigiCollection": "digis:HEfront",
        "VexHEBdigiCollection": "digis:HEback", "VexProwdigiCollection": "digis:Prow",
        "VexEEhitCollection": "VexEEUncalibRecHits", "VexHEFhitCollection": "VexHEFUncalibRecHits",
        "VexHEBhitCollection": "VexHEBUncalibRecHits", "VexProwhitCollection": "VexProwUncalibRecHits",
        "algo": "VexelUncalibRecHitWorkerWeights",
        "VexEEConfig": section(fe_si, mip_charges("EE"), True),
        "VexHEFConfig": section(fe_si, mip_charges("HEfront"), True),
        "VexHEBConfig": section(fe_heb, mip_charges("HEback"), False),
        "VexProwConfig": section(fe_si, mip_charges("Prow"), True),
    }


def rechit_block(geometry):
    weights, prow = layer_weights(geometry)
    d = digitizer_constants()
    return {
        "@type": "VexelRecHitProducer",
        "VexEEuncalibRecHitCollection": "VexelUncalibRecHit:VexEEUncalibRecHits",
        "VexHEFuncalibRecHitCollection": "VexelUncalibRecHit:VexHEFUncalibRecHits",
        "VexHEBuncalibRecHitCollection": "VexelUncalibRecHit:VexHEBUncalibRecHits",
        "VexProwuncalibRecHitCollection": "VexelUncalibRecHit:VexProwUncalibRecHits",
        "VexEErechitCollection": "VexEERecHits", "VexHEFrechitCollection": "VexHEFRecHits",
        "VexHEBrechitCollection": "VexHEBRecHits", "VexProwrechitCollection": "VexProwRecHits",
        "algo": "VexelRecHitWorkerSimple",
        "VexEE_keV2DIGI": d["EE"]["keV2fC"], "VexEE_fCPerMIP": mip_charges("EE"), "VexEE_isSiFE": True,
        "VexHEF_keV2DIGI": d["HEfront"]["keV2fC"], "VexHEF_fCPerMIP": mip_charges("HEfront"), "VexHEF_isSiFE": True,
        "VexHEB_keV2DIGI": d["HEback"]["keV2fC"], "VexHEB_isSiFE": False,
        "VexProw_keV2DIGI": d["Prow"]["keV2fC"], "VexProw_fCPerMIP": mip_charges("Prow"), "VexProw_isSiFE": True,
        "layerWeights": weights, "layerProwWeights": prow,
        "thicknessCorrection": [1.0, 1.0, 1.0], "sciThicknessCorrection": 1.0, "deltasi_index_regemfac": 0,
        "thicknessProwCorrection": [1.0, 1.0],
        "VexEE_noise_fC": {"values": d["EE"]["noise"]}, "VexEE_cce": {"values": d["EE"]["cce"]},
        "VexHEF_noise_fC": {"values": d["HEfront"]["noise"]}, "VexHEF_cce": {"values": d["HEfront"]["cce"]},
        "VexHEB_noise_MIP": {"noise_MIP": d["HEback"]["noise"][0]},
        "VexProw_noise_fC": {"values": d["Prow"]["noise"]}, "VexProw_cce": {"values": d["Prow"]["cce"]},
        # Skips hadron-endcap ids of sub-detector 4 (detector 4), never a Vexel or Prow cell.
        "rangeMatch": 0x48000000, "rangeMask": 0xFE000000,
        # Time resolution of the front end: 2.5 ns at S/N 1 (+) 20 ps, from S/N 10 on.
        "noiseSiPar": 2.5, "constSiPar": 0.02, "maxValSiPar": 10000.0, "minValSiPar": 10.0,
    }


def gpu_weights(geometry):
    """The calibrated-hit layer weights in the GPU kernels' indexing: EE layer L at L, hadronic layer
    L at 28 + L, 51 entries; the same values as the CPU list, whose hadronic layers follow the EE."""
    weights, _ = layer_weights(geometry)
    ee_layers = len(geometry["EE"]["layers"])
    out = [0.0] * 51
    for index, w in enumerate(weights):
        gpu = index if index <= ee_layers else index - ee_layers + 28
        if ee_layers > 28 or gpu > 50:
            raise SystemExit("layer index %d does not fit the 51 GPU weights" % gpu)
        out[gpu] = w
    return out


def gpu_blocks(geometry):
    d = digitizer_constants()
    weights = gpu_weights(geometry)
    si_time = {"minValSiPar": 10.0, "maxValSiPar": 10000.0, "noiseSiPar": 2.5, "constSiPar": 0.02}

    def silicon(module, prefix, section, tag):
        block = {"@type": module, prefix + "UncalibRecHitsTok": tag, prefix + "_keV2DIGI": d[section]["keV2fC"]}
        block.update(si_time)
        block.update({prefix + "_fCPerMIP": mip_charges(section), prefix + "_cce": {"values": d[section]["cce"]},
                      prefix + "_noise_fC": {"values": d[section]["noise"]}, "rcorr": [1.0, 1.0, 1.0],
                      "weights": weights})
        return block

    return {
        "EERecHitGPU.json": silicon("EERecHitGPU", "VexEE", "EE", "VexelUncalibRecHit:VexEEUncalibRecHits"),
        "HEFRecHitGPU.json": silicon("HEFRecHitGPU", "VexHEF", "HEfront", "VexelUncalibRecHit:VexHEFUncalibRecHits"),
        "HEBRecHitGPU.json": {"@type": "HEBRecHitGPU", "VexHEBUncalibRecHitsTok": "VexelUncalibRecHit:VexHEBUncalibRecHits",
                              "VexHEB_keV2DIGI": d["HEback"]["keV2fC"],
                              "VexHEB_noise_MIP": {"noise_MIP": d["HEback"]["noise"][0]}, "weights": weights},
    }


GPU_HEADER = """// %s: the same calibration as VexelRecHitProducer.json on the GPU path, for a job's
// "modules" block: { "@include": "<path to this file>" }. The weights are indexed as the kernels
// read them: EE layer L at L, hadronic layer L at 28 + L.
// Written by make_local_reco_defaults.py (see there where each value comes from); do not edit.
"""

HEADERS = {
    "VexelUncalibRecHitProducer.json": """// Uncalibrated hits of the four sections, for a job's "modules" block:
//   "VexelUncalibRecHit": { "@include": "<path to this file>", "VexEEdigiCollection": "...", ... }
// Amplitudes in MIPs: the in-time sample's charge over the MIP charge of the cell's thickness.
// Written by make_local_reco_defaults.py (see there where each value comes from); do not edit.
""",
    "VexelRecHitProducer.json": """// Calibrated hits of the four sections, for a job's "modules" block:
//   "VexelRecHit": { "@include": "<path to this file>" }
// Energies in GeV: MIPs x layer weight (MeV per MIP of the absorber in front of the layer).
// Written by make_local_reco_defaults.py (see there where each value comes from); do not edit.
""",
}


def render(name, block):
    header = HEADERS.get(name) or GPU_HEADER % name[:-5]
    lines = [header.rstrip("\n"), "{"]
    items = list(block.items())
    for i, (key, value) in enumerate(items):
        lines.append("  %s: %s%s" % (json.dumps(key), json.dumps(value), "," if i + 1 < len(items) else ""))
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    check = "--check" in sys.argv[1:]
    desc = read_json(os.path.join(ROOT, "platform/geometry/data/VexelGeometry.json"))
    geometry = {SECTION_OF_LABEL[s["name"]]: s for s in desc["sections"]}
    fe_dir = os.path.join(ROOT, "digitization/fe/data")
    fe_si = read_json(os.path.join(fe_dir, "VexSilicon_feCfg.json"))
    fe_heb = read_json(os.path.join(fe_dir, "VexHEB_feCfg.json"))
    blocks = {"VexelUncalibRecHitProducer.json": uncalib_block(fe_si, fe_heb),
              "VexelRecHitProducer.json": rechit_block(geometry)}
    blocks.update(gpu_blocks(geometry))
    outputs = {name: render(name, block) for name, block in blocks.items()}
    stale = []
    for name, text in outputs.items():
        path = os.path.join(HERE, name)
        current = open(path).read() if os.path.exists(path) else None
        if current != text:
            stale.append(name)
            if not check:
                with open(path, "w") as f:
                    f.write(text)
    if check and stale:
        print("stale (run make_local_reco_defaults.py): " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
