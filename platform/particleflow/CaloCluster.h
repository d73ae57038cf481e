#ifndef PLATFORM_PARTICLEFLOW_CALOCLUSTER_H
#define PLATFORM_PARTICLEFLOW_CALOCLUSTER_H

// The calorimeter cluster lives with the other data formats.
#include "platform/dataformats/CaloCluster.h"

#endif
