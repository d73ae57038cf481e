#ifndef PLATFORM_ROOTIO_TH2D_H
#define PLATFORM_ROOTIO_TH2D_H
#include "platform/rootio/TH2.h"
#endif
