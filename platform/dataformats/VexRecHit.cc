/*
 * Prints uncalibrated and calibrated hits as one line of labelled values for logs, with the id as
 * its raw number and no trailing newline. Both flag words come out as integers in the stream's
 * current base, not as bit names.
 */
#include "platform/dataformats/VexRecHit.h"
#include "platform/dataformats/VexUncalibratedRecHit.h"

std::ostream& operator<<(std::ostream& os, const VexUncalibratedRecHit& hit) {
  return os << "VexUncalibratedRecHit(" << hit.id().rawId() << ", amplitude " << hit.amplitude() << ", pedestal "
            << hit.pedestal() << ", jitter " << hit.jitter() << ", chi2 " << hit.chi2() << ", flags " << hit.flags()
            << ", aux " << hit.aux() << ")";
}

std::ostream& operator<<(std::ostream& os, const VexRecHit& hit) {
  return os << "VexRecHit(" << hit.id().rawId() << ", energy " << hit.energy() << " GeV, time " << hit.time()
            << " ns, time error " << hit.timeError() << ", S/N " << hit.signalOverSigmaNoise() << ", flags "
            << hit.flags() << ", flag bits " << hit.flagBits() << ")";
}
