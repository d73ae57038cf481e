/*
 * Reads and checks the crossing window, builds one pile-up source per configured slot, and runs
 * the per-event hooks in a fixed order. Derived classes fill in the hooks and share the source
 * list and window set up here, so a bad configuration fails in the constructor, before any event.
 */
#include "platform/mixing/BMixingModule.h"

#include "platform/framework/Exception.h"

namespace edm {

  const std::vector<std::string>& BMixingModule::sourceNames() {
    static const std::vector<std::string> names = {"input"};
    return names;
  }

  BMixingModule::BMixingModule(const ParameterSet& ps)
      : bunchSpace_(ps.getUntrackedParameter<int>("bunchspace", 25)),
        minBunch_(ps.getUntrackedParameter<int>("minBunch", 0)),
        maxBunch_(ps.getUntrackedParameter<int>("maxBunch", 0)),
        playback_(ps.getUntrackedParameter<bool>("playback", false)),
        maxNbSources_(0) {
    // Since the window must hold 0, maxBunch_ - minBunch_ + 1 is at least 1 and at most 2001.
    if (bunchSpace_ <= 0 || minBunch_ > 0 || maxBunch_ < 0 || minBunch_ < -1000 || maxBunch_ > 1000)
      throw Exception(errors::Configuration)
          << ps.path() << ": bunchspace must be positive and the crossing window [minBunch, maxBunch] hold 0"
          << " (within -1000..1000)";
    if (playback_)
      throw Exception(errors::Configuration) << ps.path()
                                             << ": \"playback\" (replaying recorded pile-up) is not "
                                                "available; mixed events are drawn afresh";
    for (const auto& name : sourceNames()) {
      if (!ps.exists(name)) {
        // The null entry keeps slot numbers in step with sourceNames() and the per-slot vectors.
        // Code that walks the list must test for it, as endStream does.
        inputSources_.push_back(nullptr);
        continue;
      }
      const auto source = ps.getParameter<ParameterSet>(name);
      auto config = std::make_shared<PileUpConfig>(name, source.getUntrackedParameter<double>("averageNumber", 0.0),
                                                   source.getUntrackedParameter<std::vector<double>>("histogram", {}),
                                                   playback_);
      inputSources_.push_back(std::make_shared<PileUp>(source, config, consumesCollector(), false));
      // Both ends count: a window of -3 to 3 gives 7 crossings.
      inputSources_.back()->setCrossingCount(maxBunch_ - minBunch_ + 1);
      ++maxNbSources_;
    }
    TrueNumInteractions_.resize(inputSources_.size());
  }

  BMixingModule::~BMixingModule() = default;

  // The signal goes in before any pile-up is prepared or read, and put comes last, once everything
  // is mixed.
  void BMixingModule::produce(Event& event, const EventSetup& setup) {
    initializeEvent(event, setup);
    checkSignal(event);
    addSignals(event, setup);
    setupPileUpEvent(setup);
    doPileUp(event, setup);
    put(event, setup);
  }

  void BMixingModule::endStream() {
    for (auto& s : inputSources_)
      if (s)
        s->endStream();
  }

}  // namespace edm
