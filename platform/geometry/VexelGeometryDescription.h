#ifndef PLATFORM_GEOMETRY_VEXELGEOMETRYDESCRIPTION_H
#define PLATFORM_GEOMETRY_VEXELGEOMETRYDESCRIPTION_H

// The numbers of the built-in detector, as read from a description file (JSON):
//
//   { "sections": [
//       { "name": "VexelEESensitive", "detector": 8, "waferSize": 16.72, "waferGap": 0.08,
//         "thicknessRadii": [70.0, 120.0], "thickness": [120, 200, 300],
//         "layers": [ { "layer": 1, "z": 322.1, "rMin": 32.1, "rMax": 160.0 }, ... ] },
//       { "name": "VexelHEScintillatorSensitive", "detector": 10, "ringRadii": [r0, r1, ...],
//         "layers": [ { "layer": 9, "z": 425.0, "firstRing": 12, "lastRing": 50, "nPhi": 288,
//                       "type": 0, "sipmRadius": 200.0 }, ... ] },
//       ... ] }
//
// Silicon sections (detector 8 EE, 9 hadronic silicon, 6 Prow): wafers of flat-to-flat size
// "waferSize" (cm) on a hexagonal lattice of pitch waferSize + waferGap; a wafer's thickness type
// is the number of "thicknessRadii" (ascending, cm) not above the radius of its centre; each layer
// is an annulus [rMin, rMax] at z. Scintillator section (detector 10): ring i runs from
// ringRadii[i-1] to ringRadii[i]; each layer holds rings firstRing..lastRing in nPhi phi bins.
// Lengths in cm. Every error names the file and the entry.

#include <memory>
#include <string>
#include <vector>

struct VexelLayerDescription {
  int layer = 0;
  double z = 0;
  // silicon
  double rMin = 0, rMax = 0;
  // scintillator
  int firstRing = 0, lastRing = 0, nPhi = 0, type = 0;
  double sipmRadius = 0;
};

struct VexelSectionDescription {
  std::string name;
  int detector = 0;
  // silicon
  double waferSize = 0, waferGap = 0;
  std::vector<double> thicknessRadii;
  std::vector<double> thickness;  // sensor thickness per type, micrometres
  // scintillator
  std::vector<double> ringRadii;
  std::vector<VexelLayerDescription> layers;

  bool isScintillator() const { return detector == 10; }
};

struct VexelGeometryDescription {
  std::string file;
  std::vector<VexelSectionDescription> sections;

  // Null when there is no section of that name.
  const VexelSectionDescription* section(const std::string& name) const;

  // Reads and checks a description file; throws vyr::Exception "BadGeometryFile" (or
  // "FileNotFound") naming the file and the entry at fault.
  static VexelGeometryDescription read(const std::string& path);
  // Parses text as if read from `file` (for messages).
  static VexelGeometryDescription parse(const std::string& text, const std::string& file);
  // One shared, parsed copy per path for the whole job.
  static std::shared_ptr<const VexelGeometryDescription> cached(const std::string& path);
};

#endif
