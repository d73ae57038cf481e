#ifndef DIGITIZATION_NOISEMAPS_VEXELRADIATIONMAP_H
#define DIGITIZATION_NOISEMAPS_VEXELRADIATIONMAP_H

// Accumulated radiation dose and particle fluence of the Vexel calorimeter and the Prow detector,
// per (sub-detector code, layer), as functions of the transverse radius, read from a dose-map file:
// one record per line, "subdet layer d0 .. d11". The base-10 logarithm of the dose is the polynomial
// d0 + d1 x + .. + d4 x^4 in x = r - d5, that of the fluence d6 + d7 x + .. + d10 x^4 in x = r - d11
// (radii in cm). Missing coefficients at the end of a line are 0, extra fields are ignored, a later
// line for the same key replaces an earlier one; lines that do not start with two integers
// (comments, headers, blank lines) are skipped.
//
// The base of the silicon and scintillator noise maps, which also use the section geometry kept here.
// Queries only read, so a loaded map may be queried from several threads.

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataformats/VexScintillatorDetId.h"

class CaloSubdetectorGeometry;
class VexelGeometry;
class VexelTopology;
class VexelBlueprintConstants;

class VexelRadiationMap {
public:
  struct DoseParameters {
    std::array<double, 12> d{};  // d0..d4 dose polynomial, d5 its reference radius; d6..d10, d11 fluence
  };
  using DoseParametersMap = std::map<std::pair<int, int>, DoseParameters>;

  static constexpr double kLn10 = 2.302585092994046;

  VexelRadiationMap();
  virtual ~VexelRadiationMap() = default;

  // Keeps the section geometry (borrowed) with its topology and constants; null clears them.
  // Throws "LogicError" for a geometry that is not a Vexel section.
  void setGeometry(const CaloSubdetectorGeometry* geom);
  // Replaces the table by the file's records; an empty name means no map.
  void setDoseMap(const std::string& fullpath, const unsigned int algo);
  // The records of a dose-map file; "FileNotFound" when it cannot be opened.
  DoseParametersMap readDosePars(const std::string& fullpath) const;

  // Dose (the file's unit times doseScale) and fluence at a radius, or their natural logarithms.
  // A key without a record gives dose 0 (logarithm -10) and the fluence of zero coefficients.
  double getDoseValue(int subdet, int layer, double radius, bool logVal = false) const;
  double getFluenceValue(int subdet, int layer, double radius, bool logVal = false) const;
  // Opens a map file already resolved to fullPath; "FileNotFound" naming the file as given when
  // it cannot be opened. Shared by the dose and the SiPM map readers.
  static std::ifstream openMapFile(const std::string& fullPath, const std::string& name);
  // Reads a map record: nInts integers, then up to nReals reals. False for a line that does not
  // start with the integers (comment, header, blank line). Reals missing at the end stay as they
  // were and extra fields are ignored; a real field that is not a number throws "BadConfiguration"
  // naming the file and the line.
  static bool readRecord(const std::string& line, int nInts, int* ints, int nReals, double* reals,
                         const std::string& file, int lineNumber);

  // Transverse radius (cm) of a tile centre in the stored geometry.
  double computeRadius(const VexScintillatorDetId& cellId) const;

  const DoseParametersMap& getDoseMap() const { return doseMap_; }
  unsigned int algoBits() const { return algo_; }
  double doseScale() const { return doseScale_; }
  double fluenceLog10Offset() const { return fluenceSFlog10_; }
  void setFluenceLog10Offset(double offset) { fluenceSFlog10_ = offset; }

  const VexelGeometry* geom() const { return geom_; }
  const VexelTopology* topo() const { return topology_; }
  const VexelBlueprintConstants* ddd() const { return ddd_; }

protected:
  const DoseParameters* find(int subdet, int layer) const;

  unsigned int algo_;
  const VexelGeometry* geom_;
  const VexelTopology* topology_;
  const VexelBlueprintConstants* ddd_;
  DoseParametersMap doseMap_;
  // The records again, indexed by (sub-detector code, layer) for O(1) queries: position in
  // records_, -1 where the table has none. Copies of the map stay valid (no pointers).
  static constexpr int kIndexedSubdets = 16, kIndexedLayers = 64;
  std::vector<DoseParameters> records_;
  std::vector<int> index_;
  double doseScale_;
  double fluenceSFlog10_;
};

#endif
