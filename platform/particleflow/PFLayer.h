#ifndef PLATFORM_PARTICLEFLOW_PFLAYER_H
#define PLATFORM_PARTICLEFLOW_PFLAYER_H

// Detector layer codes of particle-flow hits and clusters.

namespace PFLayer {
  // A fixed underlying type: codes outside the list (read from data) are values too.
  enum Layer : int {
    PS2 = -12,
    PS1 = -11,
    ECAL_ENDCAP = -2,
    ECAL_BARREL = -1,
    NONE = 0,
    HCAL_BARREL1 = 1,
    HCAL_BARREL2 = 2,
    HCAL_ENDCAP = 3,
    HF_EM = 11,
    HF_HAD = 12,
    VEXEL = 13
  };

  // The layer's name ("ECAL_BARREL", ...), "UNKNOWN" for a code outside the list.
  const char* name(Layer layer);
  // The code of a name, or false when the name is not a layer.
  bool fromName(const char* name, Layer& layer);
}  // namespace PFLayer

#endif
