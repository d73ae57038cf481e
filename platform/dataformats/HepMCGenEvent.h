#ifndef PLATFORM_DATAFORMATS_HEPMCGENEVENT_H
#define PLATFORM_DATAFORMATS_HEPMCGENEVENT_H

// The generator event: a HepMC3 event with the few older-style calls the modules use (the
// signal-process vertex, vertex iteration with particles_in_size, FourVector). The event model is
// HepMC3's alone; `HepMC::GenEvent` only wraps one `HepMC3::GenEvent` and `HepMC::GenVertex` is a
// view of one of its vertices. Lengths are in mm and momenta in GeV.

#include <HepMC3/FourVector.h>
#include <HepMC3/GenEvent.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>

#include <cstddef>
#include <vector>

namespace HepMC {

  using FourVector = HepMC3::FourVector;

  // A view of one vertex of an event (null when the event has no such vertex).
  class GenVertex {
  public:
    GenVertex() = default;
    explicit GenVertex(HepMC3::ConstGenVertexPtr v) : v_(std::move(v)) {}

    explicit operator bool() const { return bool(v_); }
    const GenVertex* operator->() const { return this; }
    const FourVector& position() const { return v_->position(); }
    int particles_in_size() const { return int(v_->particles_in().size()); }
    int particles_out_size() const { return int(v_->particles_out().size()); }
    int id() const { return v_->id(); }
    const HepMC3::ConstGenVertexPtr& hepmc3() const { return v_; }

  private:
    HepMC3::ConstGenVertexPtr v_;
  };

  class GenEvent {
  public:
    using VertexList = std::vector<HepMC3::ConstGenVertexPtr>;

    // Walks the vertices in the event's order; dereferencing gives a vertex view.
    class vertex_const_iterator {
    public:
      explicit vertex_const_iterator(VertexList::const_iterator it) : it_(it) {}
      GenVertex operator*() const { return GenVertex(*it_); }
      vertex_const_iterator& operator++() {
        ++it_;
        return *this;
      }
      bool operator==(const vertex_const_iterator& o) const { return it_ == o.it_; }
      bool operator!=(const vertex_const_iterator& o) const { return it_ != o.it_; }

    private:
      VertexList::const_iterator it_;
    };

    GenEvent() : evt_(HepMC3::Units::GEV, HepMC3::Units::MM) {}
    explicit GenEvent(const HepMC3::GenEvent& e) : evt_(e) {}
    explicit GenEvent(HepMC3::GenEvent&& e) : evt_(std::move(e)) {}
    GenEvent(const GenEvent&) = default;
    GenEvent& operator=(const GenEvent&) = default;

    const HepMC3::GenEvent& hepmc3() const { return evt_; }
    HepMC3::GenEvent& hepmc3() { return evt_; }

    int event_number() const { return evt_.event_number(); }
    void set_event_number(int n) { evt_.set_event_number(n); }

    // The vertex marked as the signal process (a null view when none is marked).
    GenVertex signal_process_vertex() const;
    void set_signal_process_vertex(const HepMC3::GenVertexPtr& v);

    vertex_const_iterator vertices_begin() const { return vertex_const_iterator(vertices().begin()); }
    vertex_const_iterator vertices_end() const { return vertex_const_iterator(vertices().end()); }
    std::size_t vertices_size() const { return evt_.vertices().size(); }
    std::size_t particles_size() const { return evt_.particles().size(); }

    // Moves every vertex by delta (x, y, z in mm, t in mm/c).
    void shift_position_by(const FourVector& delta) { evt_.shift_position_by(delta); }

  private:
    const VertexList& vertices() const { return evt_.vertices(); }
    HepMC3::GenEvent evt_;
  };

}  // namespace HepMC

#endif
