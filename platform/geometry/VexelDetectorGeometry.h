#ifndef PLATFORM_GEOMETRY_VEXELDETECTORGEOMETRY_H
#define PLATFORM_GEOMETRY_VEXELDETECTORGEOMETRY_H

// The whole built-in detector of one description: constants, topology and geometry of each
// section, and the calorimeter geometry over them. Owns everything it builds.
//
// Sections are named by their event-setup labels: "VexelEESensitive" (detector 8),
// "VexelHESiliconSensitive" (9), "VexelHEScintillatorSensitive" (10), "VexelProwSensitive" (6).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry/CaloGeometry.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/geometry/VexelGeometryDescription.h"
#include "platform/geometry/VexelTopology.h"

class VexelDetectorGeometry {
public:
  static constexpr const char* kEELabel = "VexelEESensitive";
  static constexpr const char* kHSiLabel = "VexelHESiliconSensitive";
  static constexpr const char* kHScLabel = "VexelHEScintillatorSensitive";
  static constexpr const char* kProwLabel = "VexelProwSensitive";
  // Description file of the default detector and of the small test detector, relative to the
  // repository root (the data folder of this unit).
  static constexpr const char* kDefaultDescription = "platform/geometry/data/VexelGeometry.json";
  static constexpr const char* kTestDescription = "platform/geometry/data/VexelGeometryTest.json";

  explicit VexelDetectorGeometry(std::shared_ptr<const VexelGeometryDescription> description);
  // Reads the description file (one parsed copy per path for the job).
  static std::shared_ptr<const VexelDetectorGeometry> fromFile(const std::string& path);

  const VexelGeometryDescription& description() const { return *description_; }
  // Null when the description has no section of that name.
  std::shared_ptr<const VexelBlueprintConstants> constants(const std::string& label) const;
  std::shared_ptr<const VexelTopology> topology(const std::string& label) const;
  std::shared_ptr<const VexelGeometry> geometry(const std::string& label) const;
  std::vector<std::string> labels() const;
  const CaloGeometry& caloGeometry() const { return calo_; }

  // Builds a calorimeter geometry over the given sections (any of them may be null).
  static void fillCaloGeometry(CaloGeometry& calo, const std::vector<const VexelGeometry*>& sections);

private:
  struct Section {
    std::shared_ptr<const VexelBlueprintConstants> constants;
    std::shared_ptr<const VexelTopology> topology;
    std::shared_ptr<const VexelGeometry> geometry;
  };
  std::shared_ptr<const VexelGeometryDescription> description_;
  std::map<std::string, Section> sections_;
  CaloGeometry calo_;
};

#endif
