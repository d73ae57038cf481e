#ifndef MIXING_TESTANALYZERS_TESTMIXEDSOURCE_H
#define MIXING_TESTANALYZERS_TESTMIXEDSOURCE_H

// Validation of mixed events: walks the crossing frames of the mixing module ("mix"), fills
// bunch-crossing and time-of-flight histograms (TH1I), writes a sample of the objects to
// "test.log" in the working directory (rewritten by each job) and to standard output, and at the
// end of the job writes the histograms to the ROOT file "fileName" (replacing it), without the
// file service. Bunch axes: maxBunch - minBunch + 1 bins from minBunch to maxBunch + 1; time
// axes: 100 bins from 25 x minBunch to 25 x maxBunch + 50.
//
//   "testMixedSource": { "@type": "TestMixedSource", "fileName": "mixed.root", "minBunch": -5, "maxBunch": 3 }

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/rootio/TH1I.h"

namespace edm {

  class TestMixedSource : public edm::one::EDAnalyzer<> {
  public:
    // The histograms, in the order the constructor makes them.
    enum Histogram {
      kTrackSignal,
      kTrackPileups,
      kVertex,
      kPCaloHit,
      kTECHighTofSignal,
      kTECHighTofPileups,
      kCSCSignal,
      kCSCPileups,
      kTrackerTof,
      kSignalTrackerTof,
      kHepMC,
      kHistograms
    };

    explicit TestMixedSource(const edm::ParameterSet& pset);
    ~TestMixedSource() override;

    void beginJob() override;
    void analyze(const edm::Event& event, const edm::EventSetup& setup) override;
    void endJob() override;

    const TH1I& histogram(Histogram h) const { return *histograms_[h]; }

  private:
    void tracks(const edm::Event& event);
    void vertices(const edm::Event& event);
    void generatorEvents(const edm::Event& event);
    void caloHits(const edm::Event& event);
    void trackerHits(const edm::Event& event, const edm::EDGetTokenT<CrossingFrame<PSimHit>>& token,
                     const std::string& label, Histogram signal, Histogram pileups, bool timeOfFlight);

    std::string fileName_;
    int minBunch_, maxBunch_;
    std::ofstream outputFile_;
    std::array<std::unique_ptr<TH1I>, kHistograms> histograms_;
    edm::EDGetTokenT<CrossingFrame<SimTrack>> trackToken_;
    edm::EDGetTokenT<CrossingFrame<SimVertex>> vertexToken_;
    edm::EDGetTokenT<CrossingFrame<PSimHit>> tecToken_;
    edm::EDGetTokenT<CrossingFrame<PCaloHit>> caloToken_;
    edm::EDGetTokenT<CrossingFrame<PSimHit>> cscToken_;
    edm::EDGetTokenT<CrossingFrame<edm::HepMCProduct>> hepmcToken_;
  };

}  // namespace edm

#endif
