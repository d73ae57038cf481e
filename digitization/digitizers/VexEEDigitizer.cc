// Digitizer of the electromagnetic section (EE): the base's default digitization is its only algorithm; a non-default
// digitization type appends nothing.

#include "digitization/digitizers/VexDigitizerPluginFactory.h"

class VexEEDigitizer : public VexDigitizerBase {
public:
  explicit VexEEDigitizer(const edm::ParameterSet& ps) : VexDigitizerBase(ps) { myDet_ = 8; }
  void runDigitizer(std::unique_ptr<VexFrameCollection>&, VexCellInfoMap&, const CaloSubdetectorGeometry*,
                    const std::unordered_set<DetId>&, CLHEP::HepRandomEngine*) override {}
};

EDM_REGISTER_PLUGIN(VexDigitizerPluginFactory, VexEEDigitizer, "VexEEDigitizer");
