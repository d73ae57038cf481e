#ifndef MIXING_WORKERS_ADJUSTER_H
#define MIXING_WORKERS_ADJUSTER_H

// Offsets of the objects of one pile-up event: each gets the EncodedEventId of its crossing and
// event number, and its time moves by bunch spacing x crossing (ns).
//
//   doTheOffset(bunchSpace, bunchCrossing, objects, eventNr, vertexOffset, wrap)
//
// Tracks: the vertex index grows by the vertex offset (-1, no vertex, stays). Vertices: the time
// grows by the shift in double precision, then is rounded to single precision. Calorimeter hits:
// time = float(double(time) + shift). Tracker hits: the time of flight grows by the shift, or with
// wrap the integral part of the time of flight is first taken modulo the bunch spacing (which must
// then be positive). Tracking rec-hits: only kinds 6 to 9 get the id, through their own
// setEventId. Event numbers of 65536 or more do not fit the id's 16 bits: they are masked, with
// one warning per job.

#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/dataformats/TrackingRecHit.h"

namespace edm::detail {

  void doTheOffset(int bunchSpace, int bcr, std::vector<SimTrack>& simtracks, unsigned int evtNr, int vertexOffset,
                   bool wrap);
  void doTheOffset(int bunchSpace, int bcr, std::vector<SimVertex>& simvertices, unsigned int evtNr, int vertexOffset,
                   bool wrap);
  void doTheOffset(int bunchSpace, int bcr, std::vector<PSimHit>& simhits, unsigned int evtNr, int vertexOffset,
                   bool wrap);
  void doTheOffset(int bunchSpace, int bcr, std::vector<PCaloHit>& calohits, unsigned int evtNr, int vertexOffset,
                   bool wrap);
  void doTheOffset(int bunchSpace, int bcr, TrackingRecHitCollection& trackingrechits, unsigned int evtNr,
                   int vertexOffset, bool wrap);

  // The id word of a crossing and an event number (masked to 16 bits, warning once).
  EncodedEventId encodedEventId(int bcr, unsigned int evtNr);

}  // namespace edm::detail

#endif
