#ifndef MIXING_TESTANALYZERS_TESTMIX_H
#define MIXING_TESTANALYZERS_TESTMIX_H

// Prints every mixed object of the crossing frames the mixing module ("mix") put into the event,
// with its bunch crossing, trigger flag and encoded event id, to standard output; it also walks
// two tracker-hit frames as one collection in both orders, walks a collection twice, and asks for
// a bunch range outside the frame's window (which throws "BadRunRange" by design, ending the
// event). The labels read are fixed:
//   tracks and vertices "mix:g4SimHits", tracker hits "mix:g4SimHitsTrackerHitsTECHighTof" and
//   "mix:g4SimHitsTrackerHitsTECLowTof", calorimeter hits "mix:g4SimHitsEcalHitsEB", generator
//   events "mix:generatorSmeared".
//
//   "testMix": { "@type": "TestMix", "PrintLevel": 1 }

#include <string>
#include <vector>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/MixCollection.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/ModuleKinds.h"

namespace edm {

  class TestMix : public edm::one::EDAnalyzer<> {
  public:
    explicit TestMix(const edm::ParameterSet& pset);
    ~TestMix() override;

    void analyze(const edm::Event& event, const edm::EventSetup& setup) override;

  private:
    using Hits = CrossingFrame<PSimHit>;
    // What the several-frame block leaves for the later steps.
    struct SeveralFrames {
      bool firstRead = false;                  // list A entry 0 was found
      std::vector<const Hits*> first, second;  // the frames of lists A and B
      const Hits* lastRead = nullptr;          // the tracker-hit frame read last (null: not found)
      int secondWalked = -1;                   // objects walked in the second combined collection
    };

    void hitBlock(const Hits& frame, const std::string& label) const;
    void caloBlock(const CrossingFrame<PCaloHit>& frame, const std::string& label) const;
    void trackBlock(const CrossingFrame<SimTrack>& frame) const;
    void vertexBlock(const CrossingFrame<SimVertex>& frame) const;
    void severalFramesBlock(const edm::Event& event, SeveralFrames& s) const;
    void generatorBlock(const CrossingFrame<edm::HepMCProduct>& frame) const;
    void reuseCheck(const SeveralFrames& s) const;
    void abnormalConditions(const SeveralFrames& s) const;

    int level_;
    std::vector<std::string> listA_, listB_;
    edm::EDGetTokenT<CrossingFrame<SimTrack>> trackToken_;
    edm::EDGetTokenT<CrossingFrame<SimVertex>> vertexToken_;
    edm::EDGetTokenT<Hits> hitToken_;
    edm::EDGetTokenT<CrossingFrame<PCaloHit>> caloToken_;
    std::vector<edm::EDGetTokenT<Hits>> listAToken_, listBToken_;
    edm::EDGetTokenT<CrossingFrame<edm::HepMCProduct>> hepmcToken_;
  };

}  // namespace edm

#endif
