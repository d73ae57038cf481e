/*
 * Specialises the worker for the generator event, a single product per event rather than a
 * collection. The signal is looked up through the event by the tags in order, pile-up through the
 * principal's registry and slots. No offsets are applied to pile-up here, so the crossing and
 * vertex offset set on the worker have no effect for this type.
 */
#include "mixing/workers/MixingWorker.h"

namespace edm {

  namespace {
    InputTag withoutProcess(const InputTag& tag) { return InputTag(tag.label(), tag.instance(), ""); }
  }  // namespace

  template <>
  bool MixingWorker<HepMCProduct>::checkSignal(const Event& event) {
    Handle<HepMCProduct> h;
    for (const auto& tag : config_.tags)
      if (event.getByLabel(tag, h)) {
        LogInfo("MixingModule") << " Will create a CrossingFrame for HepMCProduct with "
                                << " with InputTag= " << withoutProcess(tag).encode();
        return true;
      }
    return false;
  }

  template <>
  void MixingWorker<HepMCProduct>::addSignals(const Event& event) {
    Handle<HepMCProduct> h;
    for (const auto& tag : config_.tags)
      if (event.getByLabel(tag, h)) {
        crFrame_->addSignal(h.product(), event.id());
        return;
      }
    LogInfo("MixingModule") << "!!!!!!! Did not get any signal data for HepMCProduct with "
                            << (config_.tags.empty() ? std::string("no input tag") : config_.tags.front().encode());
  }

  template <>
  void MixingWorker<HepMCProduct>::addPileups(const EventPrincipal& principal, const ModuleCallingContext*,
                                              unsigned int) {
    for (const auto& tag : config_.tags) {
      const int index = principal.registry().find(typeid(HepMCProduct), tag);
      if (index < 0)
        continue;
      // The pile-up principal is reused for the next event: the frame keeps a copy of the product.
      const auto* w = static_cast<const detail::Wrapper<HepMCProduct>*>(principal.slot(unsigned(index)));
      // The first tag known to the registry decides. An event without the product still calls
      // addPileup, with null pointers.
      if (!w || !w->product) {
        crFrame_->addPileup(nullptr, nullptr);
        return;
      }
      auto copy = std::make_shared<const HepMCProduct>(*w->product);
      // Taken before the move, which leaves copy empty; the frame gets the pointer together with
      // its owner.
      const HepMCProduct* object = copy.get();
      crFrame_->addPileup(object, std::move(copy));
      return;
    }
  }

}  // namespace edm
