#ifndef MIXING_WORKERS_MIXINGWORKER_H
#define MIXING_WORKERS_MIXINGWORKER_H

// The worker that fills the crossing frame of one kind of simulated object T (SimTrack, SimVertex,
// PCaloHit, PSimHit: collections std::vector<T>; edm::HepMCProduct: one product per event).
//
// The signal objects are read from the signal event with the first of the input tags that finds
// them; the objects of each pile-up event are copied, given their crossing's offsets
// (edm::detail::doTheOffset) and kept by the frame. The frame is put under the worker's label.

#include <memory>
#include <string>
#include <vector>

#include "mixing/workers/Adjuster.h"
#include "mixing/workers/MixingWorkerBase.h"
#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/MessageLogger.h"

namespace edm {

  struct MixingWorkerConfig {
    int minBunch = 0;
    int maxBunch = 0;
    int bunchSpace = 25;
    std::string subdet;  // sub-detector name kept in the frame
    std::string label;   // instance label of the frame put
    unsigned int maxNbSources = 1;
    std::vector<InputTag> tags;  // where the objects may be found, in order
    bool wrap = false;           // tracker hits: wrap the time of flight into the bunch spacing
  };

  template <typename T>
  class MixingWorker : public MixingWorkerBase {
  public:
    MixingWorker(MixingWorkerConfig config, ProducesCollector producer)
        : config_(std::move(config)), token_(producer.produces<CrossingFrame<T>>(config_.label)) {}

    const std::vector<InputTag>& tags() const { return config_.tags; }
    const std::string& label() const { return config_.label; }
    // The frame being filled (null between put and the next createnewEDProduct).
    const CrossingFrame<T>* frame() const { return crFrame_.get(); }

    void createnewEDProduct() override {
      crFrame_ = std::make_unique<CrossingFrame<T>>(config_.minBunch, config_.maxBunch, config_.bunchSpace,
                                                    config_.subdet, config_.maxNbSources);
    }
    bool checkSignal(const Event& event) override {
      Handle<std::vector<T>> h;
      for (const auto& tag : config_.tags)
        if (event.getByLabel(tag, h))
          return true;
      return false;
    }
    void addSignals(const Event& event) override {
      Handle<std::vector<T>> h;
      for (const auto& tag : config_.tags)
        if (event.getByLabel(tag, h)) {
          crFrame_->addSignals(h.product(), event.id());
          return;
        }
      crFrame_->setEventID(event.id());
    }
    void setPileupContext(int bunchCrossing, int vertexOffset) override {
      bunchCrossing_ = bunchCrossing;
      vertexOffset_ = vertexOffset;
    }
    void addPileups(const EventPrincipal& principal, const ModuleCallingContext*, unsigned int eventNr) override {
      for (const auto& tag : config_.tags) {
        const int index = principal.registry().find(typeid(std::vector<T>), tag);
        const auto* w = index < 0
                            ? nullptr
                            : static_cast<const detail::Wrapper<std::vector<T>>*>(principal.slot(unsigned(index)));
        if (!w)
          continue;
        auto copy = std::make_shared<std::vector<T>>(*w->product);
        detail::doTheOffset(config_.bunchSpace, bunchCrossing_, *copy, eventNr, vertexOffset_, config_.wrap);
        crFrame_->addPileups(std::move(copy));
        return;
      }
    }
    void setBcrOffset() override { crFrame_->setBcrOffset(); }
    void setSourceOffset(unsigned int source) override { crFrame_->setSourceOffset(source); }
    void put(Event& event) override { event.put(token_, std::move(crFrame_)); }

  private:
    MixingWorkerConfig config_;
    EDPutTokenT<CrossingFrame<T>> token_;
    std::unique_ptr<CrossingFrame<T>> crFrame_;
    int bunchCrossing_ = 0;
    int vertexOffset_ = 0;
  };

  // The generator event: one product per event, looked up by the tags in order.
  template <>
  bool MixingWorker<HepMCProduct>::checkSignal(const Event& event);
  template <>
  void MixingWorker<HepMCProduct>::addSignals(const Event& event);
  template <>
  void MixingWorker<HepMCProduct>::addPileups(const EventPrincipal& principal, const ModuleCallingContext* context,
                                              unsigned int eventNr);

}  // namespace edm

#endif
