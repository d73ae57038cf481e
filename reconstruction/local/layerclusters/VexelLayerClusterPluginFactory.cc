// The layer-clustering algorithms by name: "Imaging" and the two tile-based instances, "CLUE" for
// the Vexel endcap and "ProwCLUE" for Prow; each also gives its parameter description.

#include "platform/layerclustering/VexelCLUEAlgo.h"
#include "platform/layerclustering/VexelClusteringAlgoBase.h"
#include "reconstruction/local/layerclusters/VexelImagingAlgo.h"

namespace {
  using VexelCLUE = VexelCLUEAlgoT<VexelLayerTilesT<VexelTilesConstants>>;
  using ProwCLUE = VexelCLUEAlgoT<VexelLayerTilesT<ProwTilesConstants>>;
  using ImagingDescription = edm::PluginDescriptionAdaptor<VexelClusteringAlgoBase, VexelImagingAlgo>;
  using CLUEDescription = edm::PluginDescriptionAdaptor<VexelClusteringAlgoBase, VexelCLUE>;
  using ProwCLUEDescription = edm::PluginDescriptionAdaptor<VexelClusteringAlgoBase, ProwCLUE>;
}  // namespace

EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoFactory, VexelImagingAlgo, "Imaging");
EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoDescriptionFactory, ImagingDescription, "Imaging");
EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoFactory, VexelCLUE, "CLUE");
EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoDescriptionFactory, CLUEDescription, "CLUE");
EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoFactory, ProwCLUE, "ProwCLUE");
EDM_REGISTER_PLUGIN(VexelLayerClusterAlgoDescriptionFactory, ProwCLUEDescription, "ProwCLUE");
