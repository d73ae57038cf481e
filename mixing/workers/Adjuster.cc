/*
 * Moves the simulated objects of one pile-up event to their bunch crossing, in place, with one
 * overload per collection type. Each overload builds one id through encodedEventId and gives it to
 * the objects; the kinds that carry a time also move by bunchSpace * bcr, which is negative for
 * earlier crossings. The only state the overloads share is the flag that limits the event-number
 * warning.
 */
#include "mixing/workers/Adjuster.h"

#include <atomic>
#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace edm::detail {

  namespace {
    std::atomic<bool> gEventNumberWarned{false};
  }

  EncodedEventId encodedEventId(int bcr, unsigned int evtNr) {
    // The number is tested first, so only an oversized one can use up the warning, and exchange
    // lets a single thread log it. 70000 is kept as 70000 - 65536 = 4464.
    if (evtNr > 0xffffu && !gEventNumberWarned.exchange(true))
      LogWarning("MixingModule") << "pile-up event number " << evtNr
                                 << " does not fit the 16 bits of the encoded event id: event numbers are kept "
                                    "modulo 65536 (this warning is given once)";
    return EncodedEventId(bcr, int(evtNr & 0xffffu));
  }

  void doTheOffset(int, int bcr, std::vector<SimTrack>& simtracks, unsigned int evtNr, int vertexOffset, bool) {
    const EncodedEventId id = encodedEventId(bcr, evtNr);
    for (auto& t : simtracks) {
      t.setEventId(id);
      if (!t.noVertex())
        t.setVertexIndex(t.vertIndex() + vertexOffset);
    }
  }

  void doTheOffset(int bunchSpace, int bcr, std::vector<SimVertex>& simvertices, unsigned int evtNr, int, bool) {
    const EncodedEventId id = encodedEventId(bcr, evtNr);
    const double shift = double(bunchSpace * bcr);
    for (auto& v : simvertices) {
      v.setEventId(id);
      v.setTof(float(v.position().E() + shift));
    }
  }

  void doTheOffset(int bunchSpace, int bcr, std::vector<PSimHit>& simhits, unsigned int evtNr, int, bool wrap) {
    if (wrap && bunchSpace <= 0)
      throw Exception(errors::Configuration) << "wrapping the time of flight of tracker hits needs a positive bunch "
                                                "spacing, not "
                                             << bunchSpace << " ns";
    const EncodedEventId id = encodedEventId(bcr, evtNr);
    const float shift = float(bunchSpace * bcr);
    for (auto& h : simhits) {
      h.setEventId(id);
      const float tof = h.timeOfFlight();
      if (wrap) {
        // floor keeps the fraction non-negative below zero too, while % keeps the sign. With 25
        // ns, 30.7 in crossing -1 gives 5 + 0.7 - 25 = -19.3, and -3.2 in crossing 2 gives -4 +
        // 0.8 + 50 = 46.8.
        const float f = std::floor(tof);
        h.setTof(float(int(f) % bunchSpace) + (tof - f) + shift);
      } else {
        h.setTof(tof + shift);
      }
    }
  }

  void doTheOffset(int bunchSpace, int bcr, std::vector<PCaloHit>& calohits, unsigned int evtNr, int, bool) {
    const EncodedEventId id = encodedEventId(bcr, evtNr);
    const double shift = double(bunchSpace * bcr);
    for (auto& h : calohits) {
      h.setEventId(id);
      h.setTime(float(h.time() + shift));
    }
  }

  void doTheOffset(int, int bcr, TrackingRecHitCollection& trackingrechits, unsigned int evtNr, int, bool) {
    const EncodedEventId id = encodedEventId(bcr, evtNr);
    for (auto& h : trackingrechits) {
      // The kind must be tested before the cast, which is valid only for a FastTrackerRecHit.
      const int kind = h.getRTTI();
      if (kind >= 6 && kind <= 9)
        static_cast<FastTrackerRecHit&>(h).setEventId(id.rawId());
    }
  }

}  // namespace edm::detail
