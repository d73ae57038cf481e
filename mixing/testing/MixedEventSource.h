#ifndef MIXING_TESTING_MIXEDEVENTSOURCE_H
#define MIXING_TESTING_MIXEDEVENTSOURCE_H

// Test fixture: a producer that puts crossing frames as the mixing module would, with objects of
// known content, so that the readers of mixed events can be checked line by line. Registered by
// each test that uses it:  EDM_REGISTER_MODULE_AS(mixtest::MixedEventSource, "MixedEventSource");
//
//   "mix": { "@type": "MixedEventSource", "window": [-2, 2], "signals": 2, "pileups": [1, 0, 2, 1, 0],
//            "frames": ["g4SimHits", "g4SimHitsTrackerHitsTECHighTof", "generatorSmeared", ...],
//            "persistentTracks": true, "trackList": true }
//
// Per frame instance: "g4SimHits" gives CrossingFrame<SimTrack> and CrossingFrame<SimVertex>,
// "generatorSmeared" CrossingFrame<edm::HepMCProduct>, "g4SimHitsEcalHitsEB" CrossingFrame<PCaloHit>
// and any other instance CrossingFrame<PSimHit>. The signal objects are put as std::vector<T>
// under "signal" + instance. Object n of a kind (counted over signals, then pile-ups) carries n in
// its fields; the k-th pile-up object of crossing b comes from event k of that crossing.
// "persistentTracks" also puts PCrossingFrame<SimTrack> "g4SimHits", "trackList" the signal
// tracks as std::vector<SimTrack> "g4SimHits".

#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/ModuleKinds.h"

namespace mixtest {

  inline void make(SimTrack& o, int n) { o = SimTrack(11, math::XYZTLorentzVectorD(0, 0, n, n), n, 100 + n); }
  inline void make(SimVertex& o, int n) { o = SimVertex(math::XYZVectorD(n, 0, 0), float(n), n - 1); }
  inline void make(PSimHit& o, int n) {
    o = PSimHit(Local3DPoint(0, 0, 0), Local3DPoint(0, 0, 1), 1.f, 0.5f * float(n), 0.001f, 13, 1000u + unsigned(n),
                unsigned(n), 0.f, 0.f);
  }
  inline void make(PCaloHit& o, int n) { o = PCaloHit(2000u + unsigned(n), 0.1f, 0.25f * float(n), n); }
  inline void make(edm::HepMCProduct& o, int n) {
    HepMC3::GenEvent evt(HepMC3::Units::GEV, HepMC3::Units::MM);
    evt.set_event_number(n);
    auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(n, 2 * n, 3 * n, 0));
    v->add_particle_in(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 0, 7000, 7000), 2212, 4));
    v->add_particle_out(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(1, 0, 1, 2), 211, 1));
    v->add_particle_out(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(-1, 0, 1, 2), -211, 1));
    evt.add_vertex(v);
    o = edm::HepMCProduct(std::make_unique<HepMC::GenEvent>(std::move(evt)));
  }
  template <typename T>
  void stamp(T& o, int bunchCrossing, int event) {
    if constexpr (std::is_same_v<T, edm::HepMCProduct>) {
      const HepMC::FourVector shift(0.1 * event, 0.2, bunchCrossing, 0);
      o.applyVtxGen(&shift);  // pile-up generator events carry a smeared vertex
    } else {
      o.setEventId(EncodedEventId(bunchCrossing, event));
      if constexpr (std::is_same_v<T, PSimHit>)
        o.setTof(o.timeOfFlight() + 25.f * float(bunchCrossing));
    }
  }

  class MixedEventSource : public edm::stream::EDProducer<> {
  public:
    explicit MixedEventSource(const edm::ParameterSet& ps)
        : window_(ps.getParameter<std::vector<int>>("window")),
          signals_(ps.getParameter<int>("signals")),
          pileups_(ps.getParameter<std::vector<int>>("pileups")),
          frames_(ps.getParameter<std::vector<std::string>>("frames")),
          persistentTracks_(ps.getUntrackedParameter<bool>("persistentTracks", false)),
          trackList_(ps.getUntrackedParameter<bool>("trackList", false)) {
      for (const auto& f : frames_) {
        if (f == "g4SimHits") {
          declare<SimTrack>(f);
          declare<SimVertex>(f);
        } else if (f == "generatorSmeared") {
          declare<edm::HepMCProduct>(f);
        } else if (f == "g4SimHitsEcalHitsEB") {
          declare<PCaloHit>(f);
        } else {
          declare<PSimHit>(f);
        }
      }
      if (persistentTracks_)
        produces<PCrossingFrame<SimTrack>>("g4SimHits");
      if (trackList_)
        produces<std::vector<SimTrack>>("g4SimHits");
    }

    void produce(edm::Event& e, const edm::EventSetup&) override {
      for (const auto& f : frames_) {
        if (f == "g4SimHits") {
          auto tracks = frame<SimTrack>(e, f);
          if (persistentTracks_)
            e.put(std::make_unique<PCrossingFrame<SimTrack>>(*tracks), f);
          if (trackList_) {
            auto list = std::make_unique<std::vector<SimTrack>>(std::size_t(signals_));
            for (std::size_t i = 0; i < list->size(); ++i)
              make((*list)[i], int(i));
            e.put(std::move(list), f);
          }
          e.put(std::move(tracks), f);
          e.put(frame<SimVertex>(e, f), f);
        } else if (f == "generatorSmeared") {
          e.put(frame<edm::HepMCProduct>(e, f), f);
        } else if (f == "g4SimHitsEcalHitsEB") {
          e.put(frame<PCaloHit>(e, f), f);
        } else {
          e.put(frame<PSimHit>(e, f), f);
        }
      }
    }

  private:
    template <typename T>
    void declare(const std::string& instance) {
      produces<std::vector<T>>("signal" + instance);
      produces<CrossingFrame<T>>(instance);
    }
    template <typename T>
    std::unique_ptr<CrossingFrame<T>> frame(edm::Event& e, const std::string& instance) {
      int n = 0;
      auto signal = std::make_unique<std::vector<T>>(std::size_t(signals_));
      for (auto& o : *signal)
        make(o, n++);
      const auto put = e.put(std::move(signal), "signal" + instance);
      auto cf = std::make_unique<CrossingFrame<T>>(window_.at(0), window_.at(1), 25, instance, 1);
      cf->addSignals(put.product(), e.id());
      for (int b = window_.at(0); b <= window_.at(1); ++b) {
        cf->setBcrOffset();
        cf->setSourceOffset(0);
        const int count = pileups_.at(std::size_t(b - window_.at(0)));
        auto objects = std::make_shared<std::vector<T>>(std::size_t(count));
        for (int k = 0; k < count; ++k) {
          make((*objects)[std::size_t(k)], n++);
          stamp((*objects)[std::size_t(k)], b, k);
        }
        cf->addPileups(std::move(objects));
      }
      return cf;
    }

    std::vector<int> window_;
    int signals_;
    std::vector<int> pileups_;
    std::vector<std::string> frames_;
    bool persistentTracks_, trackList_;
  };

}  // namespace mixtest

#endif
