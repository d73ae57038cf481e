/*
 * Defines how values become archive bytes and come back. A type here has a save/load pair joined
 * by split_free, or one serialize that runs in both directions; composite types hand their parts
 * back to the archive, so a generator event reaches the vector, string and flag code below. The
 * bytes carry no names or versions, so the order of fields in save, load and visitFields is the
 * file format: change it on one side only and later values are misread. readLimit must be set on
 * the reading thread before loading, because the count checks compare with it.
 */
#ifndef PLATFORM_EVENTIO_SERIALIZATION_H
#define PLATFORM_EVENTIO_SERIALIZATION_H

// Boost.Serialization of the value types that stored products are made of, for the binary
// archives of event files. Most types are written through their public accessors and rebuilt
// through their constructors and setters (split save/load); PCaloHit has a member serialize.
//
// Vectors are written here too, as a count and the elements (arithmetic elements as one block).
// On reading, a count larger than the bytes left in the product is refused before anything is
// allocated, so that damaged bytes cannot ask for a huge allocation.
//
// Every type here (and every type with visitFields) is written as its fields alone, without the
// archive's class records and object tracking: the bytes then hold nothing that steers the
// archive (damaged class records could make it skip a load and leave fields unset).

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>

#include <HepMC3/Data/GenEventData.h>
#include <HepMC3/FourVector.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/EncodedEventId.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/PVexSimAccumulator.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/dataformats/SortedCollection.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexSample.h"
#include "platform/framework/EventID.h"
#include "platform/framework/Exception.h"

namespace edm::eventio::detail {
  // Bytes of the product being read (set by the product reader of this thread): no count may
  // exceed it, since every element takes at least one byte.
  inline thread_local std::size_t readLimit = 0;

  // Dividing the limit avoids the overflow that count * elementBytes could give. With readLimit
  // 100 and 8-byte elements, 100 / 8 = 12, so a count of 12 passes and 13 throws. The initial
  // limit of 0 lets only a count of 0 through.
  inline std::size_t checkedCount(std::uint64_t count, std::size_t elementBytes) {
    if (count > readLimit / (elementBytes ? elementBytes : 1))
      throw vyr::Exception("FileReadError")
          << "a stored count of " << count << " exceeds the " << readLimit << " bytes of the product";
    return static_cast<std::size_t>(count);
  }
  // Throws "FileReadError" unless the record links only the particles and vertices it holds.
  void checkGenEventData(const HepMC3::GenEventData& d);

  // Types written as their fields alone (see above).
  template <class T>
  struct PlainStored : std::false_type {};
  // True for types listed through PlainStored and for types whose visitFields accepts a generic
  // visitor, so the latter need no entry of their own.
  template <class T>
  concept PlainStoredType = PlainStored<T>::value || requires(T& t) {
    t.visitFields([](const char*, auto&) {});
  };
}  // namespace edm::eventio::detail

namespace boost::serialization {
  // Boost looks the level up on the const type, so this one specialization serves const and
  // non-const objects. With object_serializable no version is stored, so the version arguments
  // below cannot tell an old layout from a new one.
  template <class T>
  requires edm::eventio::detail::PlainStoredType<T>
  struct implementation_level_impl<const T> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = type::value);
  };
  // Without tracking, an object is written in full even when an earlier one had the same address.
  // The save functions need this, since they pass locals whose stack addresses can be reused.
  template <class T>
  requires edm::eventio::detail::PlainStoredType<T>
  struct tracking_level<T> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = type::value);
  };
  // Declared early because the PlainStored entries below name them before they are defined; a
  // trait must be specialized before the archive code first asks for it.
  struct StoredFlag;
  struct StoredString;
}  // namespace boost::serialization

