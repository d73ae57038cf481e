// Digitizer of the front hadronic silicon section (HEF): the base's default digitization is its
// only algorithm; a non-default digitization type appends nothing.

#include "digitization/digitizers/VexDigitizerPluginFactory.h"

class VexHEfrontDigitizer : public VexDigitizerBase {
public:
  explicit VexHEfrontDigitizer(const edm::ParameterSet& ps) : VexDigitizerBase(ps) { myDet_ = 9; }
  void runDigitizer(std::unique_ptr<VexFrameCollection>&, VexCellInfoMap&, const CaloSubdetectorGeometry*,
                    const std::unordered_set<DetId>&, CLHEP::HepRandomEngine*) override {}
};

EDM_REGISTER_PLUGIN(VexDigitizerPluginFactory, VexHEfrontDigitizer, "VexHEfrontDigitizer");
