/*
 * Loads a text table of polynomial coefficients and evaluates dose and fluence from it at a given
 * radius. setDoseMap reads the file into an ordered map, then copies the records with small keys
 * into a vector reached through a flat index, which find() tries first. Both value methods go
 * through find() and differ in what they return for a missing key. The geometry is a separate
 * input that computeRadius needs; the dose and fluence queries work without it.
 */
#include "digitization/noisemaps/VexelRadiationMap.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/geometry/VexelTopology.h"

// The index starts filled with -1, so a query before any map is loaded finds no record.
VexelRadiationMap::VexelRadiationMap()
    : algo_(0),
      geom_(nullptr),
      topology_(nullptr),
      ddd_(nullptr),
      index_(kIndexedSubdets * kIndexedLayers, -1),
      doseScale_(0.1),
      fluenceSFlog10_(0.) {}

void VexelRadiationMap::setGeometry(const CaloSubdetectorGeometry* geom) {
  // Null is handled before the cast, because a null pointer also casts to null and would be
  // reported as a wrong geometry type.
  if (geom == nullptr) {
    geom_ = nullptr;
    topology_ = nullptr;
    ddd_ = nullptr;
    return;
  }
  // The type is checked before any member changes, so the three pointers keep their old values
  // when this throws.
  const auto* vexel = dynamic_cast<const VexelGeometry*>(geom);
  if (vexel == nullptr)
    throw vyr::Exception("LogicError") << "VexelRadiationMap::setGeometry: the geometry is not a Vexel section";
  geom_ = vexel;
  topology_ = &vexel->topology();
  ddd_ = &topology_->dddConstants();
}

void VexelRadiationMap::setDoseMap(const std::string& fullpath, const unsigned int algo) {
  // Reading comes first: if the file cannot be opened or parsed, the old table, index and
  // algorithm bits are still in place.
  doseMap_ = readDosePars(fullpath);
  algo_ = algo;
  records_.clear();
  std::fill(index_.begin(), index_.end(), -1);
  for (const auto& [key, pars] : doseMap_)
    if (key.first >= 0 && key.first < kIndexedSubdets && key.second >= 0 && key.second < kIndexedLayers) {
      // Key (10, 3) goes to slot 10 * 64 + 3 = 643. Keys outside the 16 by 64 range stay in the
      // map alone, where find() looks them up.
      index_[key.first * kIndexedLayers + key.second] = int(records_.size());
      records_.push_back(pars);
    }
}

std::ifstream VexelRadiationMap::openMapFile(const std::string& fullPath, const std::string& name) {
  std::ifstream infile(fullPath);
  if (!infile.is_open())
    throw vyr::Exception("FileNotFound") << "Unable to open '" << name << "'\n";
  return infile;
}

bool VexelRadiationMap::readRecord(const std::string& line, int nInts, int* ints, int nReals, double* reals,
                                   const std::string& file, int lineNumber) {
  std::istringstream fields(line);
  for (int i = 0; i < nInts; ++i)
    if (!(fields >> ints[i]))
      return false;
  std::string token;
  // The count is tested before the read, so fields beyond nReals are not even parsed.
  for (int k = 0; k < nReals && (fields >> token); ++k) {
    std::size_t used = 0;
    try {
      // stod stops at the first character it cannot use, so "1.5cm" gives used = 3 against a
      // length of 5 and is rejected below.
      reals[k] = std::stod(token, &used);
    } catch (const std::exception&) {
      // A token that was read is not empty, so 0 differs from its size and leads to the same
      // error. This also covers numbers outside the range of a double.
      used = 0;
    }
    if (used != token.size())
      throw vyr::Exception("BadConfiguration")
          << "map file '" << file << "' line " << lineNumber << ": '" << token << "' is not a number";
  }
  return true;
}

VexelRadiationMap::DoseParametersMap VexelRadiationMap::readDosePars(const std::string& fullpath) const {
  DoseParametersMap result;
  if (fullpath.empty())
    return result;
  std::ifstream infile = openMapFile(edm::FileInPath(fullpath).fullPath(), fullpath);
  std::string line;
  // Skipped lines are counted too, so the number in an error message is the line's position in the
  // file.
  for (int lineNumber = 1; std::getline(infile, line); ++lineNumber) {
    int key[2];
    // Declared inside the loop so that a short line gets zeros and not the coefficients of the
    // line before.
    DoseParameters pars;
    if (readRecord(line, 2, key, int(pars.d.size()), pars.d.data(), fullpath, lineNumber))
      result[{key[0], key[1]}] = pars;
  }
  return result;
}

// The pointer refers into this object's own tables and is good until the next setDoseMap.
const VexelRadiationMap::DoseParameters* VexelRadiationMap::find(int subdet, int layer) const {
  if (subdet >= 0 && subdet < kIndexedSubdets && layer >= 0 && layer < kIndexedLayers) {
    const int i = index_[subdet * kIndexedLayers + layer];
    return i < 0 ? nullptr : &records_[i];
  }
  const auto it = doseMap_.find({subdet, layer});
  return it == doseMap_.end() ? nullptr : &it->second;
}

double VexelRadiationMap::getDoseValue(int subdet, int layer, double radius, bool logVal) const {
  const DoseParameters* pars = find(subdet, layer);
  if (pars == nullptr)
    return logVal ? -10. : 0.;
  const auto& d = pars->d;
  const double x = radius - d[5];
  const double x2 = x * x;
  const double log10Dose = d[0] + d[1] * x + d[2] * x2 + d[3] * x2 * x + d[4] * x2 * x2;
  // Both forms apply the scale. For a polynomial value of 2 the dose is 100 * 0.1 = 10, and the
  // logarithm is 2 ln 10 + ln 0.1 = 2.303, which is ln 10.
  return logVal ? log10Dose * kLn10 + std::log(doseScale_) : std::pow(10., log10Dose) * doseScale_;
}

double VexelRadiationMap::getFluenceValue(int subdet, int layer, double radius, bool logVal) const {
  // Stands in for a missing record. Its polynomial is 0, so with no offset the fluence is 10^0 =
  // 1, not 0 as for the dose.
  static const DoseParameters kZero;
  const DoseParameters* pars = find(subdet, layer);
  const auto& d = (pars != nullptr ? *pars : kZero).d;
  const double x = radius - d[11];
  const double x2 = x * x;
  // The offset is added to the exponent and so multiplies the fluence: 0.3 about doubles it.
  const double log10Fluence = d[6] + d[7] * x + d[8] * x2 + d[9] * x2 * x + d[10] * x2 * x2 + fluenceSFlog10_;
  return logVal ? log10Fluence * kLn10 : std::pow(10., log10Fluence);
}

double VexelRadiationMap::computeRadius(const VexScintillatorDetId& cellId) const {
  if (geom_ == nullptr)
    throw vyr::Exception("LogicError") << "VexelRadiationMap::computeRadius: no geometry was set";
  const GlobalPoint pos = geom_->getPosition(cellId);
  const double x = pos.x(), y = pos.y();
  return std::sqrt(x * x + y * y);
}
