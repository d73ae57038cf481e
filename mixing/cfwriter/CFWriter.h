#ifndef MIXING_CFWRITER_CFWRITER_H
#define MIXING_CFWRITER_CFWRITER_H

// "CFWriter": turns the crossing frames the mixing module ("mix") made into their persistent form,
// so that mixed events can be stored.
//
//   "cfWriter": { "@type": "CFWriter", "mixObjects": {
//       "mixTracks": { "type": "SimTrack", "input": ["g4SimHits"] },
//       "mixCH": { "type": "PCaloHit", "input": ["g4SimHits:VexelHitsEE", "g4SimHits:VexelHitsHEfront"],
//                  "subdets": ["VexelHitsEE", "VexelHitsHEfront"] } } }
//
// Each kind is read from "mix" (tracks and vertices under "g4SimHits", the generator event under
// "generatorSmeared", hits under their product label: tag label + instance) and put as
// PCrossingFrame<T> under the product label of its configured input tag, the label it is declared
// with. A hit kind's "input" has one tag (used for every sub-detector) or at least as many as
// "subdets"; a shorter list is refused. A missing frame is reported and skipped.

#include <string>
#include <vector>

#include "platform/framework/ModuleKinds.h"

namespace edm {

  class CFWriter : public stream::EDProducer<> {
  public:
    explicit CFWriter(const ParameterSet& ps);
    ~CFWriter() override;

    void beginRun(const Run& run, const EventSetup& setup) override;
    void produce(Event& event, const EventSetup& setup) override;
    virtual void put(Event& event);
    virtual void branchesActivate(const std::string& friendlyName, const std::string& subdet, InputTag& tag,
                                  std::string& label);

    // Product labels of the hit kinds, in declaration order.
    const std::vector<std::string>& caloHitLabels() const { return wantedCaloHits_; }
    const std::vector<std::string>& trackerHitLabels() const { return wantedTrackerHits_; }

  private:
    void addSingle(const std::string& type, const std::vector<InputTag>& tags);
    void addHits(const ParameterSet& set, const std::string& type, const std::vector<InputTag>& tags);
    template <typename T>
    void writeFrame(Event& event, const std::string& readInstance, const std::string& putInstance,
                    const std::string& what);

    bool useSimTrack_ = false, useSimVertex_ = false, useHepMCProduct_ = false, usePCaloHit_ = false,
         usePSimHit_ = false;
    std::string trackLabel_, vertexLabel_, hepMCLabel_;
    std::vector<std::string> wantedCaloHits_;
    std::vector<std::string> wantedTrackerHits_;
  };

}  // namespace edm

#endif
