#ifndef PLATFORM_ROOTIO_TH1F_H
#define PLATFORM_ROOTIO_TH1F_H
#include "platform/rootio/TH1.h"
#endif
