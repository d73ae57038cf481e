#ifndef PLATFORM_MIXING_PILEUPEVENTPRINCIPAL_H
#define PLATFORM_MIXING_PILEUPEVENTPRINCIPAL_H

// One pile-up event as the mixing module hands it to its accumulators: products read by label
// from the wrapped event principal, the bunch crossing it is mixed into, its number within that
// crossing, and the stream (that of the wrapped principal, which the mixing stream reads into).

#include "platform/framework/Event.h"
#include "platform/framework/TypeName.h"

namespace edm {

  class PileUpEventPrincipal {
  public:
    PileUpEventPrincipal(const EventPrincipal& principal, int bunchCrossing, int bunchSpacing,
                         unsigned int eventNumber = 0)
        : principal_(principal),
          bunchCrossing_(bunchCrossing),
          bunchSpacing_(bunchSpacing),
          eventNumber_(eventNumber) {}

    const EventPrincipal& principal() const { return principal_; }
    const EventID& id() const { return principal_.id(); }
    StreamID streamID() const { return principal_.streamID(); }
    int bunchCrossing() const { return bunchCrossing_; }
    // Number of the event among the pile-up events of its crossing (0 first).
    unsigned int eventNumber() const { return eventNumber_; }
    // Time shift of the crossing (ns).
    int bunchCrossingXbunchSpace() const { return bunchCrossing_ * bunchSpacing_; }

    template <typename T>
    bool getByLabel(const InputTag& tag, Handle<T>& handle) const {
      const int index = principal_.registry().find(typeid(T), tag);
      const auto* w = index < 0 ? nullptr : static_cast<const detail::Wrapper<T>*>(principal_.slot(index));
      if (!w) {
        handle = Handle<T>::failed(detail::notFoundMessage(typeName<T>(), tag, "not in this pile-up event"));
        return false;
      }
      handle = Handle<T>(w->product.get(), ProductID(index + 1));
      return true;
    }

  private:
    const EventPrincipal& principal_;
    int bunchCrossing_;
    int bunchSpacing_;
    unsigned int eventNumber_;
  };

}  // namespace edm

#endif
