#ifndef PLATFORM_FRAMEWORK_RANDOMNUMBERGENERATOR_H
#define PLATFORM_FRAMEWORK_RANDOMNUMBERGENERATOR_H

// The random-number service: hands each stream a CLHEP engine for the calling module.
//
// The engine is reseeded at the module's first request in each event (and in each run or
// luminosity-block transition) from the job seed, the module label and the event id, so a job
// gives the same draws for any number of streams and any event order. Configure with
//   "services": { "RandomNumberGeneratorService": { "seed": 12345 } }

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/framework/EventID.h"
#include "platform/framework/Service.h"

namespace CLHEP {
  class HepRandomEngine;
}

namespace edm {

  class RandomNumberGenerator : public ServiceBase {
  public:
    virtual CLHEP::HepRandomEngine& getEngine(StreamID stream) = 0;
    virtual std::uint64_t jobSeed() const = 0;
  };

  class RandomNumberGeneratorService : public RandomNumberGenerator {
  public:
    explicit RandomNumberGeneratorService(const ParameterSet& ps);
    ~RandomNumberGeneratorService() override;
    void preallocate(unsigned streams, unsigned modules) override;
    CLHEP::HepRandomEngine& getEngine(StreamID stream) override;
    std::uint64_t jobSeed() const override { return seed_; }

    // The seed of one module's engine for one event (or transition).
    static std::uint64_t seedFor(std::uint64_t jobSeed, const std::string& label, const EventID& id, int transition);

  private:
    struct Slot;
    std::uint64_t seed_;
    unsigned modules_ = 0;
    std::vector<std::vector<std::unique_ptr<Slot>>> slots_;  // [stream][module + 1]; 0: outside modules
  };

}  // namespace edm

#endif
