#ifndef PLATFORM_DATAFORMATS_VEXRECHITCOLLECTIONS_H
#define PLATFORM_DATAFORMATS_VEXRECHITCOLLECTIONS_H

// The hit products of the local reconstruction: one collection per section, sorted by detector
// id when put into the event.

#include "platform/dataformats/SortedCollection.h"
#include "platform/dataformats/VexRecHit.h"
#include "platform/dataformats/VexUncalibratedRecHit.h"

using VexUncalibratedRecHitCollection = edm::SortedCollection<VexUncalibratedRecHit>;
using VexRecHitCollection = edm::SortedCollection<VexRecHit>;

#endif
