/*
 * Builds repeatable event contents and compares them exactly after a round trip. A principal is
 * created over sampleRegistry, given its event id by the caller, and filled by fillSample through
 * putSlot; samePrincipals then reads two such principals with slotProduct and compares them item
 * by item through the same() overloads. The Product values tie these steps together: they are slot
 * numbers, so the order of registration, the type put in each slot and the type read from it must
 * agree. Contents depend only on the event number and the hit count, so equal arguments give equal
 * events.
 */
#ifndef PLATFORM_EVENTIO_TEST_SAMPLES_H
#define PLATFORM_EVENTIO_TEST_SAMPLES_H

// Products of every stored type with varied contents, a registry and principal that hold them,
// and field-by-field comparisons, for the event-file tests and benchmarks.

#include <HepMC3/Data/GenEventData.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/PVexSimAccumulator.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/dataformats/VexFrameCollection.h"
#include "platform/framework/Event.h"
#include "platform/framework/TypeName.h"

namespace eventio_test {

  // The registry positions of the sample products.
  enum Product { kCaloHits, kSimHits, kTracks, kVertices, kGenerator, kDigis, kAccumulator, kNProducts };

  // The add calls below must keep the order of the Product enumerators, since fillSample and
  // samePrincipals use those as positions in this registry. A new type needs an enumerator before
  // kNProducts, an add call at the same position, a filling step and a comparison.
  inline edm::ProductRegistry sampleRegistry(const std::string& process = "SIM") {
    edm::ProductRegistry r;
    r.setProcessName(process);
    // The pointer argument carries nothing but a type: the callers pass null, and T is recovered
    // by removing the pointer, so it is never dereferenced.
    auto add = [&](auto* tag, const char* label, const char* instance) {
      using T = std::remove_pointer_t<decltype(tag)>;
      r.add({typeid(T), edm::typeName<T>(), label, instance, process});
    };
    add((std::vector<PCaloHit>*)nullptr, "g4SimHits", "VexelHitsEE");
    add((std::vector<PSimHit>*)nullptr, "g4SimHits", "TrackerHits");
    add((std::vector<SimTrack>*)nullptr, "g4SimHits", "");
    add((std::vector<SimVertex>*)nullptr, "g4SimHits", "");
    add((edm::HepMCProduct*)nullptr, "generator", "");
    add((VexFrameCollection*)nullptr, "mix", "EE");
    add((PVexSimAccumulator*)nullptr, "premix", "EE");
    return r;
  }

  // Moves the value into a heap object owned by a wrapper, which the principal takes over. T is
  // deduced from the argument, so that must have exactly the registered type. Passing a named
  // object without std::move copies it and leaves the caller's own usable for later comparison.
  template <class T>
  void putSlot(edm::EventPrincipal& p, unsigned index, T value) {
    p.setSlot(index, std::make_unique<edm::detail::Wrapper<T>>(std::make_unique<T>(std::move(value))));
  }
  // The cast is unchecked: the slot must be filled and must hold a T. The reference points into
  // the principal's product, so it is good only while that product stays in its slot.
  template <class T>
  const T& slotProduct(const edm::EventPrincipal& p, unsigned index) {
    return *static_cast<const edm::detail::Wrapper<T>*>(p.slot(index))->product;
  }

