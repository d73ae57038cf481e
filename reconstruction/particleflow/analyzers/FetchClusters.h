#ifndef RECONSTRUCTION_PARTICLEFLOW_ANALYZERS_FETCHCLUSTERS_H
#define RECONSTRUCTION_PARTICLEFLOW_ANALYZERS_FETCHCLUSTERS_H

// Reads a cluster collection of the event; a missing one is logged under "PFClusters" and
// throws "MissingProduct", naming the input tag.

#include <sstream>
#include <vector>

#include "platform/framework/Event.h"
#include "platform/framework/MessageLogger.h"
#include "platform/particleflow/PFCluster.h"

namespace pfclustering {
  inline void fetchCandidateCollection(edm::Handle<std::vector<reco::PFCluster>>& c,
                                       const edm::EDGetTokenT<std::vector<reco::PFCluster>>& token,
                                       const edm::InputTag& tag, const edm::Event& event) {
    if (event.getByToken(token, c) && c.isValid())
      return;
    std::ostringstream err;
    err << " cannot get PFClusters: " << tag << std::endl;
    edm::LogError("PFClusters") << err.str();
    throw vyr::Exception("MissingProduct") << err.str();
  }
}  // namespace pfclustering

#endif
