/*
 * Keeps one record per read-out name in a flat list and answers every query by scanning it from
 * the front. Insertion keeps read-out names unique and ties each to a single class, so a lookup by
 * read-out name can stop at its first match, while a class may own several read-outs and has to be
 * collected over the whole list.
 */
#include "platform/simulation/SensitiveDetectorCatalog.h"

#include <algorithm>

#include "platform/framework/Exception.h"

void SensitiveDetectorCatalog::insert(const std::string& className, const std::string& readoutName,
                                      const std::string& logicalVolumeName) {
  auto it = std::find_if(readouts_.begin(), readouts_.end(), [&](const Readout& r) { return r.name == readoutName; });
  if (it == readouts_.end()) {
    readouts_.push_back({className, readoutName, {}});
    // Appending may reallocate the list and invalidate the iterator, so it is taken again from the
    // new last element.
    it = readouts_.end() - 1;
  } else if (it->className != className) {
    throw vyr::Exception("BadGeometryFile") << "read-out '" << readoutName << "' is given to two sensitive detectors, '"
                                            << it->className << "' and '" << className << "'";
  }
  // Inserting the same triple twice changes nothing, so a volume is listed once per read-out.
  if (std::find(it->volumes.begin(), it->volumes.end(), logicalVolumeName) == it->volumes.end())
    it->volumes.push_back(logicalVolumeName);
}

// A class with several read-outs appears once, at the place of its first read-out: records of
// classes A, B, A give A, B.
std::vector<std::string> SensitiveDetectorCatalog::classNames() const {
  std::vector<std::string> out;
  for (const auto& r : readouts_)
    if (std::find(out.begin(), out.end(), r.className) == out.end())
      out.push_back(r.className);
  return out;
}

std::vector<std::string> SensitiveDetectorCatalog::readoutNames(const std::string& className) const {
  std::vector<std::string> out;
  for (const auto& r : readouts_)
    if (r.className == className)
      out.push_back(r.name);
  return out;
}

std::vector<std::string> SensitiveDetectorCatalog::readoutNames() const {
  std::vector<std::string> out;
  for (const auto& r : readouts_)
    out.push_back(r.name);
  return out;
}

// The reference points into the stored record, so a later insert may invalidate it.
const std::vector<std::string>& SensitiveDetectorCatalog::logicalNames(const std::string& readoutName) const {
  // Gives an unknown read-out name an empty list that outlives the call, as a reference is
  // returned.
  static const std::vector<std::string> none;
  for (const auto& r : readouts_)
    if (r.name == readoutName)
      return r.volumes;
  return none;
}

std::string SensitiveDetectorCatalog::className(const std::string& readoutName) const {
  for (const auto& r : readouts_)
    if (r.name == readoutName)
      return r.className;
  return {};
}
