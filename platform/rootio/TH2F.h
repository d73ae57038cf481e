#ifndef PLATFORM_ROOTIO_TH2F_H
#define PLATFORM_ROOTIO_TH2F_H
#include "platform/rootio/TH2.h"
#endif
