#ifndef PLATFORM_GEOMETRY_VEXELBLUEPRINTCONSTANTS_H
#define PLATFORM_GEOMETRY_VEXELBLUEPRINTCONSTANTS_H

// The constants of one detector section: its layers (z, radial extent), and either its silicon
// wafers (hexagons indexed (u, v), cells (u, v) inside each wafer) or its scintillator tiles
// (rings and phi bins). Every lookup is arithmetic or a table index; nothing scans.
//
// Silicon layout. Wafers are hexagons of flat-to-flat size W with two flat sides parallel to y,
// on a lattice of pitch P = W + gap: wafer (u, v) is centred at (P (u - v/2), P (sqrt(3)/2) v).
// A wafer of N cells a side (N = 12 for thickness type 0, 8 otherwise) holds the 3 N^2 cells
// 0 <= u, v < 2N, v - u < N, u - v <= N, on a hexagonal lattice of pitch a = W / (sqrt(3) N)
// turned by 30 degrees against the wafer: cell (u, v) sits at a ((u - v') sqrt(3)/2, (u + v')/2)
// with u' = u - (N - 1/3), v' = v - (N - 2/3) from the wafer centre. Cells cut by the wafer
// edge are the partial ("half") cells. A wafer's thickness type follows the radius of its centre.
// A cell is in a layer when its centre lies in the layer's annulus [rMin, rMax].
//
// Scintillator layout. Ring i spans the radii [R(i-1), R(i)] of the section's ring list; a layer
// holds rings firstRing..lastRing, each cut into nPhi equal phi bins numbered from 1 at phi = 0.
//
// Negative-side cells mirror the positive ones in z only. Lengths in cm when `reco` is true,
// else in mm.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/geometry/VexelGeometryDescription.h"
#include "platform/geometry/VexelGeometryMode.h"

class VexelBlueprintConstants {
public:
  static constexpr int kMaxWafer = 15;                   // wafer coordinates -15..15
  static constexpr int kWaferSlots = 2 * kMaxWafer + 1;  // per coordinate
  static constexpr int kMaxLayer = 31;

  struct Wafer {
    int u, v, type;
    double x, y;      // centre, cm
    bool full;        // every cell of the wafer lies in the layer
    uint32_t nCells;  // cells that lie in the layer
  };

  // Builds the constants of one section; `file` names the description in error messages.
  VexelBlueprintConstants(const VexelSectionDescription& section, const std::string& file);

  const std::string& name() const { return name_; }
  DetId::Detector detector() const { return detector_; }
  bool isProw() const { return detector_ == DetId::Forward; }
  bool isScintillator() const { return detector_ == DetId::VexelHSc; }
  bool isSilicon() const { return !isScintillator(); }
  VexelGeometryMode::GeometryMode geomMode() const { return mode_; }

  // Layers. layers(true) is the number of layers of the section.
  unsigned int layers(bool reco) const;
  int firstLayer() const { return layers_.front().layer; }
  int lastLayer(bool reco) const;
  bool layerExists(int layer) const { return layerIndex(layer) >= 0; }
  // The layer numbers in ascending order.
  std::vector<int> layerNumbers() const;
  // z of a layer (positive side); 0 for a layer the section does not have.
  double waferZ(int layer, bool reco) const;
  // Radial extent of a layer: the annulus of a silicon layer, the ring span of a scintillator layer.
  std::pair<double, double> rangeRLayer(int layer, bool reco) const;

  // Silicon.
  int getUVMax(int type) const { return type == 0 ? 12 : 8; }
  double waferSize(bool reco) const { return reco ? waferSize_ : 10 * waferSize_; }
  double waferPitch(bool reco) const { return reco ? pitch_ : 10 * pitch_; }
  double cellSize(int type, bool reco) const;  // flat-to-flat size of a cell
  double sensorThickness(int type) const;      // micrometres
  int numberOfTypes() const { return int(thicknessRadii_.size()) + 1; }
  // Thickness type of a wafer: -1 when the layer has no such wafer.
  int getTypeHex(int layer, int waferU, int waferV) const;
  // Thickness type the radius of a wafer's centre gives, whether or not the wafer is in a layer.
  int waferTypeByPosition(int waferU, int waferV) const;
  const Wafer* wafer(int layer, int waferU, int waferV) const;
  const std::vector<Wafer>& wafers(int layer) const;
  bool waferInLayer(int layer, int waferU, int waferV) const { return wafer(layer, waferU, waferV) != nullptr; }
  std::pair<double, double> waferPosition(int waferU, int waferV, bool reco) const;
  // Cell centre: with `all`, in the detector frame (wafer position added), else in the wafer's
  // frame. The layers are not rotated, so `norot` changes nothing.
  std::pair<float, float> locateCell(int layer, int waferU, int waferV, int cellU, int cellV, bool reco, bool all,
                                     bool norot = false) const;
  static bool cellInWafer(int type, int cellU, int cellV);
  // The wafer whose hexagon holds the point (x, y) (cm): the nearest wafer centre.
  std::pair<int, int> waferFromPosition(double x, double y) const;
  // The cell of a wafer of the given type nearest to the point (x, y) in the wafer's frame (cm);
  // (-1, -1) when no cell of the wafer is near.
  std::pair<int, int> cellFromLocalPosition(int type, double x, double y) const;
  bool isValidHex8(int layer, int waferU, int waferV, int cellU, int cellV) const;
  // Whether the wafer edge cuts a cell.
  bool isPartialCell(int type, int cellU, int cellV) const;
  // Older ids (VexelDetId): wafer number = (u + 15) * 31 + (v + 15); cell number = position of
  // the cell in the wafer's cells ordered by u, then v. isHalfCell is false for numbers outside.
  bool isHalfCell(int wafer, int cell) const;
  static int olderWaferNumber(int waferU, int waferV) {
    return (waferU + kMaxWafer) * kWaferSlots + waferV + kMaxWafer;
  }
  static std::pair<int, int> olderWaferUV(int wafer) {
    return {wafer / kWaferSlots - kMaxWafer, wafer % kWaferSlots - kMaxWafer};
  }
  // Wafer-type table of older wafer numbers: thickness type + 1 of each wafer position, 0 where
  // no layer has a wafer.
  const std::vector<int>& waferTypeL() const { return waferTypeL_; }
  int waferTypeL(int wafer) const { return (wafer >= 0 && wafer < int(waferTypeL_.size())) ? waferTypeL_[wafer] : 0; }
  // Thickness type of a cell id of this section (silicon, Prow or older ids), the tile type of a
  // scintillator id; -1 for an id the section cannot place. `fromFile` is accepted for callers
  // that ask for the type as listed in the description: both come from the same table here.
  int waferType(const DetId& id, bool fromFile) const;