  // Makes an event with a single vertex that has outgoing particles only. For n = 5 the vertex
  // lies at (0.5, -0.2, 3.5, 0), and particle 1 has pz = 0.3 - 5 = -4.7 and energy 11.
  inline std::unique_ptr<HepMC::GenEvent> sampleGenEvent(int n, int particles) {
    auto event = std::make_unique<HepMC::GenEvent>();
    event->set_event_number(n);
    auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(0.1 * n, -0.2, 3.5, 0.));
    for (int i = 0; i < particles; ++i) {
      auto part = std::make_shared<HepMC3::GenParticle>(
          HepMC3::FourVector(std::cos(i) * (1 + i), std::sin(i) * (1 + i), 0.3 * i - n, 10. + i), i % 2 ? 22 : -211, 1);
      // The mass is set explicitly because the made-up momentum and energy need not give it: even
      // particles get 0.1395704, odd ones 0.
      part->set_generated_mass(i % 2 ? 0. : 0.1395704);
      v->add_particle_out(part);
    }
    // HepMC3 assigns the vertex its id, and takes in the attached particles, when the vertex joins
    // the event. It is therefore filled first, then added, and only then named as the signal
    // vertex, whose id same() compares.
    event->hepmc3().add_vertex(v);
    event->set_signal_process_vertex(v);
    return event;
  }

  // Event n of the samples, `hits` calorimeter hits (and proportionally many of the rest).
  inline void fillSample(edm::EventPrincipal& p, int n, int hits = 50) {
    // Ids shift with n, so events differ even at equal indices. The first argument of
    // EncodedEventId cycles through -2 to 2, which puts negative values into the stored data as
    // well.
    std::vector<PCaloHit> calo;
    for (int i = 0; i < hits; ++i) {
      PCaloHit h(0x20000000u + 37u * i + n, 0.001f * (i + 1), 0.0004f * i, 1.5f + 0.1f * i, i % 7, i % 3);
      h.setEventId(EncodedEventId(i % 5 - 2, n));
      calo.push_back(h);
    }
    putSlot(p, kCaloHits, std::move(calo));
    std::vector<PSimHit> sim;
    // Integer division plus one: 50 hits give 6 entries, and 0 hits still give 1. With hits = 0
    // the calorimeter hits, digis and accumulator are thus empty while the other products are not.
    for (int i = 0; i < hits / 10 + 1; ++i) {
      PSimHit h(Local3DPoint(0.1f * i, -0.2f, 1.f), Local3DPoint(0.2f, 0.3f * i, -1.f), 2.5f + i, 3.f, 1e-4f, 13,
                1000u + i, unsigned(i), 0.5f, -1.2f, 2);
      h.setEventId(EncodedEventId(-1, i));
      sim.push_back(h);
    }
    putSlot(p, kSimHits, std::move(sim));
    std::vector<SimTrack> tracks;
    std::vector<SimVertex> vertices;
    // Even tracks are charged and have no boundary crossing, odd ones are neutral and have one, so
    // both states are stored. Track ids start at 1, and the first vertex has parent index -1.
    for (int i = 0; i < hits / 10 + 1; ++i) {
      SimTrack t(i % 2 ? 22 : 211, math::XYZTLorentzVectorD(1. + i, -2., 3.5 * n, 20.), 0, i, i % 2 ? 0.f : 1.f);
      t.setTrackId(unsigned(i + 1));
      if (i % 2)
        t.setCrossedBoundaryPosMom(i, math::XYZPointD(10., 20. + i, 320.), math::XYZTLorentzVectorD(1., 2., 3., 4.));
      tracks.push_back(t);
      SimVertex v(math::XYZVectorD(0.01 * i, -0.02, 1.5 + n), 0.25f * i, i - 1, unsigned(i));
      v.setProcessType(unsigned(i % 4));
      v.setEventId(EncodedEventId(2, i));
      vertices.push_back(v);
    }
    putSlot(p, kTracks, std::move(tracks));
    putSlot(p, kVertices, std::move(vertices));
    // At least two particles are generated, even without hits; the default of 50 gives 7.
    putSlot(p, kGenerator, edm::HepMCProduct(sampleGenEvent(n, hits / 10 + 2)));
    VexFrameCollection digis;
    // Frames alternate between 15 and 5 as constructor argument, so the collection is not uniform;
    // the inner loop therefore follows the size each frame reports. For i = 2, s = 3, n = 1 the
    // raw sample is 262 + 21 + 1 = 284.
    for (int i = 0; i < hits; ++i) {
      VexDigiFrame f(DetId(0x20000000u + 11u * i), i % 2 ? 5 : 15);
      f.setPresamples(i % 3);
      for (int s = 0; s < f.size(); ++s)
        f[s] = VexSample(std::uint32_t(i * 131 + s * 7 + n));
      digis.push_back(f);
    }
    putSlot(p, kDigis, std::move(digis));
    PVexSimAccumulator acc;
    // The sample index wraps at 15 while charge and time keep growing: entry 20 has index 5,
    // charge 10 and time 25.
    for (int i = 0; i < hits; ++i)
      acc.emplace_back(0x20000000u + unsigned(i), std::uint8_t(i % 15), 0.5f * i, 1.25f * i);
    putSlot(p, kAccumulator, std::move(acc));
  }

  // Floating-point fields here and in the other overloads are compared with ==, without a
  // tolerance, because storing a value must not change it at all.
  inline bool same(const PCaloHit& a, const PCaloHit& b) {
    return a.id() == b.id() && a.energy() == b.energy() && a.energyEM() == b.energyEM() && a.time() == b.time() &&
           a.geantTrackId() == b.geantTrackId() && a.depth() == b.depth() && a.eventId() == b.eventId();
  }
  inline bool same(const PSimHit& a, const PSimHit& b) {
    auto pt = [](const Local3DPoint& x, const Local3DPoint& y) {
      return x.x() == y.x() && x.y() == y.y() && x.z() == y.z();
    };
    return pt(a.entryPoint(), b.entryPoint()) && pt(a.exitPoint(), b.exitPoint()) && a.pabs() == b.pabs() &&
           a.tof() == b.tof() && a.energyLoss() == b.energyLoss() && a.thetaAtEntry() == b.thetaAtEntry() &&
           a.phiAtEntry() == b.phiAtEntry() && a.particleType() == b.particleType() && a.detUnitId() == b.detUnitId() &&
           a.trackId() == b.trackId() && a.processType() == b.processType() && a.eventId() == b.eventId();
  }
  inline bool same4(const math::XYZTLorentzVectorD& a, const math::XYZTLorentzVectorD& b) {
    return a.Px() == b.Px() && a.Py() == b.Py() && a.Pz() == b.Pz() && a.E() == b.E();
  }
  // Boundary position and momentum are compared even for tracks that crossed no boundary, so their
  // default values have to come back too.
  inline bool same(const SimTrack& a, const SimTrack& b) {
    return a.type() == b.type() && same4(a.momentum(), b.momentum()) && a.charge() == b.charge() &&
           a.trackId() == b.trackId() && a.vertIndex() == b.vertIndex() && a.genpartIndex() == b.genpartIndex() &&
           a.eventId() == b.eventId() && a.crossedBoundary() == b.crossedBoundary() &&
           a.getIDAtBoundary() == b.getIDAtBoundary() &&
           a.getPositionAtBoundary().X() == b.getPositionAtBoundary().X() &&
           a.getPositionAtBoundary().Y() == b.getPositionAtBoundary().Y() &&
           a.getPositionAtBoundary().Z() == b.getPositionAtBoundary().Z() &&
           same4(a.getMomentumAtBoundary(), b.getMomentumAtBoundary());
  }
  inline bool same(const SimVertex& a, const SimVertex& b) {
    return same4(a.position(), b.position()) && a.parentIndex() == b.parentIndex() && a.vertexId() == b.vertexId() &&
           a.processType() == b.processType() && a.eventId() == b.eventId();
  }
  inline bool same(const VexDigiFrame& a, const VexDigiFrame& b) {
    bool s = a.id() == b.id() && a.size() == b.size() && a.presamples() == b.presamples();
    // The loop runs only while s holds, so frames of different size are never indexed and the
    // first differing sample ends it.
    for (int i = 0; s && i < a.size(); ++i)
      s = a[i].raw() == b[i].raw();
    return s;
  }
  inline bool same(const PVexSimAccumulator::Entry& a, const PVexSimAccumulator::Entry& b) {
    return a.detId == b.detId && a.sampleIndex == b.sampleIndex && a.charge == b.charge && a.time == b.time;
  }
  inline bool same(const edm::HepMCProduct& a, const edm::HepMCProduct& b) {
    // Two products without an event are equal; one with and one without are not. The code below
    // may then dereference both.
    if (!a.GetEvent() || !b.GetEvent())
      return !a.GetEvent() && !b.GetEvent();
    // HepMC3 flattens each event into plain arrays, so the graph can be compared through links1
    // and links2 instead of by walking vertices and particles.
    HepMC3::GenEventData x, y;
    a.GetEvent()->hepmc3().write_data(x);
    b.GetEvent()->hepmc3().write_data(y);
    bool s = x.event_number == y.event_number && x.particles.size() == y.particles.size() &&
             x.vertices.size() == y.vertices.size() && x.links1 == y.links1 && x.links2 == y.links2 &&
             x.attribute_name == y.attribute_name && x.attribute_string == y.attribute_string &&
             a.isVtxGenApplied() == b.isVtxGenApplied();
    // Equal sizes are already part of s, which keeps the index valid for y as well; the vertex
    // loop relies on the same condition.
    for (std::size_t i = 0; s && i < x.particles.size(); ++i)
      s = x.particles[i].pid == y.particles[i].pid && x.particles[i].status == y.particles[i].status &&
          x.particles[i].mass == y.particles[i].mass && x.particles[i].momentum == y.particles[i].momentum;
    for (std::size_t i = 0; s && i < x.vertices.size(); ++i)
      s = x.vertices[i].position == y.vertices[i].position;
    // Both events must have a signal vertex or both lack one; the ids are read only if it exists.
    const auto va = a.GetEvent()->signal_process_vertex(), vb = b.GetEvent()->signal_process_vertex();
    return s && bool(va) == bool(vb) && (!va || va.id() == vb.id());
  }

  // Compares in order, so the same items in another order count as different. Sizes must be
  // checked first, because the loop tests only a's end while advancing both iterators. Two empty
  // containers are equal.
  template <class C>
  bool sameItems(const C& a, const C& b) {
    if (a.size() != b.size())
      return false;
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j)
      if (!same(*i, *j))
        return false;
    return true;
  }
  // True when every sample product of the two principals is the same.
  inline bool samePrincipals(const edm::EventPrincipal& a, const edm::EventPrincipal& b) {
    // All seven slots of both principals must be filled beforehand, since slotProduct does not
    // test for an empty one. The chain stops at the first difference.
    return a.id() == b.id() &&
           sameItems(slotProduct<std::vector<PCaloHit>>(a, kCaloHits),
                     slotProduct<std::vector<PCaloHit>>(b, kCaloHits)) &&
           sameItems(slotProduct<std::vector<PSimHit>>(a, kSimHits), slotProduct<std::vector<PSimHit>>(b, kSimHits)) &&
           sameItems(slotProduct<std::vector<SimTrack>>(a, kTracks), slotProduct<std::vector<SimTrack>>(b, kTracks)) &&
           sameItems(slotProduct<std::vector<SimVertex>>(a, kVertices),
                     slotProduct<std::vector<SimVertex>>(b, kVertices)) &&
           same(slotProduct<edm::HepMCProduct>(a, kGenerator), slotProduct<edm::HepMCProduct>(b, kGenerator)) &&
           sameItems(slotProduct<VexFrameCollection>(a, kDigis), slotProduct<VexFrameCollection>(b, kDigis)) &&
           sameItems(slotProduct<PVexSimAccumulator>(a, kAccumulator),
                     slotProduct<PVexSimAccumulator>(b, kAccumulator));
  }

}  // namespace eventio_test

#endif
