#ifndef PLATFORM_DATAFORMATS_VEXELTRIGGERSUBDETECTOR_H
#define PLATFORM_DATAFORMATS_VEXELTRIGGERSUBDETECTOR_H

// Trigger sub-detector codes of trigger-cell ids (bits 25-26) and of trigger-module ids (bits 22-23).
enum VexelTriggerSubdetector { ProwTrigger = 0, VexelEETrigger = 1, VexelHSiTrigger = 2, VexelHScTrigger = 3 };

#endif
