/*
 * Turns flat lists of simulated tracks and vertices into a tree linked by indices.
 * BriskEvent::fill copies the tracks that pass the filter, then resolves each vertex's parent,
 * then collects daughters. The accessors follow those indices through the owning event, so the
 * event has to outlive its tracks and stay at the same address. The particle table must be set
 * before fill, which reads the charges from it.
 */
#include "platform/fastsimevent/BriskEvent.h"

#include <cmath>
#include <limits>

#include "platform/framework/Exception.h"

namespace {
  [[noreturn]] void outOfRange(const char* what, int i, int size) {
    throw vyr::Exception("BriskEvent") << what << " index " << i << " is out of range (0 to " << size - 1 << ")";
  }
}  // namespace

const BriskTrack& BriskBaseEvent::track(int i) const {
  if (i < 0 || i >= nTracks())
    outOfRange("track", i, nTracks());
  return tracks_[std::size_t(i)];
}

const BriskVertex& BriskBaseEvent::vertex(int i) const {
  if (i < 0 || i >= nVertices())
    outOfRange("vertex", i, nVertices());
  return vertices_[std::size_t(i)];
}

// The origin index is copied unchecked from the simulated track, so a track with vertex -1 throws
// here, and also in noMother and mother.
const BriskVertex& BriskTrack::vertex() const { return event_->vertex(vertex_); }

const BriskVertex& BriskTrack::endVertex() const {
  if (endVertex_ < 0)
    throw vyr::Exception("BriskEvent") << "track " << index_ << " has no end vertex";
  return event_->vertex(endVertex_);
}

bool BriskTrack::noEndVertex() const {
  if (endVertex_ < 0)
    return true;
  const int a = std::abs(pid_);
  if ((a != 11 && a != 13) || daughters_.empty())
    return false;
  // Perp2 is the squared radius: (3, 4) gives 25 and passes, (0.3, 0.4) gives 0.25 and does not.
  return endVertex().position().Perp2() >= 1. && daughter(nDaughters() - 1).pid() == 22;
}

bool BriskTrack::noMother() const { return vertex().noParent(); }

const BriskTrack& BriskTrack::mother() const {
  if (noMother())
    throw vyr::Exception("BriskEvent") << "track " << index_ << " has no mother";
  return event_->track(vertex().parentIndex());
}

const BriskTrack& BriskTrack::daughter(int i) const {
  if (i < 0 || i >= nDaughters())
    outOfRange("daughter", i, nDaughters());
  return event_->track(daughters_[std::size_t(i)]);
}

BriskEvent::BriskEvent(const edm::ParameterSet& filter)
    : eMin_(filter.getUntrackedParameter<double>("EMin", 0.)),
      etaMax_(filter.getUntrackedParameter<double>("etaMax", std::numeric_limits<double>::infinity())) {}

bool BriskEvent::accept(const SimTrack& t) const {
  const auto& p = t.momentum();
  if (p.E() < eMin_)
    return false;
  // Without a limit, tracks along the beam are kept; with one, zero pt is rejected before Eta is
  // evaluated.
  return std::isinf(etaMax_) || (p.Pt() > 0 && std::abs(p.Eta()) <= etaMax_);
}

void BriskEvent::fill(const std::vector<SimTrack>& simTracks, const std::vector<SimVertex>& simVertices) {
  tracks_.clear();
  vertices_.clear();
  trackOfId_.clear();
  for (const SimTrack& t : simTracks) {
    if (!accept(t))
      continue;
    const int index = int(tracks_.size());
    tracks_.emplace_back(this, index, t, pdt_ ? pdt_->particle(t.type()) : nullptr);
    // emplace keeps the first entry, so a repeated track id leads to the first kept track.
    trackOfId_.emplace(t.trackId(), index);
  }
  for (const SimVertex& v : simVertices) {
    // A parent that the filter dropped is not found, and the vertex then counts as having none.
    const auto found = v.noParent() ? trackOfId_.end() : trackOfId_.find(unsigned(v.parentIndex()));
    const int parent = found == trackOfId_.end() ? -1 : found->second;
    const int index = int(vertices_.size());
    vertices_.emplace_back(v.position(), parent, index);
    if (parent >= 0 && tracks_[std::size_t(parent)].endVertex_ < 0)
      tracks_[std::size_t(parent)].endVertex_ = index;
  }
  // Daughters: the tracks that start at a vertex with a parent, in track order.
  for (const BriskTrack& t : tracks_) {
    if (t.vertex_ < 0 || t.vertex_ >= nVertices())
      continue;
    const int parent = vertices_[std::size_t(t.vertex_)].parentIndex();
    // Only the inner daughter list grows; tracks_ keeps its size, so the loop's references stay
    // valid.
    if (parent >= 0)
      tracks_[std::size_t(parent)].daughters_.push_back(t.index_);
  }
}
