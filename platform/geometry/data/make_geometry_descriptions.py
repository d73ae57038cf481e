#!/usr/bin/env python3
"""Writes the description files of the built-in Vexel/Prow detector.

  VexelGeometry.json      the default detector (several million cells)
  VexelGeometryTest.json  a small detector of the same kinds of sections, for tests

Run from this folder: python3 make_geometry_descriptions.py
Lengths in cm. The numbers are this project's own design choices.
"""
import json
import math

WAFER_SIZE = 16.72   # flat-to-flat, cm
WAFER_GAP = 0.08


def r_at_eta(z, eta):
    """Transverse radius at which a line from the origin with pseudorapidity eta meets z."""
    return z / math.sinh(eta)


def rnd(x):
    return round(x, 4)


def default_description():
    sections = []

    ee_layers = []
    for i in range(1, 27):
        z = 322.0 + (i - 1) * 1.55
        ee_layers.append({"layer": i, "z": rnd(z), "rMin": rnd(r_at_eta(z, 3.0)), "rMax": rnd(r_at_eta(z, 1.48))})
    sections.append({"name": "VexelEESensitive", "detector": 8, "waferSize": WAFER_SIZE, "waferGap": WAFER_GAP,
                     "thicknessRadii": [70.0, 120.0], "thickness": [120, 200, 300], "layers": ee_layers})

    hsi_layers, si_rmax = [], {}
    for i in range(1, 22):
        z = 367.0 + (i - 1) * 5.0 if i <= 8 else 410.0 + (i - 9) * 8.2
        r_max = r_at_eta(z, 1.48) if i <= 8 else 150.0 - (i - 9) * 45.0 / 12
        si_rmax[i] = (z, r_max)
        hsi_layers.append({"layer": i, "z": rnd(z), "rMin": rnd(r_at_eta(z, 3.0)), "rMax": rnd(r_max)})
    sections.append({"name": "VexelHESiliconSensitive", "detector": 9, "waferSize": WAFER_SIZE,
                     "waferGap": WAFER_GAP, "thicknessRadii": [60.0, 110.0], "thickness": [120, 200, 300],
                     "layers": hsi_layers})

    # Tile rings grow with the radius so that tiles stay about as long as they are wide.
    n_phi = 288
    radii = [95.0]
    while radii[-1] < 300.0:
        radii.append(radii[-1] * (1 + 2 * math.pi / n_phi))
    radii = [rnd(r) for r in radii]
    hsc_layers = []
    for i in range(9, 22):
        z, r_si = si_rmax[i]
        r_out = min(0.53 * z, 290.0)
        first = next(k for k in range(1, len(radii)) if radii[k - 1] >= r_si - 1e-9)
        last = max(k for k in range(1, len(radii)) if radii[k] <= r_out + 1e-9)
        hsc_layers.append({"layer": i, "z": rnd(z), "firstRing": first, "lastRing": last, "nPhi": n_phi,
                           "type": 0 if i < 15 else 1, "sipmRadius": 190.0})
    sections.append({"name": "VexelHEScintillatorSensitive", "detector": 10, "ringRadii": radii,
                     "layers": hsc_layers})

    prow_layers = []
    for i in range(1, 9):
        z = 1050.0 + (i - 1) * 1.6 if i <= 6 else 1062.0 + (i - 7) * 5.0
        prow_layers.append({"layer": i, "z": rnd(z), "rMin": rnd(r_at_eta(z, 4.0)), "rMax": rnd(r_at_eta(z, 3.0))})
    sections.append({"name": "VexelProwSensitive", "detector": 6, "waferSize": WAFER_SIZE, "waferGap": WAFER_GAP,
                     "thicknessRadii": [70.0], "thickness": [120, 200], "layers": prow_layers})
    return {"description": "Vexel calorimeter and Prow detector, default", "sections": sections}


def test_description():
    ee = [{"layer": i, "z": 320.0 + 1.5 * (i - 1), "rMin": 20.0, "rMax": 50.0} for i in range(1, 5)]
    hsi = [{"layer": i, "z": 360.0 + 5.0 * (i - 1), "rMin": 22.0, "rMax": 55.0 if i <= 2 else 40.0}
           for i in range(1, 5)]
    hsc = [{"layer": 3, "z": 370.0, "firstRing": 1, "lastRing": 6, "nPhi": 36, "type": 0, "sipmRadius": 50.0},
           {"layer": 4, "z": 375.0, "firstRing": 2, "lastRing": 6, "nPhi": 36, "type": 1, "sipmRadius": 50.0}]
    prow = [{"layer": i, "z": 1000.0 + 2.0 * (i - 1), "rMin": 10.0, "rMax": 45.0} for i in range(1, 9)]
    return {"description": "Vexel calorimeter and Prow detector, small test variant",
            "sections": [
                {"name": "VexelEESensitive", "detector": 8, "waferSize": WAFER_SIZE, "waferGap": WAFER_GAP,
                 "thicknessRadii": [30.0, 40.0], "layers": ee},
                {"name": "VexelHESiliconSensitive", "detector": 9, "waferSize": WAFER_SIZE, "waferGap": WAFER_GAP,
                 "thicknessRadii": [30.0, 45.0], "layers": hsi},
                {"name": "VexelHEScintillatorSensitive", "detector": 10,
                 "ringRadii": [40.0, 44.0, 48.0, 52.0, 56.0, 60.0, 64.0], "layers": hsc},
                {"name": "VexelProwSensitive", "detector": 6, "waferSize": WAFER_SIZE, "waferGap": WAFER_GAP,
                 "thicknessRadii": [20.0], "layers": prow}]}


def write(name, d):
    with open(name, "w") as f:
        json.dump(d, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("VexelGeometry.json", default_description())
    write("VexelGeometryTest.json", test_description())
