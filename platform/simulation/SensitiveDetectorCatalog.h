#ifndef PLATFORM_SIMULATION_SENSITIVEDETECTORCATALOG_H
#define PLATFORM_SIMULATION_SENSITIVEDETECTORCATALOG_H

// Which sensitive detectors a geometry asks for: per sensitive-detector class name (the name its
// maker is registered under) the read-out names, and per read-out name the logical volumes it
// covers. Names are listed in the order in which they were first inserted.

#include <string>
#include <utility>
#include <vector>

class SensitiveDetectorCatalog {
public:
  void insert(const std::string& className, const std::string& readoutName, const std::string& logicalVolumeName);

  std::vector<std::string> classNames() const;
  std::vector<std::string> readoutNames(const std::string& className) const;
  std::vector<std::string> readoutNames() const;
  const std::vector<std::string>& logicalNames(const std::string& readoutName) const;
  // The class name of a read-out name (empty when unknown).
  std::string className(const std::string& readoutName) const;

private:
  struct Readout {
    std::string className;
    std::string name;
    std::vector<std::string> volumes;
  };
  std::vector<Readout> readouts_;
};

#endif
