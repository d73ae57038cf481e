#ifndef PLATFORM_DATAFORMATS_PCALOHIT_H
#define PLATFORM_DATAFORMATS_PCALOHIT_H

// A simulated calorimeter hit: the energy (GeV) a track deposited in the sensitive material of one
// cell, the time of the deposit (ns, time of flight from the collision), the id of the track and
// the origin of the event it belongs to. Energies of the electromagnetic and hadronic parts may be
// kept apart; `energy()` is their sum.

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/dataformats/EncodedEventId.h"

class PCaloHit {
public:
  PCaloHit() = default;
  PCaloHit(std::uint32_t id, float energy, float time, int trackId = 0, std::uint16_t depth = 0)
      : energy_(energy), time_(time), myTrack_(trackId), detId_(id), depth_(depth) {}
  PCaloHit(std::uint32_t id, float energyEM, float energyHad, float time, int trackId, std::uint16_t depth = 0)
      : energy_(energyEM + energyHad),
        eminFraction_(energyEM + energyHad > 0.f ? energyEM / (energyEM + energyHad) : 1.f),
        time_(time),
        myTrack_(trackId),
        detId_(id),
        depth_(depth) {}

  double energy() const { return energy_; }
  double energyEM() const { return double(energy_) * eminFraction_; }
  double energyHad() const { return double(energy_) * (1.0 - eminFraction_); }
  double time() const { return time_; }
  int geantTrackId() const { return myTrack_; }
  std::uint32_t id() const { return detId_; }
  std::uint16_t depth() const { return depth_; }
  EncodedEventId eventId() const { return theEventId_; }

  void setEnergy(float e) { energy_ = e; }
  void setTime(float t) { time_ = t; }
  void setID(std::uint32_t id) { detId_ = id; }
  void setDepth(std::uint16_t d) { depth_ = d; }
  void setEventId(EncodedEventId e) { theEventId_ = e; }
  void addEnergy(float e) { energy_ += e; }

  // Field by field, for event files (any archive with `ar & field`).
  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar& energy_& eminFraction_& time_& myTrack_& detId_& depth_& theEventId_;
  }

  // Hits are ordered by id, then time.
  bool operator<(const PCaloHit& o) const { return detId_ < o.detId_ || (detId_ == o.detId_ && time_ < o.time_); }

private:
  float energy_ = 0.f;
  float eminFraction_ = 1.f;
  float time_ = 0.f;
  int myTrack_ = 0;
  std::uint32_t detId_ = 0;
  std::uint16_t depth_ = 0;
  EncodedEventId theEventId_;
};

using PCaloHitContainer = std::vector<PCaloHit>;

inline std::ostream& operator<<(std::ostream& o, const PCaloHit& h) {
  return o << "PCaloHit 0x" << std::hex << h.id() << std::dec << " e " << h.energy() << " t " << h.time() << " track "
           << h.geantTrackId();
}

#endif
