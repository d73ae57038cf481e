/*
 * Defines each record as an empty class that passes itself to edm::ESRecord, which makes every
 * record a distinct type that code can name at compile time.
 */
#ifndef PLATFORM_FRAMEWORK_RECORDS_H
#define PLATFORM_FRAMEWORK_RECORDS_H

// The event-setup records of the detector.

#include "platform/framework/EventSetup.h"

class IdealGeometryRecord : public edm::ESRecord<IdealGeometryRecord> {};
class CaloGeometryRecord : public edm::ESRecord<CaloGeometryRecord> {};
class IdealMagneticFieldRecord : public edm::ESRecord<IdealMagneticFieldRecord> {};
class PDTRecord : public edm::ESRecord<PDTRecord> {};
class EcalPFSeedingThresholdsRcd : public edm::ESRecord<EcalPFSeedingThresholdsRcd> {};

#endif
