#ifndef PLATFORM_MVA_LOADTMVAWEIGHTS_H
#define PLATFORM_MVA_LOADTMVAWEIGHTS_H

// Loads a weight file (plain or gzip-compressed XML) into a reader under a method tag.
// The reader's variables must already be added. Throws vyr::Exception: "MVAConfiguration" for a
// null reader or an already booked tag, "MVAWeightFile" for a missing, unreadable, unsupported
// or mismatching file (the message names the file and the fault).

#include <string>

#include "platform/mva/BDTForest.h"
#include "platform/mva/Reader.h"

namespace reco::details {

  const vyr::mva::BDTForest& loadTMVAWeights(TMVA::Reader* reader, const std::string& method,
                                             const std::string& weightFile, bool verbose = false);

}  // namespace reco::details

#endif
