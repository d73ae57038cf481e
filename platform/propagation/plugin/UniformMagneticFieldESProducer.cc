// The magnetic field of IdealMagneticFieldRecord: a uniform solenoid field along z inside a
// cylinder about the beam axis, 0 outside it.
//
//   "magneticField": { "@type": "UniformMagneticFieldESProducer", "ZFieldInTesla": 3.8,
//                      "radius": 300, "halfLength": 650 }     (cm; these are the defaults)

#include <memory>

#include "platform/framework/ESProducer.h"
#include "platform/framework/Exception.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/propagation/MagneticField.h"

class UniformMagneticFieldESProducer : public edm::ESProducer {
public:
  explicit UniformMagneticFieldESProducer(const edm::ParameterSet& ps)
      : bz_(ps.getUntrackedParameter<double>("ZFieldInTesla", 3.8)),
        radius_(ps.getUntrackedParameter<double>("radius", 300.)),
        halfLength_(ps.getUntrackedParameter<double>("halfLength", 650.)) {
    if (!(radius_ > 0.) || !(halfLength_ > 0.))
      throw vyr::Exception("BadConfiguration") << "UniformMagneticFieldESProducer: radius " << radius_
                                               << " and halfLength " << halfLength_ << " must be positive";
    setWhatProduced(this, &UniformMagneticFieldESProducer::produce);
  }

  std::unique_ptr<MagneticField> produce(const IdealMagneticFieldRecord&) {
    return std::make_unique<SolenoidMagneticField>(float(bz_), float(radius_), float(halfLength_));
  }

private:
  double bz_, radius_, halfLength_;
};

EDM_REGISTER_ES_PRODUCER(UniformMagneticFieldESProducer);
