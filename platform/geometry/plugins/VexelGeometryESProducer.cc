// Puts one section of the built-in detector into IdealGeometryRecord: its VexelBlueprintConstants,
// VexelTopology and VexelGeometry, all under the section's label.
//
//   "eeGeometry": { "@type": "VexelGeometryESProducer", "name": "VexelEESensitive",
//                   "description": "platform/geometry/data/VexelGeometry.json" }
//
// "name" is one of "VexelEESensitive", "VexelHESiliconSensitive", "VexelHEScintillatorSensitive",
// "VexelProwSensitive"; "description" (optional, default the built-in detector) is a data file.

#include <memory>
#include <string>

#include "platform/framework/ESProducer.h"
#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelGeometryStore.h"

// Offers three products that all come from one VexelDetectorGeometry. The constructor only checks
// the name and registers the methods; the geometry is fetched by the first produce call, so errors
// in the description file appear then and not at construction.
class VexelGeometryESProducer : public edm::ESProducer {
public:
  explicit VexelGeometryESProducer(const edm::ParameterSet& p)
      : name_(p.getParameter<std::string>("name")),
        description_(p.getUntrackedParameter<edm::FileInPath>(
            "description", edm::FileInPath(VexelDetectorGeometry::kDefaultDescription))) {
    // Refuses an unknown name at configuration time, before the description is read.
    if (name_ != VexelDetectorGeometry::kEELabel && name_ != VexelDetectorGeometry::kHSiLabel &&
        name_ != VexelDetectorGeometry::kHScLabel && name_ != VexelDetectorGeometry::kProwLabel)
      throw edm::Exception(edm::errors::Configuration)
          << "VexelGeometryESProducer: 'name' is '" << name_ << "'; expected one of " << VexelDetectorGeometry::kEELabel
          << ", " << VexelDetectorGeometry::kHSiLabel << ", " << VexelDetectorGeometry::kHScLabel << ", "
          << VexelDetectorGeometry::kProwLabel;
    // The section name serves as the product label, which lets one instance per section put the
    // same product types into the record.
    setWhatProduced(this, &VexelGeometryESProducer::produceConstants, name_);
    setWhatProduced(this, &VexelGeometryESProducer::produceTopology, name_);
    setWhatProduced(this, &VexelGeometryESProducer::produceGeometry, name_);
  }

  std::shared_ptr<const VexelBlueprintConstants> produceConstants(const IdealGeometryRecord&) {
    return need(detector()->constants(name_));
  }
  std::shared_ptr<const VexelTopology> produceTopology(const IdealGeometryRecord&) {
    return need(detector()->topology(name_));
  }
  std::shared_ptr<const VexelGeometry> produceGeometry(const IdealGeometryRecord&) {
    return need(detector()->geometry(name_));
  }

private:
  // Fetches the geometry once and keeps it. If the fetch throws, the member stays null and the
  // next call tries again.
  const std::shared_ptr<const VexelDetectorGeometry>& detector() {
    if (!detector_)
      detector_ = vexel::sharedDetectorGeometry(description_.fullPath());
    return detector_;
  }
  // Turns a null product into an error. A name can pass the constructor's check and still be
  // absent from the description in use.
  template <typename T>
  std::shared_ptr<T> need(std::shared_ptr<T> p) const {
    if (!p)
      throw vyr::Exception("BadGeometryFile")
          << "geometry description '" << description_.fullPath() << "' has no section '" << name_ << "'";
    return p;
  }

  std::string name_;
  edm::FileInPath description_;
  // Owning pointer: the store keeps only a weak reference, so this member keeps the geometry alive
  // between the produce calls.
  std::shared_ptr<const VexelDetectorGeometry> detector_;
};

EDM_REGISTER_ES_PRODUCER(VexelGeometryESProducer);
