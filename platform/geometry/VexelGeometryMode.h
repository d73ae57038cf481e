#ifndef PLATFORM_GEOMETRY_VEXELGEOMETRYMODE_H
#define PLATFORM_GEOMETRY_VEXELGEOMETRYMODE_H

// How a section's cells are laid out. The silicon sections of the built-in detector are
// Hexagon8Full (wafers indexed (u, v), cells (u, v) per wafer); the scintillator section is
// Trapezoid (tiles by ring and phi). Square, Hexagon and HexagonFull are the older layouts of
// VexelDetId (wafer number and cell number).
namespace VexelGeometryMode {
  enum GeometryMode {
    Square = 0,
    Hexagon = 1,
    HexagonFull = 2,
    Hexagon8 = 3,
    Hexagon8Full = 4,
    Hexagon8File = 5,
    Hexagon8Module = 6,
    Trapezoid = 7,
    TrapezoidFile = 8,
    TrapezoidModule = 9
  };
}

#endif
