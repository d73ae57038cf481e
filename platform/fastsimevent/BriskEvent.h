#ifndef PLATFORM_FASTSIMEVENT_BRISKEVENT_H
#define PLATFORM_FASTSIMEVENT_BRISKEVENT_H

// The fast-simulation event: the simulated tracks and vertices of an event as a navigable tree.
//
// - BriskVertex: a position (x, y, z in cm, t in ns) and the track that ends there (its parent),
//   if any.
// - BriskTrack: particle id, four-momentum (GeV), charge (from the particle table when the
//   table knows the id, else the simulated track's own), generator-particle index, origin vertex,
//   end vertex (the first vertex whose parent it is), mother (the parent of its origin vertex)
//   and daughters (the tracks from vertices whose parent it is, in track order).
// - BriskBaseEvent: the lists of tracks and vertices and the particle table.
// - BriskEvent: fills them from std::vector<SimTrack> and std::vector<SimVertex>. Simulated
//   vertices name their parent by track id; tracks are kept when they pass the filter
//   ("particleFilter": untracked "EMin", GeV, default 0, and "etaMax", default no limit), and
//   vertices are all kept, in their order.
//
// Accessors that meet an index out of range (a vertex, a track, a daughter, the mother of a track
// without one) throw "BriskEvent" errors naming the index.

#include <unordered_map>
#include <vector>

#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/ParameterSet.h"
#include "platform/math/LorentzVector.h"
#include "platform/pdt/ParticleDataTable.h"

class BriskBaseEvent;

class BriskVertex {
public:
  BriskVertex(const math::XYZTLorentzVectorD& position, int parent, int index)
      : position_(position), parent_(parent), index_(index) {}

  const math::XYZTLorentzVectorD& position() const { return position_; }
  // Index of the track that ends here, -1 for none.
  int parentIndex() const { return parent_; }
  bool noParent() const { return parent_ < 0; }
  int id() const { return index_; }

private:
  math::XYZTLorentzVectorD position_;
  int parent_;
  int index_;
};

class BriskTrack {
public:
  BriskTrack(const BriskBaseEvent* event, int index, const SimTrack& sim, const HepPDT::ParticleData* info)
      : event_(event),
        index_(index),
        pid_(sim.type()),
        momentum_(sim.momentum()),
        charge_(info ? float(info->charge()) : sim.charge()),
        genpart_(sim.genpartIndex()),
        vertex_(sim.vertIndex()),
        info_(info) {}

  int id() const { return index_; }
  int pid() const { return pid_; }
  const math::XYZTLorentzVectorD& momentum() const { return momentum_; }
  float charge() const { return charge_; }
  int genpartIndex() const { return genpart_; }
  const HepPDT::ParticleData* particleInfo() const { return info_; }

  const BriskVertex& vertex() const;
  const BriskVertex& endVertex() const;
  // True without an end vertex, and for an electron or muon whose end vertex lies at a
  // transverse radius of at least 1 cm and has a photon as its last daughter (a bremsstrahlung
  // vertex, not the end of the particle).
  bool noEndVertex() const;
  bool noMother() const;
  const BriskTrack& mother() const;
  int nDaughters() const { return int(daughters_.size()); }
  const BriskTrack& daughter(int i) const;

private:
  friend class BriskEvent;
  const BriskBaseEvent* event_;
  int index_;
  int pid_;
  math::XYZTLorentzVectorD momentum_;
  float charge_;
  int genpart_;
  int vertex_;
  int endVertex_ = -1;
  std::vector<int> daughters_;
  const HepPDT::ParticleData* info_;
};

class BriskBaseEvent {
public:
  virtual ~BriskBaseEvent() = default;

  // The particle table the tracks take their charges from (borrowed; null: none).
  void initializePdt(const HepPDT::ParticleDataTable* table) { pdt_ = table; }
  const HepPDT::ParticleDataTable* theTable() const { return pdt_; }

  int nTracks() const { return int(tracks_.size()); }
  int nVertices() const { return int(vertices_.size()); }
  const BriskTrack& track(int i) const;
  const BriskVertex& vertex(int i) const;

protected:
  const HepPDT::ParticleDataTable* pdt_ = nullptr;
  std::vector<BriskTrack> tracks_;
  std::vector<BriskVertex> vertices_;
};

class BriskEvent : public BriskBaseEvent {
public:
  explicit BriskEvent(const edm::ParameterSet& particleFilter);

  void fill(const std::vector<SimTrack>& simTracks, const std::vector<SimVertex>& simVertices);

private:
  bool accept(const SimTrack& t) const;

  double eMin_;
  double etaMax_;
  std::unordered_map<unsigned, int> trackOfId_;  // simulated track id -> index of the kept track (reused)
};

#endif
