#ifndef PLATFORM_ROOTIO_TH1I_H
#define PLATFORM_ROOTIO_TH1I_H
#include "platform/rootio/TH1.h"
#endif
