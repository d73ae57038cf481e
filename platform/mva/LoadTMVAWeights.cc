/*
 * Refuses a null reader, then lets the reader book the file; the reference returned points into
 * that reader and is valid only as long as the reader lives.
 */
#include "platform/mva/LoadTMVAWeights.h"

#include "platform/framework/Exception.h"

namespace reco::details {

  const vyr::mva::BDTForest& loadTMVAWeights(TMVA::Reader* reader, const std::string& method,
                                             const std::string& weightFile, bool /*verbose*/) {
    if (reader == nullptr)
      throw vyr::Exception("MVAConfiguration")
          << "loadTMVAWeights: no reader given for weight file '" << weightFile << "'";
    return reader->BookMVA(method, weightFile);
  }

}  // namespace reco::details
