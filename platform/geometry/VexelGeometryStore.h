#ifndef PLATFORM_GEOMETRY_VEXELGEOMETRYSTORE_H
#define PLATFORM_GEOMETRY_VEXELGEOMETRYSTORE_H

// One built detector per description file for the whole process, shared by the event-setup
// producers of the four sections (the file is read and the constants built once).

#include <memory>
#include <string>

#include "platform/geometry/VexelDetectorGeometry.h"

namespace vexel {
  std::shared_ptr<const VexelDetectorGeometry> sharedDetectorGeometry(const std::string& descriptionPath);
}

#endif