namespace edm::eventio::detail {
  template <class T>
  struct PlainStored<std::vector<T>> : std::true_type {};
  template <class T, class F>
  struct PlainStored<Point3DBase<T, F>> : std::true_type {};
  template <class T>
  struct PlainStored<edm::SortedCollection<T>> : std::true_type {};
// Variadic because a type such as VexDataFrame<DetId, VexSample> holds a comma, which the
// preprocessor takes as an argument separator. A class type with neither a PlainStored entry nor
// visitFields falls back to Boost's defaults and gets a different byte layout.
#define VEXEL_PLAIN_STORED(...) \
  template <>                   \
  struct PlainStored<__VA_ARGS__> : std::true_type {}
  VEXEL_PLAIN_STORED(boost::serialization::StoredFlag);
  VEXEL_PLAIN_STORED(boost::serialization::StoredString);
  VEXEL_PLAIN_STORED(edm::EventID);
  VEXEL_PLAIN_STORED(EncodedEventId);
  VEXEL_PLAIN_STORED(math::XYZTLorentzVectorD);
  VEXEL_PLAIN_STORED(math::XYZPointD);
  VEXEL_PLAIN_STORED(PCaloHit);
  VEXEL_PLAIN_STORED(PSimHit);
  VEXEL_PLAIN_STORED(SimTrack);
  VEXEL_PLAIN_STORED(SimVertex);
  VEXEL_PLAIN_STORED(VexDataFrame<DetId, VexSample>);
  VEXEL_PLAIN_STORED(PVexSimAccumulator);
  VEXEL_PLAIN_STORED(PVexSimAccumulator::Entry);
  VEXEL_PLAIN_STORED(HepMC3::FourVector);
  VEXEL_PLAIN_STORED(HepMC3::GenParticleData);
  VEXEL_PLAIN_STORED(HepMC3::GenVertexData);
  VEXEL_PLAIN_STORED(HepMC3::GenEventData);
  VEXEL_PLAIN_STORED(edm::HepMCProduct);
#undef VEXEL_PLAIN_STORED
}  // namespace edm::eventio::detail

namespace boost::serialization {

  // std::vector<T>: count, then elements.
  template <class Archive, class T>
  void save(Archive& ar, const std::vector<T>& v, const unsigned int) {
    // A fixed 64-bit count keeps the layout independent of the width of size_t. Three floats give
    // 8 bytes of count and one block of 12 bytes.
    const std::uint64_t n = v.size();
    ar << n;
    if constexpr (std::is_arithmetic_v<T>) {
      // An empty vector may have a null data(), so no block is written for it; load skips the
      // block on the same condition.
      if (n)
        ar.save_binary(v.data(), n * sizeof(T));
    } else {
      for (const T& t : v)
        ar << t;
    }
  }
  template <class Archive, class T>
  void load(Archive& ar, std::vector<T>& v, const unsigned int) {
    std::uint64_t n = 0;
    ar >> n;
    if constexpr (std::is_arithmetic_v<T>) {
      // The check uses the element size and runs before resize: with readLimit 40, a count of 11
      // floats is refused, since 40 / 4 = 10.
      v.resize(edm::eventio::detail::checkedCount(n, sizeof(T)));
      if (n)
        ar.load_binary(v.data(), v.size() * sizeof(T));
    } else {
      v.clear();
      // Elements of other types have no fixed stored size here, so the check assumes the least,
      // one byte each. Clearing first makes the elements fresh defaults instead of reusing old
      // ones.
      v.resize(edm::eventio::detail::checkedCount(n, 1));
      for (T& t : v)
        ar >> t;
    }
  }
  template <class Archive, class T>
  void serialize(Archive& ar, std::vector<T>& v, const unsigned int version) {
    split_free(ar, v, version);
  }

  // Flags travel as one byte 0 or 1 (loading any other byte into a bool would be undefined).
  struct StoredFlag {
    bool* b;
  };
  template <class Archive>
  void save(Archive& ar, const StoredFlag& w, const unsigned int) {
    const std::uint8_t v = *w.b ? 1 : 0;
    ar << v;
  }
  template <class Archive>
  void load(Archive& ar, StoredFlag& w, const unsigned int) {
    std::uint8_t v = 0;
    ar >> v;
    // The byte is tested before the bool is set, so a value such as 2 throws and leaves *w.b
    // untouched.
    if (v > 1)
      throw vyr::Exception("FileReadError") << "a stored flag of value " << int(v);
    *w.b = v == 1;
  }
  template <class Archive>
  void serialize(Archive& ar, StoredFlag& w, const unsigned int version) {
    split_free(ar, w, version);
  }
  inline StoredFlag flag(bool& b) { return {&b}; }
  // The const_cast serves saving, which only reads through the pointer. A flag made from a const
  // bool must not be loaded into.
  inline StoredFlag flag(const bool& b) { return {const_cast<bool*>(&b)}; }

