/*
 * Hands out one engine per stream and module, created at the first request and reseeded whenever
 * the caller's event id or transition differs from the one it was last seeded for. The caller is
 * known from the current module context, which Worker::call sets up. preallocate() sizes the table
 * before modules ask for engines; getEngine() takes no lock, so calls that reach the same slot
 * must not overlap.
 */
#include "platform/framework/RandomNumberGenerator.h"

#include <CLHEP/Random/JamesRandom.h>

#include "platform/framework/ModuleContext.h"

namespace edm {

  namespace {
    // The SplitMix64 step: inputs that differ in one bit give widely different results, so
    // consecutive event numbers do not lead to related seeds. The unsigned overflow is intended.
    std::uint64_t splitmix(std::uint64_t x) {
      x += 0x9e3779b97f4a7c15ULL;
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      return x ^ (x >> 31);
    }
  }  // namespace

  struct RandomNumberGeneratorService::Slot {
    CLHEP::HepJamesRandom engine;
    EventID seededFor;
    // Differs from the -2 that getEngine() uses without a context, so a new slot is seeded even
    // there.
    int transition = -1;
  };

  RandomNumberGeneratorService::RandomNumberGeneratorService(const ParameterSet& ps)
      : seed_(ps.getUntrackedParameter<unsigned long long>("seed", 12345ULL)) {
    preallocate(1, 0);
  }
  RandomNumberGeneratorService::~RandomNumberGeneratorService() = default;

  void RandomNumberGeneratorService::preallocate(unsigned streams, unsigned modules) {
    modules_ = modules;
    // Destroys all engines, so references from getEngine() do not survive this call.
    slots_.clear();
    slots_.resize(streams);
    for (auto& s : slots_)
      s.resize(modules + 1);
  }

  std::uint64_t RandomNumberGeneratorService::seedFor(std::uint64_t jobSeed, const std::string& label,
                                                      const EventID& id, int transition) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a over the label
    for (unsigned char c : label)
      h = (h ^ c) * 1099511628211ULL;
    // Mixing after each field makes its position count: run 1, block 2 and run 2, block 1 get
    // different chains, where a plain XOR of the numbers would give 3 for both.
    std::uint64_t x = splitmix(jobSeed);
    x = splitmix(x ^ h);
    x = splitmix(x ^ id.run());
    x = splitmix(x ^ id.luminosityBlock());
    x = splitmix(x ^ id.event());
    x = splitmix(x ^ static_cast<std::uint64_t>(transition));
    return x;
  }

  CLHEP::HepRandomEngine& RandomNumberGeneratorService::getEngine(StreamID stream) {
    const ModuleContext* ctx = currentModuleContext();
    unsigned s = stream.value();
    if (s >= slots_.size())
      throw Exception(errors::LogicError)
          << "random engine asked for stream " << s << " of a job with " << slots_.size() << " streams";
    // Module index 0 uses slot 1, index 4 slot 5; calls without a context, or with an index that
    // was not preallocated, share slot 0.
    unsigned m = (ctx && ctx->moduleIndex < modules_) ? ctx->moduleIndex + 1 : 0;
    auto& slot = slots_[s][m];
    if (!slot)
      slot = std::make_unique<Slot>();
    EventID id = ctx ? ctx->event : EventID();
    int transition = ctx ? static_cast<int>(ctx->transition) : -2;
    // A second request in the same event and transition skips the reseeding and continues the
    // sequence, rather than repeating the first draws.
    if (slot->transition != transition || !(slot->seededFor == id)) {
      std::string label = (ctx && ctx->label) ? *ctx->label : std::string();
      // The engine takes seeds from 0 to 900000000; its setSeed fully resets its state.
      slot->engine.setSeed(static_cast<long>(seedFor(seed_, label, id, transition) % 900000000ULL), 0);
      slot->seededFor = id;
      slot->transition = transition;
    }
    return slot->engine;
  }

}  // namespace edm

EDM_REGISTER_PLUGIN(edm::ServiceFactory, edm::RandomNumberGeneratorService, "RandomNumberGeneratorService");
