// Digitizer of the Prow detector: the base's default digitization is its only algorithm; a non-default
// digitization type appends nothing.

#include "digitization/digitizers/VexDigitizerPluginFactory.h"

class ProwDigitizer : public VexDigitizerBase {
public:
  explicit ProwDigitizer(const edm::ParameterSet& ps) : VexDigitizerBase(ps) {
    myDet_ = 6;
    mySubDet_ = 6;
  }
  void runDigitizer(std::unique_ptr<VexFrameCollection>&, VexCellInfoMap&, const CaloSubdetectorGeometry*,
                    const std::unordered_set<DetId>&, CLHEP::HepRandomEngine*) override {}
};

EDM_REGISTER_PLUGIN(VexDigitizerPluginFactory, ProwDigitizer, "ProwDigitizer");
