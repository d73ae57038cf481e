#ifndef PLATFORM_PARTICLEFLOW_PFGRIDCALORIMETER_H
#define PLATFORM_PARTICLEFLOW_PFGRIDCALORIMETER_H

// A small calorimeter of η–φ cells for the particle-flow chain: electromagnetic barrel and
// endcap, two preshower planes, hadronic barrel (two depths) and outer barrel, hadronic endcap
// (two depths) and the forward calorimeter's electromagnetic and hadronic fibres. Each layer is
// a grid of rings of equal η width and sectors of equal φ width, on a cylinder (barrel: both
// sides of η = 0 form one grid) or on two planes at ±z (endcaps, one grid per side).
//
// Everything is computed from the layer table: the cell of an id, its position (centre of the
// front face), its 4- and 8-neighbours (φ wraps around; barrel rings cross η = 0; endcap rings
// stop at the grid's edges) and the cell at a given (η, φ). Ids are those of the detectors:
// EBDetId and EEDetId crystals, preshower strips (detector 3, sub-detector 3), HcalDetId towers.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry/CaloCellGeometry.h"
#include "platform/particleflow/PFLayer.h"

struct PFGridLayer {
  std::string name;       // "EB", "EE", "PS1", ...
  PFLayer::Layer layer;   // particle-flow layer code
  int depth;              // depth of the layer's cells (1 for single-depth layers)
  bool barrel;            // cylinder (true) or two planes at ±z
  double surface;         // radius of the cylinder or |z| of the planes, cm
  double etaMin, etaMax;  // |η| range (barrel: etaMin = 0)
  int nEta, nPhi;         // rings per side, sectors
  int firstRing;          // |ieta| of the innermost ring in the id
};

class PFGridCalorimeter {
public:
  struct Cell {
    int layer = -1;  // index into layers()
    int side = 1;    // +1 / -1
    int ring = 0;    // 0 .. nEta - 1, from the inner |η| edge outward
    int sector = 0;  // 0 .. nPhi - 1, φ from −π upward
  };

  // The built-in layer table.
  PFGridCalorimeter();
  explicit PFGridCalorimeter(std::vector<PFGridLayer> layers);
  static std::vector<PFGridLayer> defaultLayers();

  const std::vector<PFGridLayer>& layers() const { return layers_; }
  // Index of the layer with this code and depth, or -1.
  int findLayer(PFLayer::Layer layer, int depth) const;

  // False for an id that is no cell of the grid.
  bool decode(uint32_t id, Cell& cell) const;
  uint32_t encode(const Cell& cell) const;
  CaloCellGeometry cellGeometry(const Cell& cell) const;
  GlobalPoint cellPosition(const Cell& cell) const;
  double ringEta(const Cell& cell) const;  // signed η of the ring centre
  double sectorPhi(int layer, int sector) const;
  double ringWidth(int layer) const;
  double sectorWidth(int layer) const;

  // The cell holding direction (η, φ) in a layer; false outside its η range.
  bool findCell(int layer, double eta, double phi, Cell& cell) const;

  // The cell's neighbours that exist: the 4-neighbours first (count returned in n4), then the
  // corner cells. Returns the total (at most 8).
  unsigned neighbours(const Cell& cell, std::array<Cell, 8>& out, unsigned& n4) const;

private:
  bool step(const Cell& from, int dRing, int dSector, Cell& to) const;
  void check() const;
  std::vector<PFGridLayer> layers_;
};

#endif
