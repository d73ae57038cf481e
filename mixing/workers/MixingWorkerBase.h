#ifndef MIXING_WORKERS_MIXINGWORKERBASE_H
#define MIXING_WORKERS_MIXINGWORKERBASE_H

// A mixing module's worker for one kind of simulated object: it fills that kind's crossing frame
// for each event. Per event the module calls createnewEDProduct, checkSignal and addSignals, then
// for every crossing setBcrOffset, and for every source of the crossing setSourceOffset followed by
// setPileupContext and addPileups for each pile-up event, and last put.

#include "platform/framework/Event.h"
#include "platform/framework/ModuleContext.h"

namespace edm {

  // The calling context handed on to product look-ups in pile-up events.
  using ModuleCallingContext = ModuleContext;

  class MixingWorkerBase {
  public:
    MixingWorkerBase() = default;
    MixingWorkerBase(const MixingWorkerBase&) = delete;
    MixingWorkerBase& operator=(const MixingWorkerBase&) = delete;
    virtual ~MixingWorkerBase();

    virtual bool checkSignal(const Event& event) = 0;
    virtual void createnewEDProduct() = 0;
    virtual void addSignals(const Event& event) = 0;
    // The crossing and the vertex-index offset of the pile-up events that follow.
    virtual void setPileupContext(int bunchCrossing, int vertexOffset) = 0;
    virtual void addPileups(const EventPrincipal& principal, const ModuleCallingContext* context,
                            unsigned int eventNr) = 0;
    virtual void setBcrOffset() = 0;
    virtual void setSourceOffset(unsigned int source) = 0;
    virtual void put(Event& event) = 0;
    virtual void reload(int /*minBunch*/, int /*maxBunch*/, int /*bunchSpace*/) {}
  };

}  // namespace edm

#endif
