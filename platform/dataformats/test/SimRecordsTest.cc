#include <gtest/gtest.h>

#include <HepMC3/GenParticle.h>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"

namespace {

  struct EventIdCase {
    int crossing;
    int event;
    std::uint32_t raw;
  };

  class EncodedEventIdTest : public ::testing::TestWithParam<EventIdCase> {};

  TEST_P(EncodedEventIdTest, EncodesAndDecodes) {
    const auto& c = GetParam();
    const EncodedEventId id(c.crossing, c.event);
    EXPECT_EQ(id.rawId(), c.raw);
    EXPECT_EQ(id.bunchCrossing(), c.crossing);
    EXPECT_EQ(id.event(), c.event);
    EXPECT_EQ(EncodedEventId(c.raw), id);
  }

  INSTANTIATE_TEST_SUITE_P(Words, EncodedEventIdTest,
                           ::testing::Values(EventIdCase{0, 0, 0u}, EventIdCase{-2, 5, 0x80020005u},
                                             EventIdCase{3, 65535, 0x0003ffffu}, EventIdCase{-12, 1, 0x800c0001u}));

  TEST(SimRecordsTest, CaloHitKeepsItsFields) {
    PCaloHit hit(0x81234567u, 0.25f, 3.5f, 42);
    EXPECT_EQ(hit.id(), 0x81234567u);
    EXPECT_FLOAT_EQ(hit.energy(), 0.25f);
    EXPECT_FLOAT_EQ(hit.time(), 3.5f);
    EXPECT_EQ(hit.geantTrackId(), 42);
    EXPECT_EQ(hit.eventId().rawId(), 0u);
    hit.setEventId(EncodedEventId(-1, 7));
    hit.setTime(float(double(hit.time()) - 25.0));
    EXPECT_EQ(hit.eventId().bunchCrossing(), -1);
    EXPECT_FLOAT_EQ(hit.time(), -21.5f);

    const PCaloHit split(1u, 0.3f, 0.1f, 0.f, -3);
    EXPECT_FLOAT_EQ(split.energy(), 0.4f);
    EXPECT_NEAR(split.energyEM(), 0.3, 1e-6);
    EXPECT_NEAR(split.energyHad(), 0.1, 1e-6);
    EXPECT_EQ(split.geantTrackId(), -3);
  }

  TEST(SimRecordsTest, SimHitTrackAndVertex) {
    PSimHit hit(Local3DPoint(0, 0, -0.1f), Local3DPoint(0, 0, 0.1f), 5.f, 30.7f, 1e-4f, 13, 77u, 9u, 0.1f, 0.2f);
    EXPECT_FLOAT_EQ(hit.timeOfFlight(), 30.7f);
    EXPECT_EQ(hit.trackId(), 9u);
    EXPECT_EQ(hit.detUnitId(), 77u);
    EXPECT_FLOAT_EQ(hit.localPosition().z(), 0.f);

    SimTrack track(22, math::XYZTLorentzVectorD(0, 0, 10, 10), 3, 0);
    EXPECT_EQ(track.type(), 22);
    EXPECT_EQ(track.vertIndex(), 3);
    EXPECT_EQ(track.genpartIndex(), 0);
    EXPECT_FALSE(track.noGenpart());
    EXPECT_FALSE(track.crossedBoundary());
    track.setCrossedBoundaryPosMom(0, math::XYZPointD(1, 2, 320), math::XYZTLorentzVectorD(0, 0, 10, 10));
    EXPECT_TRUE(track.crossedBoundary());
    EXPECT_DOUBLE_EQ(track.getPositionAtBoundary().Z(), 320.);
    EXPECT_TRUE(SimTrack().noVertex());

    SimVertex vertex(math::XYZVectorD(0.1, 0.2, 0.3), 0.1f, -1, 4u);
    EXPECT_TRUE(vertex.noParent());
    EXPECT_EQ(vertex.vertexId(), 4u);
    vertex.setTof(float(vertex.position().E() + 25.0));
    EXPECT_EQ(vertex.position().E(), double(25.1f));
    EXPECT_DOUBLE_EQ(vertex.position().Pz(), 0.3);
  }

  // A two-vertex event: the collision vertex (one incoming beam particle) and a decay vertex.
  std::unique_ptr<HepMC::GenEvent> makeEvent(bool markSignal) {
    auto evt = std::make_unique<HepMC::GenEvent>();
    auto& e = evt->hepmc3();
    auto beam = std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 0, 7000, 7000), 2212, 4);
    auto gamma = std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(1, 0, 10, 10.05), 22, 1);
    auto pion = std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 1, 20, 20.1), 211, 2);
    auto muon = std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 1, 20, 20.1), -13, 1);
    auto v1 = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0.1, 0.2, 1.0, 0.));
    v1->add_particle_in(beam);
    v1->add_particle_out(gamma);
    v1->add_particle_out(pion);
    auto v2 = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(5, 5, 50, 1.));
    v2->add_particle_in(pion);
    v2->add_particle_out(muon);
    e.add_vertex(v1);
    e.add_vertex(v2);
    if (markSignal)
      evt->set_signal_process_vertex(v2);
    return evt;
  }

  TEST(SimRecordsTest, GenEventAdapterOverHepMC3) {
    const auto evt = makeEvent(true);
    EXPECT_EQ(evt->vertices_size(), 2u);
    EXPECT_EQ(evt->particles_size(), 4u);
    std::vector<double> zs;
    std::vector<int> ins;
    for (auto it = evt->vertices_begin(); it != evt->vertices_end(); ++it) {
      zs.push_back((*it)->position().z());
      ins.push_back((*it)->particles_in_size());
    }
    EXPECT_EQ(zs, (std::vector<double>{1.0, 50.0}));
    EXPECT_EQ(ins, (std::vector<int>{1, 1}));
    const auto signal = evt->signal_process_vertex();
    ASSERT_TRUE(signal);
    EXPECT_DOUBLE_EQ(signal.position().z(), 50.0);
    EXPECT_FALSE(makeEvent(false)->signal_process_vertex());
  }

  TEST(SimRecordsTest, ProductCopiesAndSmearsOnce) {
    edm::HepMCProduct product(makeEvent(true).release());
    EXPECT_FALSE(product.isVtxGenApplied());
    edm::HepMCProduct copy(new HepMC::GenEvent(*product.GetEvent()));
    const HepMC::FourVector shift(1., 2., 3., 4.);
    copy.applyVtxGen(&shift);
    copy.applyVtxGen(&shift);
    EXPECT_TRUE(copy.isVtxGenApplied());
    auto first = *copy.GetEvent()->vertices_begin();
    EXPECT_DOUBLE_EQ(first.position().x(), 1.1);
    EXPECT_DOUBLE_EQ(first.position().z(), 4.0);
    EXPECT_DOUBLE_EQ(first.position().t(), 4.0);
    // The original is untouched: the copy owns its own HepMC3 event.
    EXPECT_DOUBLE_EQ((*product.GetEvent()->vertices_begin()).position().z(), 1.0);
    const edm::HepMCProduct copied(copy);
    EXPECT_TRUE(copied.isVtxGenApplied());
    EXPECT_EQ(copied.GetEvent()->vertices_size(), 2u);
  }

}  // namespace
