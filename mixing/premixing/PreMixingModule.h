#ifndef MIXING_PREMIXING_PREMIXINGMODULE_H
#define MIXING_PREMIXING_PREMIXINGMODULE_H

// Pre-mixing stage 2: adds pre-mixed pile-up events (a library written by stage 1) to each signal
// event through a list of workers, one per kind of product, and copies the pile-up information of
// the first accepted pile-up event into the output.
//
//   "mixData": { "@type": "PreMixingModule", "minBunch": 0, "maxBunch": 0,
//                "input": { "type": "fixed", "averageNumber": 1, "source": { ... } },
//                "workers": { "pileup": { ... see PreMixingPileupCopy.h ... },
//                             "vexEE": { "workerType": "PreMixingVexelWorker", ... } },
//                "adjustPileupDistribution": [ { "firstRun": 1, "firstBinPileup": 10,
//                                                "pileupProbabilities": [0.5, 1, 0.2] } ] }
//
// Workers run in the order "ecal", "hcal", "strip", "pixel" (those present), then the others in
// the order of "workers". With an adjustment table, a pile-up event of true pile-up x (crossing 0,
// truncated; a negative one counts as 0) is accepted with the probability of its bin in the entry
// of the latest "firstRun" not after the signal's run; entries with the same "firstRun" keep their
// configured order (the last one applies).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixing/premixing/PreMixingPileupCopy.h"
#include "mixing/premixing/PreMixingWorker.h"
#include "platform/mixing/BMixingModule.h"

namespace edm {

  class PreMixingModule : public BMixingModule {
  public:
    explicit PreMixingModule(const ParameterSet& ps);
    ~PreMixingModule() override;

    void beginRun(const Run& run, const EventSetup& setup) override;
    void beginLuminosityBlock(const LuminosityBlock& lumi, const EventSetup& setup) override;
    void endRun(const Run& run, const EventSetup& setup) override;

    void initializeEvent(const Event& event, const EventSetup& setup) override;
    void checkSignal(const Event&) override {}
    void addSignals(const Event& event, const EventSetup& setup) override;
    void doPileUp(Event& event, const EventSetup& setup) override;
    void put(Event& event, const EventSetup& setup) override;

    class AdjustPileupDistribution {
    public:
      AdjustPileupDistribution(std::uint32_t firstRun, std::uint32_t firstBinPileup, std::vector<double> probabilities)
          : firstRun_(firstRun), firstBinPileup_(firstBinPileup), pileupProbabilities_(std::move(probabilities)) {}
      std::uint32_t firstRun() const { return firstRun_; }
      // Acceptance probability of true pile-up x (truncated; below 0 counts as 0); 0 with a
      // warning outside the table.
      double probability(float x) const;

    private:
      std::uint32_t firstRun_;
      std::uint32_t firstBinPileup_;
      std::vector<double> pileupProbabilities_;
    };

    // The names of "workers" in calling order (without "pileup").
    static std::vector<std::string> workerOrder(const std::vector<std::string>& names);
    // The whole number of a true pile-up: truncated toward zero, negative (or not a number) as 0.
    static std::uint32_t pileupBin(float x);

  private:
    const AdjustPileupDistribution* chooseAdjustment(RunNumber_t run) const;
    void readCrossing(int bunchCrossing, Event& event, const EventSetup& setup, const AdjustPileupDistribution* adjust);
    bool pileWorker(const EventPrincipal& principal, int bunchCrossing, const EventSetup& setup,
                    const AdjustPileupDistribution* adjust);

    std::vector<std::unique_ptr<PreMixingWorker>> workers_;
    PreMixingPileupCopy puWorker_;
    bool addedPileup_ = false;
    std::vector<AdjustPileupDistribution> pileupAdjusters_;
    // Per event, reused.
    std::vector<int> pileupCounts_;
    std::vector<SecondaryEventIDAndFileInfo> eventIds_;
  };

}  // namespace edm

#endif
