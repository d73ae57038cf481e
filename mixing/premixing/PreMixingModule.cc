/*
 * Feeds pile-up events to the workers and keeps the pile-up summary in puWorker_. For each event
 * doPileUp chooses the adjustment entry of the run and walks the crossings; readCrossing lets each
 * active source read its events and passes them to pileWorker, which may refuse one by a random
 * draw and otherwise gives it to all workers. addedPileup_, cleared in addSignals, restricts the
 * summary to the first accepted event. put has to follow doPileUp, because it hands that summary
 * to the workers.
 */
#include "mixing/premixing/PreMixingModule.h"

#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>

#include "mixing/premixing/PreMixingWorkerFactory.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"

namespace edm {

  // The negated comparison also catches NaN, for which x > 0 is false. 34.9 gives 34.
  std::uint32_t PreMixingModule::pileupBin(float x) {
    if (!(x > 0))
      return 0;
    // As a float this limit rounds up to 2^32, so whatever passes on to the cast fits into 32
    // bits; casting a larger value would be undefined.
    if (x >= 4294967295.f)
      return 4294967295u;
    return std::uint32_t(x);
  }

  // With first bin 10 and probabilities [0.5, 1, 0.2], the table covers bins 10 to 12: 12.7 falls
  // into bin 12 and gives 0.2, while 13 gives 0 and a warning. Testing the lower bound first keeps
  // the unsigned subtraction from wrapping.
  double PreMixingModule::AdjustPileupDistribution::probability(float x) const {
    const std::uint32_t bin = pileupBin(x);
    if (bin >= firstBinPileup_ && bin - firstBinPileup_ < pileupProbabilities_.size())
      return pileupProbabilities_[bin - firstBinPileup_];
    // The upper bound is computed in signed 64 bits, so an empty table starting at 0 reports -1
    // instead of a huge number.
    LogWarning("PreMixingModule") << "Got pileup event with true pileup " << x
                                  << " that is outside of the configured pileup adjustment bounds [" << firstBinPileup_
                                  << ", "
                                  << (std::int64_t(firstBinPileup_) + std::int64_t(pileupProbabilities_.size()) - 1)
                                  << "]. Using probability 0.";
    return 0.;
  }

  // Example: "pixel", "vexEE", "pileup", "ecal" become "ecal", "pixel", "vexEE". The second search
  // also keeps a name from being added twice.
  std::vector<std::string> PreMixingModule::workerOrder(const std::vector<std::string>& names) {
    std::vector<std::string> order;
    for (const char* first : {"ecal", "hcal", "strip", "pixel"})
      if (std::find(names.begin(), names.end(), first) != names.end())
        order.emplace_back(first);
    for (const auto& n : names)
      if (n != "pileup" && std::find(order.begin(), order.end(), n) == order.end())
        order.push_back(n);
    return order;
  }

  // The "pileup" set configures puWorker_ and is left out of the worker list by workerOrder.
  // Adjustment entries are checked and sorted once here, because chooseAdjustment relies on
  // ascending first runs.
  PreMixingModule::PreMixingModule(const ParameterSet& ps)
      : BMixingModule(ps),
        puWorker_(ps.getParameter<ParameterSet>("workers").getParameter<ParameterSet>("pileup"), producesCollector(),
                  consumesCollector()) {
    for (const auto& entry : ps.getParameter<std::vector<ParameterSet>>("adjustPileupDistribution")) {
      const auto firstRun = entry.getParameter<unsigned>("firstRun");
      auto probabilities = entry.getParameter<std::vector<double>>("pileupProbabilities");
      // Written as a negation so that NaN is refused too.
      for (double p : probabilities)
        if (!(p >= 0. && p <= 1.))
          throw vyr::Exception("Configuration") << "Invalid probability value " << p << " for firstRun " << firstRun
                                                << ". The probability must be >= 0. and <= 1.";
      pileupAdjusters_.emplace_back(firstRun, entry.getParameter<unsigned>("firstBinPileup"), std::move(probabilities));
    }
    // Stable: entries with the same first run keep their configured order.
    std::stable_sort(pileupAdjusters_.begin(), pileupAdjusters_.end(),
                     [](const auto& a, const auto& b) { return a.firstRun() < b.firstRun(); });

    const auto workers = ps.getParameter<ParameterSet>("workers");
    for (const auto& name : workerOrder(workers.getParameterNames())) {
      const auto set = workers.getParameter<ParameterSet>(name);
      workers_.push_back(PreMixingWorkerFactory::get()->create(set.getParameter<std::string>("workerType"), set,
                                                               producesCollector(), consumesCollector()));
    }
  }

  PreMixingModule::~PreMixingModule() = default;

  void PreMixingModule::beginRun(const Run& run, const EventSetup& setup) {
    BMixingModule::beginRun(run, setup);
    for (auto& w : workers_)
      w->beginRun(run, setup);
  }

