#!/usr/bin/env python3
"""Writes the box geometries of the test-beam jobs (run from anywhere; the files land beside it).

VexelTBSiliconStack.json: the silicon test-beam stack, 28 layers of a tungsten absorber
(3.5 mm, one radiation length), a copper support (1 mm) and a silicon sensor (0.3 mm, the
sensitive layer; its copy number is the layer number), inside an air box "tb:VexelTBStack".

AHCalTileCalorimeter.json: the scintillator-tile calorimeter prototype, 12 layers of a steel
absorber (17.2 mm) followed by a layer of 10 x 10 polystyrene tiles (30 x 30 x 5 mm); the layer
volume's copy number is the depth and the tile copy numbers follow the prototype's convention
(|col| + 100 |row| + 10000 [col < 0] + 100000 [row < 0]); rows and columns run over -5..-1 and
1..5, so tile (row 1, column 1) has its lower-left corner on the beam axis.

Material values (density g/cm3, radiation and nuclear interaction lengths in mm, mean excitation
energy in eV) are those of the particle data tables for the elements and compounds named.
"""
import json
import os

MATERIALS = {
    "Air": {"density": 0.00120479, "Z": 7.31, "A": 14.65, "radiationLength": 303900.0,
            "interactionLength": 747600.0, "meanExcitation": 85.7},
    "Tungsten": {"density": 19.3, "Z": 74, "A": 183.84, "radiationLength": 3.504,
                 "interactionLength": 99.46, "meanExcitation": 727.0},
    "Copper": {"density": 8.96, "Z": 29, "A": 63.546, "radiationLength": 14.36,
               "interactionLength": 153.2, "meanExcitation": 322.0},
    "Silicon": {"density": 2.329, "Z": 14, "A": 28.0855, "radiationLength": 93.70,
                "interactionLength": 465.2, "meanExcitation": 173.0},
    "Iron": {"density": 7.874, "Z": 26, "A": 55.845, "radiationLength": 17.57,
             "interactionLength": 167.7, "meanExcitation": 286.0},
    "Polystyrene": {"density": 1.032, "Z": 5.61, "A": 10.43, "radiationLength": 425.4,
                    "interactionLength": 770.7, "meanExcitation": 64.7},
}


def silicon_stack():
    layers, w, cu, si, gap = 28, 3.5, 1.0, 0.3, 0.6
    pitch = w + cu + si + gap
    half_z = layers * pitch / 2
    daughters, z = [], -half_z
    for layer in range(1, layers + 1):
        for name, t in (("tb:EEAbsorberW", w), ("tb:EESupportCu", cu), ("tb:EESensorSi", si)):
            daughters.append({"volume": name, "name": name.split(":")[1], "copy": layer,
                              "position": [0, 0, round(z + t / 2, 6)]})
            z += t
        z += gap
    return {
        "world": "World",
        "materials": {k: MATERIALS[k] for k in ("Air", "Tungsten", "Copper", "Silicon")},
        "volumes": [
            {"name": "World", "material": "Air", "halfSize": [500, 500, 1000],
             "daughters": [{"volume": "tb:VexelTBStack", "name": "VexelTBStack", "copy": 1,
                            "position": [0, 0, round(half_z, 6)]}]},
            {"name": "tb:VexelTBStack", "material": "Air", "halfSize": [100, 100, round(half_z, 6)],
             "daughters": daughters},
            {"name": "tb:EEAbsorberW", "material": "Tungsten", "halfSize": [70, 70, w / 2]},
            {"name": "tb:EESupportCu", "material": "Copper", "halfSize": [70, 70, cu / 2]},
            {"name": "tb:EESensorSi", "material": "Silicon", "halfSize": [70, 70, si / 2],
             "sensitive": {"detector": "VexelTB1601SensitiveDetector", "readout": "VexelHitsEE"}},
        ],
    }


def tile_copy(row, col):
    return abs(col) + 100 * abs(row) + (10000 if col < 0 else 0) + (100000 if row < 0 else 0)


def tile_calorimeter():
    layers, fe, sc, tile, n = 12, 17.2, 5.0, 30.0, 5
    pitch = fe + sc + 2.8
    tiles = []
    for row in [r for r in range(-n, n + 1) if r != 0]:
        for col in [c for c in range(-n, n + 1) if c != 0]:
            x = (col - 0.5) * tile if col > 0 else (col + 0.5) * tile
            y = (row - 0.5) * tile if row > 0 else (row + 0.5) * tile
            tiles.append({"volume": "ahcal:AHCalTile", "name": "AHCalTile", "copy": tile_copy(row, col),
                          "position": [x, y, 0]})
    world, z = [], 0.0
    for depth in range(1, layers + 1):
        world.append({"volume": "ahcal:AHCalAbsorberFe", "name": "AHCalAbsorberFe", "copy": depth,
                      "position": [0, 0, round(z + fe / 2, 6)]})
        world.append({"volume": "ahcal:AHCalLayer", "name": "AHCalLayer", "copy": depth,
                      "position": [0, 0, round(z + fe + sc / 2, 6)]})
        z += pitch
    return {
        "world": "World",
        "materials": {k: MATERIALS[k] for k in ("Air", "Iron", "Polystyrene")},
        "volumes": [
            {"name": "World", "material": "Air", "halfSize": [500, 500, 1000], "daughters": world},
            {"name": "ahcal:AHCalAbsorberFe", "material": "Iron", "halfSize": [n * tile, n * tile, fe / 2]},
            {"name": "ahcal:AHCalLayer", "material": "Air", "halfSize": [n * tile, n * tile, sc / 2],
             "daughters": tiles},
            {"name": "ahcal:AHCalTile", "material": "Polystyrene", "halfSize": [tile / 2, tile / 2, sc / 2],
             "sensitive": {"detector": "AHcalSensitiveDetector", "readout": "AHcalHits"}},
        ],
    }


def write(name, geometry, note):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with open(path, "w") as f:
        f.write("// " + note + "\n// Written by make_geometries.py; edit that script, not this file.\n")
        json.dump(geometry, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("VexelTBSiliconStack.json", silicon_stack(), "Silicon test-beam stack: 28 x (W 3.5 mm, Cu 1 mm, Si 0.3 mm).")
    write("AHCalTileCalorimeter.json", tile_calorimeter(),
          "Tile calorimeter prototype: 12 x (Fe 17.2 mm, 10 x 10 tiles of 30 x 30 x 5 mm polystyrene).")
