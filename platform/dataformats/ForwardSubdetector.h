#ifndef PLATFORM_DATAFORMATS_FORWARDSUBDETECTOR_H
#define PLATFORM_DATAFORMATS_FORWARDSUBDETECTOR_H

// Sub-detector codes (bits 25-27) of ids with the forward detector code 6.
enum ForwardSubdetector {
  ForwardEmpty = 0,
  VexEE = 3,      // older Vexel ids of the electromagnetic section (VexelDetId)
  VexHEF = 4,     // older Vexel ids of the front hadronic section
  VexHEB = 5,     // older Vexel ids of the back hadronic section
  Prow = 6,       // Prow cells and modules (ProwDetId)
  VexTrigger = 7  // trigger modules (VexelTriggerModuleDetId)
};

#endif