  // Scintillator.
  // First and last tile ring of a layer; (0, 0) for a layer the section does not have.
  std::pair<int, int> getREtaRange(int layer) const;
  int getPhiBins(int layer) const;
  int getTypeTrap(int layer) const;
  int numberOfRings() const { return int(ringRadii_.size()) - 1; }
  std::pair<double, double> ringRadii(int ring, bool reco) const;
  std::pair<float, float> locateCellTrap(int layer, int ring, int iphi, bool reco) const;
  bool isValidTrap(int layer, int ring, int iphi) const;
  // Ring holding radius r (cm), 0 outside every ring; phi bin (from 1) of azimuth phi in a layer.
  int ringFromRadius(double r) const;
  int phiBinFromAzimuth(int layer, double phi) const;
  // Whether a tile carries the smaller SiPM: its centre lies at or outside the layer's SiPM radius.
  bool tileSiPMSmall(int layer, int ring) const;

  // Cells (or tiles) of one side: of a layer, and of the whole section.
  uint64_t numberCells(int layer) const;
  uint64_t numberCells() const { return totalCells_; }

  // The layer whose z is nearest to |z| (cm).
  int layerFromZ(double z) const;

  // Whether a point (cm) of a silicon layer may lie in one of its wafers: false only where the
  // wafer lattice point nearest to it is surely none of the layer's wafers (beyond the outermost
  // wafer centre, or inside the innermost one, by more than a wafer pitch), so that a search for
  // the point's cell can stop at once.
  bool mayHoldWafer(int layer, double x, double y) const {
    const int li = layerIndex(layer);
    if (li < 0)
      return false;
    const double r2 = x * x + y * y;
    const Layer& l = layers_[std::size_t(li)];
    return r2 <= l.waferReachMax2 && r2 >= l.waferReachMin2;
  }
  // The radii (cm) between which a point of the layer may lie in one of its cells: wafers (as
  // mayHoldWafer) or tiles (the layer's rings). A point nearer the beam line or farther from it
  // has no closest cell. A layer that does not exist gives an empty range (first > second).
  std::pair<double, double> cellReach(int layer) const;
  // Whether cell (u, v) of a wafer of the layer lies in the layer (isValidHex8 for a wafer in hand).
  bool isValidCellOf(int layer, const Wafer& w, int cellU, int cellV) const;

  // Position of a layer in the section's layer list; -1 when absent.
  int layerIndex(int layer) const { return (layer >= 0 && layer <= kMaxLayer) ? layerIndex_[layer] : -1; }

private:
  struct Layer {
    int layer;
    double z, rMin, rMax;
    // Squared radii between which a point may lie in a wafer (see mayHoldWafer).
    double waferReachMin2, waferReachMax2;
    int firstRing, lastRing, nPhi, type;
    double sipmRadius;
    std::vector<double> cosPhi, sinPhi;  // at the centre of each phi bin (scintillator)
    std::vector<Wafer> wafers;
    std::array<int32_t, kWaferSlots * kWaferSlots> slot;  // index into wafers, -1 when none
    uint64_t cells;
  };
  static int slotOf(int u, int v) { return (u + kMaxWafer) * kWaferSlots + (v + kMaxWafer); }
  void cellLocal(int type, int cellU, int cellV, double& x, double& y) const;
  // The cell lattice of the wafers with N = 12 and N = 8 cells a side (getUVMax): the cell
  // spacing a = waferSize / (sqrt(3) N) and the terms of cellLocal, worked out once with the
  // same operations.
  struct CellLattice {
    double a = 0, aSqrt3 = 0, ax = 0, ay = 0, offsetU = 0, offsetV = 0;
  };
  std::array<CellLattice, 2> cellLattice_{};
  const CellLattice& latticeOf(int type) const { return cellLattice_[type == 0 ? 0 : 1]; }
  bool cellInAnnulus(const Layer& l, const Wafer& w, int cellU, int cellV) const;
  void buildSilicon(const VexelSectionDescription& s, const std::string& file);
  void buildScintillator(const VexelSectionDescription& s);

  std::string name_;
  DetId::Detector detector_;
  VexelGeometryMode::GeometryMode mode_;
  std::vector<Layer> layers_;
  std::vector<double> layerZ_;  // the z of each entry of layers_, for layerFromZ's search
  std::array<int, kMaxLayer + 1> layerIndex_;
  double waferSize_ = 0, pitch_ = 0;
  std::vector<double> thicknessRadii_, thickness_;
  std::vector<double> ringRadii_;
  std::vector<int> waferTypeL_;
  std::array<std::vector<std::pair<int, int>>, 2> olderCells_;  // cells by older number: fine, coarse
  uint64_t totalCells_ = 0;
};

#endif