  // Strings (inside generator events): length, then the characters, checked like vectors.
  struct StoredString {
    std::string* s;
  };
  template <class Archive>
  void save(Archive& ar, const StoredString& w, const unsigned int) {
    const std::uint64_t n = w.s->size();
    ar << n;
    if (n)
      ar.save_binary(w.s->data(), n);
  }
  template <class Archive>
  void load(Archive& ar, StoredString& w, const unsigned int) {
    std::uint64_t n = 0;
    ar >> n;
    w.s->resize(edm::eventio::detail::checkedCount(n, 1));
    if (n)
      ar.load_binary(w.s->data(), n);
  }
  template <class Archive>
  void serialize(Archive& ar, StoredString& w, const unsigned int version) {
    split_free(ar, w, version);
  }

  // Types that list their fields themselves (visitFields(f) calls f(name, field) per field).
  template <class Archive, class T>
  requires requires(T& t) {
    t.visitFields([](const char*, auto&) {});
  }
  void serialize(Archive& ar, T& t, const unsigned int) {
    // The visitor runs for both saving and loading, with & taking the archive's direction. The
    // order in which visitFields lists the fields is their stored order, and the names passed with
    // them are ignored.
    t.visitFields([&ar](const char*, auto& field) {
      if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>) {
        // Boost would otherwise store a std::string by its own code, without the check of its
        // length against readLimit.
        StoredString w{&field};
        ar& w;
      } else {
        ar& field;
      }
    });
  }

  template <class Archive>
  void save(Archive& ar, const edm::EventID& id, const unsigned int) {
    // Copying into fixed-width locals pins the stored widths, whatever the accessors return: 4 + 4
    // + 8 = 16 bytes.
    const std::uint32_t run = id.run(), lumi = id.luminosityBlock();
    const std::uint64_t event = id.event();
    ar << run << lumi << event;
  }
  template <class Archive>
  void load(Archive& ar, edm::EventID& id, const unsigned int) {
    std::uint32_t run, lumi;
    std::uint64_t event;
    ar >> run >> lumi >> event;
    id = edm::EventID(run, lumi, event);
  }
  template <class Archive>
  void serialize(Archive& ar, edm::EventID& id, const unsigned int version) {
    split_free(ar, id, version);
  }

  template <class Archive>
  void save(Archive& ar, const EncodedEventId& e, const unsigned int) {
    const std::uint32_t raw = e.rawId();
    ar << raw;
  }
  template <class Archive>
  void load(Archive& ar, EncodedEventId& e, const unsigned int) {
    std::uint32_t raw = 0;
    ar >> raw;
    e = EncodedEventId(raw);
  }
  template <class Archive>
  void serialize(Archive& ar, EncodedEventId& e, const unsigned int version) {
    split_free(ar, e, version);
  }

  template <class Archive, class T, class Frame>
  void serialize(Archive& ar, Point3DBase<T, Frame>& p, const unsigned int) {
    // One body serves both directions: saving writes these copies, loading overwrites them, and
    // the point is then rebuilt from them. When saving, the rebuild gives back the same
    // coordinates.
    T x = p.x(), y = p.y(), z = p.z();
    ar& x& y& z;
    p = Point3DBase<T, Frame>(x, y, z);
  }

  template <class Archive>
  void serialize(Archive& ar, math::XYZTLorentzVectorD& v, const unsigned int) {
    double x = v.Px(), y = v.Py(), z = v.Pz(), t = v.E();
    ar& x& y& z& t;
    v = math::XYZTLorentzVectorD(x, y, z, t);
  }

  template <class Archive>
  void serialize(Archive& ar, math::XYZPointD& p, const unsigned int) {
    double x = p.X(), y = p.Y(), z = p.Z();
    ar& x& y& z;
    p = math::XYZPointD(x, y, z);
  }

  template <class Archive>
  void save(Archive& ar, const PSimHit& h, const unsigned int) {
    const float pabs = h.pabs(), tof = h.tof(), eloss = h.energyLoss(), theta = h.thetaAtEntry(), phi = h.phiAtEntry();
    const int type = h.particleType();
    const std::uint32_t det = h.detUnitId(), track = h.trackId();
    const unsigned short process = h.processType();
    ar << h.entryPoint() << h.exitPoint() << pabs << tof << eloss << theta << phi << type << det << track << process
       << h.eventId();
  }
  template <class Archive>
  void load(Archive& ar, PSimHit& h, const unsigned int) {
    Local3DPoint entry, exit;
    float pabs, tof, eloss, theta, phi;
    int type;
    std::uint32_t det, track;
    unsigned short process;
    EncodedEventId id;
    ar >> entry >> exit >> pabs >> tof >> eloss >> theta >> phi >> type >> det >> track >> process >> id;
    // The constructor's order differs from the stored order: theta and phi are read before type,
    // det and track but passed after them. The event id is not among the arguments, so it is set
    // afterwards.
    h = PSimHit(entry, exit, pabs, tof, eloss, type, det, track, theta, phi, process);
    h.setEventId(id);
  }
  template <class Archive>
  void serialize(Archive& ar, PSimHit& h, const unsigned int version) {
    split_free(ar, h, version);
  }

  template <class Archive>
  void save(Archive& ar, const SimTrack& t, const unsigned int) {
    const int type = t.type(), vertex = t.vertIndex(), gen = t.genpartIndex(), boundaryId = t.getIDAtBoundary();
    const float charge = t.charge();
    const unsigned int id = t.trackId();
    const bool crossed = t.crossedBoundary();
    ar << type << t.momentum() << vertex << gen << charge << id << t.eventId() << flag(crossed);
    // The boundary values are in the bytes only after a flag of 1, so load has to read the flag
    // before it knows whether to go on.
    if (crossed)
      ar << boundaryId << t.getPositionAtBoundary() << t.getMomentumAtBoundary();
  }
  template <class Archive>
  void load(Archive& ar, SimTrack& t, const unsigned int) {
    int type, vertex, gen;
    math::XYZTLorentzVectorD momentum;
    float charge;
    unsigned int id;
    EncodedEventId eventId;
    bool crossed;
    StoredFlag crossedFlag{&crossed};
    ar >> type >> momentum >> vertex >> gen >> charge >> id >> eventId >> crossedFlag;
    // This assignment replaces the whole track, so the track id, event id and boundary values must
    // be set after it.
    t = SimTrack(type, momentum, vertex, gen, charge);
    t.setTrackId(id);
    t.setEventId(eventId);
    if (crossed) {
      int boundaryId;
      math::XYZPointD position;
      math::XYZTLorentzVectorD boundaryMomentum;
      ar >> boundaryId >> position >> boundaryMomentum;
      t.setCrossedBoundaryPosMom(boundaryId, position, boundaryMomentum);
    }
  }
  template <class Archive>
  void serialize(Archive& ar, SimTrack& t, const unsigned int version) {
    split_free(ar, t, version);
  }

  // Vertex times are single precision (the constructor and setTof take a float).
  template <class Archive>
  void save(Archive& ar, const SimVertex& v, const unsigned int) {
    const double x = v.position().Px(), y = v.position().Py(), z = v.position().Pz();
    // The conversion rounds, so a time can come back slightly changed: 16777217 is stored as
    // 16777216, the nearest float.
    const float t = float(v.position().E());
    const int parent = v.parentIndex();
    const unsigned int id = v.vertexId(), process = v.processType();
    ar << x << y << z << t << parent << id << process << v.eventId();
  }
  template <class Archive>
  void load(Archive& ar, SimVertex& v, const unsigned int) {
    double x, y, z;
    float t;
    int parent;
    unsigned int id, process;
    EncodedEventId eventId;
    ar >> x >> y >> z >> t >> parent >> id >> process >> eventId;
    v = SimVertex(math::XYZVectorD(x, y, z), t, parent, id);
    v.setProcessType(process);
    v.setEventId(eventId);
  }
  template <class Archive>
  void serialize(Archive& ar, SimVertex& v, const unsigned int version) {
    split_free(ar, v, version);
  }

  // Digi frames: id, presamples, samples as raw words.
  template <class Archive>
  void save(Archive& ar, const VexDataFrame<DetId, VexSample>& f, const unsigned int) {
    const std::uint32_t id = f.id().rawId();
    // One byte is enough for the sample count, which is at most 15. A frame of ten samples takes 4
    // + 1 + 4 + 10 * 4 = 49 bytes.
    const std::uint8_t size = std::uint8_t(f.size());
    const std::int32_t presamples = f.presamples();
    ar << id << size << presamples;
    for (const VexSample& s : f) {
      const std::uint32_t raw = s.raw();
      ar << raw;
    }
  }
  template <class Archive>
  void load(Archive& ar, VexDataFrame<DetId, VexSample>& f, const unsigned int) {
    std::uint32_t id;
    std::uint8_t size;
    std::int32_t presamples;
    ar >> id >> size >> presamples;
    // The size is checked here, before the loop below uses it as its bound. Presamples and samples
    // come afterwards because this assignment replaces the whole frame.
    f = VexDataFrame<DetId, VexSample>(DetId(id), size);  // more than 15 samples throws
    f.setPresamples(presamples);
    for (int i = 0; i < size; ++i) {
      std::uint32_t raw;
      ar >> raw;
      f[i] = VexSample(raw);
    }
  }
  template <class Archive>
  void serialize(Archive& ar, VexDataFrame<DetId, VexSample>& f, const unsigned int version) {
    split_free(ar, f, version);
  }

  // Sorted collections: their elements in order; reading restores the sorted flag.
  template <class Archive, class T>
  void save(Archive& ar, const edm::SortedCollection<T>& c, const unsigned int) {
    // Copied to a vector so that the vector code writes the count and elements, and load gets the
    // count check with it.
    const std::vector<T> v(c.begin(), c.end());
    ar << v;
  }
  template <class Archive, class T>
  void load(Archive& ar, edm::SortedCollection<T>& c, const unsigned int) {
    std::vector<T> v;
    ar >> v;
    c = edm::SortedCollection<T>(std::move(v));
  }
  template <class Archive, class T>
  void serialize(Archive& ar, edm::SortedCollection<T>& c, const unsigned int version) {
    split_free(ar, c, version);
  }

  template <class Archive>
  void serialize(Archive& ar, PVexSimAccumulator::Entry& e, const unsigned int) {
    ar& e.detId& e.sampleIndex& e.charge& e.time;
  }
  template <class Archive>
  void save(Archive& ar, const PVexSimAccumulator& a, const unsigned int) {
    const std::vector<PVexSimAccumulator::Entry> v(a.begin(), a.end());
    ar << v;
  }
  template <class Archive>
  void load(Archive& ar, PVexSimAccumulator& a, const unsigned int) {
    std::vector<PVexSimAccumulator::Entry> v;
    ar >> v;
    a = PVexSimAccumulator();
    // The size comes from a vector already read, so the count has passed its check before it is
    // used to reserve.
    a.reserve(v.size());
    for (const auto& e : v)
      a.emplace_back(e.detId, e.sampleIndex, e.charge, e.time);
  }
  template <class Archive>
  void serialize(Archive& ar, PVexSimAccumulator& a, const unsigned int version) {
    split_free(ar, a, version);
  }

  // Generator events travel as HepMC3's own flat record of the event.
  template <class Archive>
  void serialize(Archive& ar, HepMC3::FourVector& v, const unsigned int) {
    double x = v.x(), y = v.y(), z = v.z(), t = v.t();
    ar& x& y& z& t;
    v = HepMC3::FourVector(x, y, z, t);
  }
  template <class Archive>
  void serialize(Archive& ar, HepMC3::GenParticleData& p, const unsigned int) {
    // The mass flag goes through StoredFlag in both directions, so its byte is checked on loading
    // before it becomes a bool.
    StoredFlag massSet{&p.is_mass_set};
    ar& p.pid& p.status& massSet& p.mass& p.momentum;
  }
  template <class Archive>
  void serialize(Archive& ar, HepMC3::GenVertexData& v, const unsigned int) {
    ar& v.status& v.position;
  }
  // Units as integers, checked before they become enumerators.
  template <class Archive>
  void serialize(Archive& ar, HepMC3::GenEventData& d, const unsigned int) {
    int momentumUnit = 0, lengthUnit = 0;
    // Only saving has units to copy in; when loading, the integers come from the archive.
    if constexpr (!Archive::is_loading::value)
      momentumUnit = int(d.momentum_unit), lengthUnit = int(d.length_unit);
    ar& d.event_number& momentumUnit& lengthUnit;
    // This test runs in both directions, so saving also throws on a unit other than these two.
    if (momentumUnit != HepMC3::Units::MEV && momentumUnit != HepMC3::Units::GEV)
      throw vyr::Exception("FileReadError") << "stored generator event: unknown momentum unit " << momentumUnit;
    if (lengthUnit != HepMC3::Units::MM && lengthUnit != HepMC3::Units::CM)
      throw vyr::Exception("FileReadError") << "stored generator event: unknown length unit " << lengthUnit;
    d.momentum_unit = HepMC3::Units::MomentumUnit(momentumUnit);
    d.length_unit = HepMC3::Units::LengthUnit(lengthUnit);
    ar& d.particles& d.vertices& d.weights& d.event_pos& d.links1& d.links2& d.attribute_id;
    for (auto* list : {&d.attribute_name, &d.attribute_string}) {
      // When saving, n is the real size; when loading, the archive overwrites it and the list is
      // resized before the loop. Two names give n = 2, then a length and the characters for each.
      // The lists bypass the vector code, which would pass their elements to Boost's own string
      // handling.
      std::uint64_t n = list->size();
      ar& n;
      if constexpr (Archive::is_loading::value)
        list->resize(edm::eventio::detail::checkedCount(n, 1));
      for (std::string& s : *list) {
        StoredString w{&s};
        ar& w;
      }
    }
  }
  // The event (when there is one) and whether its vertices were already moved onto the collision
  // vertex.
  template <class Archive>
  void save(Archive& ar, const edm::HepMCProduct& p, const unsigned int) {
    const bool hasEvent = p.GetEvent() != nullptr, applied = p.isVtxGenApplied();
    ar << flag(hasEvent) << flag(applied);
    if (hasEvent) {
      HepMC3::GenEventData data;
      // HepMC3 flattens the graph of particles and vertices into lists and index links here, so no
      // pointers are stored.
      p.GetEvent()->hepmc3().write_data(data);
      ar << data;
    }
  }
  template <class Archive>
  void load(Archive& ar, edm::HepMCProduct& p, const unsigned int) {
    bool hasEvent = false, applied = false;
    StoredFlag hasEventFlag{&hasEvent}, appliedFlag{&applied};
    ar >> hasEventFlag >> appliedFlag;
    if (!hasEvent) {
      // A product without an event comes back as a default one; the stored applied flag has been
      // read but is not used.
      p = edm::HepMCProduct();
      return;
    }
    HepMC3::GenEventData data;
    ar >> data;
    // Must come before read_data, which turns the link numbers into connections between particles
    // and vertices.
    edm::eventio::detail::checkGenEventData(data);
    auto event = std::make_unique<HepMC::GenEvent>();
    event->hepmc3().read_data(data);
    p = edm::HepMCProduct(std::move(event));
    if (applied) {
      // Marks the product as moved without moving it again.
      const HepMC::FourVector none(0., 0., 0., 0.);
      // Has to follow the assignment of the new product, which would replace any mark set earlier.
      p.applyVtxGen(&none);
    }
  }
  template <class Archive>
  void serialize(Archive& ar, edm::HepMCProduct& p, const unsigned int version) {
    split_free(ar, p, version);
  }

}  // namespace boost::serialization

#endif
