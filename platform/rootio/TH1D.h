#ifndef PLATFORM_ROOTIO_TH1D_H
#define PLATFORM_ROOTIO_TH1D_H
#include "platform/rootio/TH1.h"
#endif
