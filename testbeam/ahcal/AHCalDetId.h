#ifndef TESTBEAM_AHCAL_AHCALDETID_H
#define TESTBEAM_AHCAL_AHCALDETID_H

// Id of one tile of the scintillator-tile calorimeter prototype: detector 4, sub-detector 7,
// with the row (bits 7-12), column (bits 0-6) and depth (bits 14-19); bit 13 is always set.
// Rows and columns v > 0 are stored as v, v <= 0 as 16 - v (0 as 16, -1 as 17), masked to the
// field; a field value of 16 or more decodes to 16 - f.

#include <cstdint>
#include <ostream>

#include "platform/dataformats/DetId.h"

class AHCalDetId : public DetId {
public:
  static constexpr int kDetector = 4;
  static constexpr int kSubdetector = 7;

  AHCalDetId() : DetId() {}
  explicit AHCalDetId(uint32_t rawid) : DetId(rawid) {}
  AHCalDetId(int row, int col, int depth);
  // Accepts 0 or an id of detector 4, sub-detector 7; throws "Invalid DetId" otherwise.
  AHCalDetId(const DetId& id);
  AHCalDetId& operator=(const DetId& id);

  int irow() const;
  int icol() const;
  int depth() const { return int((rawId() >> 14) & 0x3f); }

  static const AHCalDetId Undefined;

private:
  static uint32_t checked(const DetId& id);
};

std::ostream& operator<<(std::ostream& s, const AHCalDetId& id);

#endif
