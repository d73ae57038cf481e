// The mixing's products through an event file: persistent crossing frames, pile-up summaries, the
// playback record and the bunch spacing come back unchanged; inconsistent offsets are refused.

#include <gtest/gtest.h>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/CrossingFramePlaybackInfoNew.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/eventio/EventFile.h"
#include "platform/eventio/test/Samples.h"
#include "platform/testing/ExpectThrow.h"

using namespace edm::eventio;
using namespace eventio_test;

namespace {

  // Builds a frame for crossings -1 to 1 with the same pile-up in each crossing. The crossing
  // frame is handed only the address of `signal`, so the persistent copy is made before this
  // function returns, while the caller's vector still exists.
  template <class T>
  PCrossingFrame<T> frameOf(const std::vector<T>& signal, const std::vector<T>& pileup) {
    CrossingFrame<T> cf(-1, 1, 25, "VexelHitsEE", 2);
    cf.addSignals(&signal, edm::EventID(1, 2, 3));
    cf.setIdFirstPileup(edm::EventID(7, 1, 40));
    // The offsets are recorded before the objects of their crossing are added, so each marks where
    // that crossing starts. With one pile-up object per crossing the starts are 0, 1 and 2.
    for (int bx = -1; bx <= 1; ++bx) {
      cf.setBcrOffset();
      cf.setSourceOffset(0);
      cf.addPileups(std::make_shared<const std::vector<T>>(pileup));
    }
    // One more offset closes the last crossing: three crossings give four offsets, here 0, 1, 2, 3
    // for one object each.
    cf.setBcrOffset();
    return PCrossingFrame<T>(cf);
  }

  template <class T>
  bool sameFrames(const PCrossingFrame<T>& a, const PCrossingFrame<T>& b) {
    // Offsets and scalar fields are compared with ==, while the objects go through sameItems,
    // which picks the field-by-field same() for T.
    return a.getNrSources() == b.getNrSources() && a.getBunchSpace() == b.getBunchSpace() &&
           a.getEventID() == b.getEventID() && a.getBunchRange() == b.getBunchRange() &&
           a.getSubDet() == b.getSubDet() && a.getPileupFileNr() == b.getPileupFileNr() &&
           a.getIdFirstPileup() == b.getIdFirstPileup() && a.getPileupOffsetsBcr() == b.getPileupOffsetsBcr() &&
           a.getPileupOffsetsSource() == b.getPileupOffsetsSource() && sameItems(a.getPileups(), b.getPileups()) &&
           sameItems(a.getSignals(), b.getSignals());
  }

}  // namespace