  void PreMixingModule::beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) {
    BMixingModule::beginLuminosityBlock(lumi, setup);
    for (auto& w : workers_)
      w->beginLuminosityBlock(lumi, setup);
  }

  // Reverses the order of beginRun: the workers finish before the base class does.
  void PreMixingModule::endRun(const Run& run, const EventSetup& setup) {
    for (auto& w : workers_)
      w->endRun();
    BMixingModule::endRun(run, setup);
  }

  void PreMixingModule::initializeEvent(const Event& event, const EventSetup& setup) {
    for (auto& w : workers_)
      w->initializeEvent(event, setup);
  }

  void PreMixingModule::addSignals(const Event& event, const EventSetup& setup) {
    for (auto& w : workers_)
      w->addSignals(event, setup);
    // Without this reset the summary of the next event would not be taken from its own pile-up.
    addedPileup_ = false;
  }

  // Returns null without a table, which means that every pile-up event is accepted. The loop does
  // not stop at a match, so the last suitable entry wins: with first runs 1, 100, 100, run 150
  // gets the second entry for 100 and run 50 the one for 1. A run before the first entry throws.
  const PreMixingModule::AdjustPileupDistribution* PreMixingModule::chooseAdjustment(RunNumber_t run) const {
    if (pileupAdjusters_.empty())
      return nullptr;
    const AdjustPileupDistribution* chosen = nullptr;
    for (const auto& a : pileupAdjusters_)
      if (a.firstRun() <= run)
        chosen = &a;
    if (!chosen)
      throw vyr::Exception("LogicError") << "Encountered run " << run
                                         << ", but the first run available in the pileup adjustment configuration is "
                                         << pileupAdjusters_.front().firstRun() << ". Please fix the configuration.";
    return chosen;
  }

  // Returns whether the event was used. The draw comes before any worker sees the event, so a
  // refused one leaves no trace in workers or summary.
  bool PreMixingModule::pileWorker(const EventPrincipal& principal, int bunchCrossing, const EventSetup& setup,
                                   const AdjustPileupDistribution* adjust) {
    const PileUpEventPrincipal pep(principal, bunchCrossing, bunchSpace_);
    if (adjust) {
      const double p = adjust->probability(float(pileupBin(puWorker_.getTrueNumInteractions(pep))));
      Service<RandomNumberGenerator> rng;
      // The engine draws strictly between 0 and 1, so probability 1 accepts every event and
      // probability 0 none. Without a table no random number is used here.
      if (rng->getEngine(principal.streamID()).flat() > p)
        return false;
    }
    setupPileUpEvent(setup);
    if (!addedPileup_) {
      puWorker_.addPileupInfo(pep);
      addedPileup_ = true;
    }
    for (auto& w : workers_)
      w->addPileups(pep, setup);
    return true;
  }

  // The first source takes its number of events from the calculated pile-up counts; any other
  // active source reads one. Workers see an initialize and finalize pair per source, not per
  // crossing.
  void PreMixingModule::readCrossing(int bunchCrossing, Event& event, const EventSetup& setup,
                                     const AdjustPileupDistribution* adjust) {
    for (unsigned int s = 0; s < inputSources_.size(); ++s) {
      auto& source = inputSources_[s];
      if (!source || !source->doPileUp(bunchCrossing))
        continue;
      int count = 1;
      if (s == 0) {
        source->CalculatePileup(minBunch_, maxBunch_, pileupCounts_, TrueNumInteractions_[0], event.streamID());
        // Counts are stored from minBunch_ upward: with minBunch_ = -3, crossing -1 is at index 2.
        // at() throws if the list is too short.
        count = pileupCounts_.at(std::size_t(bunchCrossing - minBunch_));
      }
      for (auto& w : workers_)
        w->initializeBunchCrossing(event, setup, bunchCrossing);
      // The callback captures local variables by reference, so it must not be kept beyond this
      // call.
      source->readPileUp(
          event.id(), eventIds_,
          [&](const EventPrincipal& p, std::size_t) { return pileWorker(p, bunchCrossing, setup, adjust); }, count,
          event.streamID());
      for (auto& w : workers_)
        w->finalizeBunchCrossing(event, setup, bunchCrossing);
    }
  }

  void PreMixingModule::doPileUp(Event& event, const EventSetup& setup) {
    // The inner lists are cleared, not the outer container, so readCrossing can still use element
    // 0.
    for (auto& t : TrueNumInteractions_)
      t.clear();
    pileupCounts_.clear();
    eventIds_.clear();
    // Chosen before any source is read, so a run without a suitable entry fails before pile-up
    // reaches a worker.
    const AdjustPileupDistribution* adjust = chooseAdjustment(event.id().run());
    for (int bunchCrossing = minBunch_; bunchCrossing <= maxBunch_; ++bunchCrossing)
      readCrossing(bunchCrossing, event, setup, adjust);
  }

  // Workers come first, while puWorker_ still holds the summary; putPileupInfo then writes it to
  // the event.
  void PreMixingModule::put(Event& event, const EventSetup& setup) {
    for (auto& w : workers_)
      w->put(event, setup, puWorker_.getPileupSummaryInfo(), puWorker_.getBunchSpacing());
    puWorker_.putPileupInfo(event);
  }

}  // namespace edm

EDM_REGISTER_MODULE_AS(edm::PreMixingModule, "PreMixingModule");
