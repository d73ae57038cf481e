// The products of the mixing that event files store: persistent crossing frames of the simulated
// objects and generator events, the pile-up summaries, the playback record and the bunch spacing.
// They list their fields themselves (visitFields), which Serialization.h turns into Boost
// serialization.

#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/eventio/StoredProduct.h"

#include <cstring>

// Offsets index the pile-up objects: every offset within them, crossings in order.
template <class T>
const char* checkStored(PCrossingFrame<T>& f) {
  const std::size_t n = f.getPileups().size();
  const auto& bcr = f.getPileupOffsetsBcr();
  for (std::size_t i = 0; i < bcr.size(); ++i)
    if (bcr[i] > n || (i && bcr[i] < bcr[i - 1]))
      return "crossing offsets outside the pile-up objects or out of order";
  for (const auto& source : f.getPileupOffsetsSource())
    for (unsigned offset : source)
      if (offset > n)
        return "source offsets outside the pile-up objects";
  if (f.getBunchRange().first > f.getBunchRange().second)
    return "a bunch-crossing range whose first crossing is after its last";
  return nullptr;
}

// The slots are the sources times the crossings, filled in the recorded order with as many events
// as the list holds.
inline const char* checkStored(CrossingFramePlaybackInfoNew& p) {
  const std::vector<std::size_t>* sizes = nullptr;
  const std::vector<std::size_t>* order = nullptr;
  p.visitFields([&](const char* name, auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::vector<std::size_t>>)
      (std::strcmp(name, "sizes") == 0 ? sizes : order) = &field;
  });
  if (p.getNBcrossings() < 0 || sizes->size() != std::size_t(p.getMaxNbSources()) * std::size_t(p.getNBcrossings()))
    return "slot sizes that do not match sources times crossings";
  std::size_t total = 0;
  for (std::size_t k : *order) {
    if (k >= sizes->size())
      return "a filled slot outside the slots";
    if ((*sizes)[k] > p.getEventInfo().size() - total)
      return "more events in the slots than in the event list";
    total += (*sizes)[k];
  }
  return nullptr;
}

VEXEL_STORED_PRODUCT(PCrossingFrame<PCaloHit>, "PCaloHitPCrossingFrame");
VEXEL_STORED_PRODUCT(PCrossingFrame<PSimHit>, "PSimHitPCrossingFrame");
VEXEL_STORED_PRODUCT(PCrossingFrame<SimTrack>, "SimTrackPCrossingFrame");
VEXEL_STORED_PRODUCT(PCrossingFrame<SimVertex>, "SimVertexPCrossingFrame");
VEXEL_STORED_PRODUCT(PCrossingFrame<edm::HepMCProduct>, "edmHepMCProductPCrossingFrame");
VEXEL_STORED_PRODUCT(std::vector<PileupSummaryInfo>, "PileupSummaryInfos");
VEXEL_STORED_PRODUCT(CrossingFramePlaybackInfoNew, "CrossingFramePlaybackInfoNew");
VEXEL_STORED_PRODUCT(int, "int");
