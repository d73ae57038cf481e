// Writes the dose map and the SiPM map of a detector description:
//
//   vexel-dose-map-maker DESCRIPTION.json DOSEMAP.txt SIPMMAP.txt          write both files
//   vexel-dose-map-maker --check DESCRIPTION.json DOSEMAP.txt SIPMMAP.txt  compare, exit 1 on a difference
//
// Dose map: one record per layer of every section, "subdet layer d0 .. d11" (sub-detector codes 8 EE,
// 9 silicon hadronic, 10 scintillator, 6 Prow). The profile is the end-of-life exposure of the
// endcaps, 3000 fb^-1, expressed as base-10 logarithms that are quadratic in the radius r (cm) about
// a reference radius R0:
//   log10 fluence (1 MeV neutron equivalent / cm^2) = F(u) - 0.018 (r - R0) + 2.5e-5 (r - R0)^2
//   log10 dose (Gy)                                = D(u) - 0.022 (r - R0) + 4.0e-5 (r - R0)^2
// u is the layer's depth, 0 at the first EE layer and 1 at the last silicon hadronic layer (the
// scintillator layers share the depth of the silicon layer at their z). Both fall steeply with the
// radius (the flux comes from the interaction point and from showers along the beam) and flatten
// outwards; both rise towards the back, where the hadron showers' neutron albedo builds up:
//   Vexel sections: R0 = 30 cm, F(u) = 15.4 + 0.6 u (2.5e15 to 1e16 at R0), D(u) = 5.0 + 0.3 u
//                   (100 to 200 kGy at R0);
//   Prow:           R0 = 40 cm, u over its own layers, F(u) = 15.8 + 0.3 u, D(u) = 5.3 + 0.2 u.
// Neither logarithm turns upwards within 250 cm of R0. The dose map's consumers scale the dose by
// 0.1 (Gy to krad).
//
// SiPM map: "layer radius" for every scintillator layer: the radius inside which tiles carry the
// larger SiPM, as the description gives it ("sipmRadius").

#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/FileMaker.h"
#include "platform/geometry/VexelGeometryDescription.h"

namespace {

  struct Profile {
    double r0, fluence0, fluenceRise, dose0, doseRise;
  };
  constexpr Profile kVexel{30.0, 15.4, 0.6, 5.0, 0.3};
  constexpr Profile kProw{40.0, 15.8, 0.3, 5.3, 0.2};
  constexpr double kFluenceSlope = -0.018, kFluenceCurvature = 2.5e-5;
  constexpr double kDoseSlope = -0.022, kDoseCurvature = 4.0e-5;

  struct Maps {
    std::string dose, sipm;
  };

  const VexelSectionDescription& section(const VexelGeometryDescription& d, int detector) {
    for (const auto& s : d.sections)
      if (s.detector == detector)
        return s;
    throw std::runtime_error("the description has no section of detector " + std::to_string(detector));
  }

  void record(std::ostringstream& out, int subdet, int layer, const Profile& p, double u) {
    out << subdet << ' ' << layer << std::setprecision(6);
    for (double c : {p.dose0 + p.doseRise * u, kDoseSlope, kDoseCurvature, 0.0, 0.0, p.r0})
      out << ' ' << c;
    for (double c : {p.fluence0 + p.fluenceRise * u, kFluenceSlope, kFluenceCurvature, 0.0, 0.0, p.r0})
      out << ' ' << c;
    out << '\n';
  }

  // Depth of a z between the first and the last z, clamped to 0..1.
  double depth(double z, double zFirst, double zLast) {
    const double u = zLast > zFirst ? (z - zFirst) / (zLast - zFirst) : 0.0;
    return u < 0 ? 0.0 : (u > 1 ? 1.0 : u);
  }

  Maps make(const VexelGeometryDescription& description) {
    std::ostringstream dose, sipm;
    dose << "# Dose map of " << description.file.substr(description.file.find_last_of('/') + 1)
         << ", 3000 fb^-1: subdet layer d0..d4 d5 (log10 dose in Gy, reference radius cm)"
            " d6..d10 d11 (log10 fluence in neq/cm^2, reference radius cm)\n"
            "# Written by vexel-dose-map-maker (digitization/noisemaps/data/MakeDoseMaps.cc); do not edit.\n";
    sipm << "# SiPM map of " << description.file.substr(description.file.find_last_of('/') + 1)
         << ": layer, radius (cm) inside which tiles carry the larger SiPM\n"
            "# Written by vexel-dose-map-maker (digitization/noisemaps/data/MakeDoseMaps.cc); do not edit.\n";
    const auto& ee = section(description, 8);
    const auto& hsi = section(description, 9);
    const double zFirst = ee.layers.front().z, zLast = hsi.layers.back().z;
    for (const auto* s : {&ee, &hsi, &section(description, 10)})
      for (const auto& layer : s->layers)
        record(dose, s->detector, layer.layer, kVexel, depth(layer.z, zFirst, zLast));
    const auto& prow = section(description, 6);
    for (const auto& layer : prow.layers)
      record(dose, 6, layer.layer, kProw, depth(layer.z, prow.layers.front().z, prow.layers.back().z));
    for (const auto& layer : section(description, 10).layers)
      sipm << layer.layer << ' ' << std::setprecision(6) << layer.sipmRadius << '\n';
    return {dose.str(), sipm.str()};
  }

}  // namespace

int main(int argc, char** argv) {
  return edm::runFileMaker(argc, argv, "DESCRIPTION.json DOSEMAP.txt SIPMMAP.txt", 3, [](const auto& args) {
    const Maps maps = make(VexelGeometryDescription::read(args[0]));
    return std::vector<edm::MadeFile>{{args[1], maps.dose}, {args[2], maps.sipm}};
  });
}