TEST(MixingProducts, ComeBackUnchangedFromAnEventFile) {
  // The order of these entries fixes the slot numbers used below. slotProduct casts without
  // checking, so each putSlot must store exactly the type registered at its position.
  edm::ProductRegistry r;
  r.add({typeid(PCrossingFrame<PCaloHit>), "", "mix", "g4SimHitsVexelHitsEE", "SIM"});
  r.add({typeid(PCrossingFrame<SimTrack>), "", "mix", "g4SimHits", "SIM"});
  r.add({typeid(PCrossingFrame<edm::HepMCProduct>), "", "mix", "generatorSmeared", "SIM"});
  r.add({typeid(std::vector<PileupSummaryInfo>), "", "mix", "", "SIM"});
  r.add({typeid(CrossingFramePlaybackInfoNew), "", "mix", "", "SIM"});
  r.add({typeid(int), "", "mix", "bunchSpacing", "SIM"});
  edm::EventPrincipal p(&r, edm::StreamID(0));
  p.reset(edm::EventID(1, 2, 3));
  const std::vector<PCaloHit> signal{PCaloHit(1u, 0.5f, 0.1f, 2.f, 3)}, pileup{PCaloHit(2u, 0.25f, 1.f, 4)};
  putSlot(p, 0, frameOf(signal, pileup));
  putSlot(p, 1, frameOf(std::vector<SimTrack>(2), std::vector<SimTrack>(1)));
  // The vector is built with emplace_back from the unique_ptr that sampleGenEvent returns; it then
  // serves as both signal and pile-up.
  std::vector<edm::HepMCProduct> gen;
  gen.emplace_back(sampleGenEvent(5, 3));
  putSlot(p, 2, frameOf(gen, gen));
  // One summary has event ids and a bunch spacing, the other leaves them at their defaults, so
  // both forms make the trip.
  putSlot(p, 3, std::vector<PileupSummaryInfo>{{-1, 3, 50.f, {edm::EventID(7, 1, 40)}, 25}, {0, 0, 50.f}});
  CrossingFramePlaybackInfoNew playback(-1, 1, 1);
  playback.setInfo(0, 0, {edm::SecondaryEventIDAndFileInfo(edm::EventID(7, 1, 41), 99)});
  putSlot(p, 4, playback);
  putSlot(p, 5, 25);

  // Pairs each registered product with the serializer found for its type, in registry order, so
  // that the indices 0 to 5 given to writeEvent mean the same products here as in the principal.
  std::vector<StoredProductDescription> stored;
  for (const auto& d : r.products())
    stored.push_back({ProductSerializerRegistry::instance().find(d.type), d.moduleLabel, d.instance, d.process});
  {
    // The block ends the writer's life, after an explicit close, before the chain opens the same
    // file.
    EventFileWriter writer("mixing.vxe", Compression::Zstd, 3);
    writer.writeRegistry(stored);
    writer.writeEvent(p, {0, 1, 2, 3, 4, 5});
    writer.close();
  }
  EventFileChain chain({"mixing.vxe"});
  // The second principal is laid out by the registry the chain provides, not by r, so the
  // comparisons below also check that products return to the same slots.
  edm::EventPrincipal q(&chain.registry(), edm::StreamID(0));
  q.reset(chain.eventID(0));
  chain.readEvent(0, q);
  EXPECT_TRUE(sameFrames(slotProduct<PCrossingFrame<PCaloHit>>(p, 0), slotProduct<PCrossingFrame<PCaloHit>>(q, 0)));
  EXPECT_TRUE(sameFrames(slotProduct<PCrossingFrame<SimTrack>>(p, 1), slotProduct<PCrossingFrame<SimTrack>>(q, 1)));
  EXPECT_TRUE(sameFrames(slotProduct<PCrossingFrame<edm::HepMCProduct>>(p, 2),
                         slotProduct<PCrossingFrame<edm::HepMCProduct>>(q, 2)));
  EXPECT_EQ(slotProduct<std::vector<PileupSummaryInfo>>(p, 3), slotProduct<std::vector<PileupSummaryInfo>>(q, 3));
  const auto& back = slotProduct<CrossingFramePlaybackInfoNew>(q, 4);
  EXPECT_EQ(back.getEvents(0, 0), playback.getEvents(0, 0));
  EXPECT_EQ(back.getNumberOfEvents(0, 0), 1u);
  EXPECT_EQ(slotProduct<int>(q, 5), 25);
  EXPECT_EQ(chain.products()[3].serializer->persistentName(), "PileupSummaryInfos");
}

TEST(MixingProducts, AFrameWhoseOffsetsPassItsObjectsIsRefused) {
  // Works on the serializer directly, without a file. A missing one stops the test here, because s
  // is dereferenced below.
  const auto* s = ProductSerializerRegistry::instance().find(typeid(PCrossingFrame<PCaloHit>));
  ASSERT_NE(s, nullptr);
  // A frame with offsets (0, 1, 2, 3) over one pile-up hit: written as it is, read back refused.
  std::vector<PCaloHit> one{PCaloHit(2u, 0.25f, 1.f, 4)};
  auto frame = frameOf(one, one);
  std::vector<PCaloHit> none;
  // The lambda is instantiated for every field type, so `if constexpr` keeps the assignment out of
  // those where it would not compile; the name then selects the pile-up. Emptying it leaves
  // offsets up to 3 with no objects behind them.
  frame.visitFields([&](const char* name, auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::vector<PCaloHit>>)
      if (std::string(name) == "pileups")
        field = none;
  });
  std::vector<char> bytes;
  s->write(edm::detail::Wrapper<PCrossingFrame<PCaloHit>>(std::make_unique<PCrossingFrame<PCaloHit>>(frame)), bytes);
  EXPECT_THROW_CATEGORY(s->read(bytes.data(), bytes.size()), "FileReadError", "PCaloHitPCrossingFrame",
                        "crossing offsets outside");
  // A buffer one byte short must be refused too; here only the category and the product name are
  // checked.
  EXPECT_THROW_CATEGORY(s->read(bytes.data(), bytes.size() - 1), "FileReadError", "PCaloHitPCrossingFrame");
}
