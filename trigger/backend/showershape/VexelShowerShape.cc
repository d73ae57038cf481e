/*
 * Computes shower shapes of 3D trigger clusters, and a few of them for 2D clusters, from the
 * constituents that pass a threshold and a distance cut. A public method takes the calling
 * thread's Objects, collect refills it, and an overload working on Objects does the arithmetic;
 * the percentile shapes need layerProfile or ptProfile in between. fillShapes gathers once and
 * runs the shapes one after another on the same buffers, so each shape resets the scratch rows it
 * uses. Values are narrowed to float at particular steps, so changing a type or the order of a sum
 * can change the last digits of a result.
 */
#include "trigger/backend/showershape/VexelShowerShape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/ForwardSubdetector.h"
#include "platform/math/LorentzVector.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

namespace {

  // Used by reducedPhi. They are float so that its arithmetic stays in single precision.
  constexpr float kPi = 3.1415927f;
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kOneOverTwoPi = 0.15915494f;

  // Weighted mean in single precision.
  struct Mean {
    float sumWX = 0.f;
    float sumW = 0.f;
    void add(float w, float x) {
      sumWX += w * x;
      sumW += w;
    }
    // Without positive total weight the mean is 0, which avoids dividing by zero. Weights 2 and 1
    // on values 10 and 4 give 24 / 3 = 8.
    float result() const { return sumW > 0.f ? sumWX / sumW : 0.f; }
  };

  // Weighted RMS of differences d: each w d^2 is formed in double precision and added to the
  // single-precision running sum.
  struct RMS {
    float sumWD2 = 0.f;
    float sumW = 0.f;
    void add(float w, float d) {
      sumWD2 = static_cast<float>(static_cast<double>(sumWD2) +
                                  static_cast<double>(w) * static_cast<double>(d) * static_cast<double>(d));
      sumW += w;
    }
    // The caller has already subtracted a reference, so this is the spread about that reference,
    // which need not be the mean. Weights 1 and 3 with differences 2 and 0 give sqrt(4 / 4) = 1.
    float result() const { return sumW > 0.f ? std::sqrt(sumWD2 / sumW) : 0.f; }
  };

  // The signed difference in phi, brought back by the nearest whole number of turns when it
  // exceeds half a turn. For 3.1 and a reference of -3.1, d is 6.2, n rounds from 0.987 to 1, and
  // the result is -0.083. Smaller differences are returned untouched.
  float reducedPhi(float x, float reference) {
    float d = x - reference;
    if (std::abs(d) > kPi) {
      const float n = std::round(d * kOneOverTwoPi);
      d = d - n * kTwoPi;
    }
    return d;
  }

  // Resets a scratch row to n zero elements and returns the same row, keeping its memory for the
  // next cluster. The result is a reference into Objects, so one shape must not use a row for two
  // purposes at the same time.
  template <typename T>
  std::vector<T>& zeroed(std::vector<T>& v, std::size_t n) {
    v.assign(n, T{});
    return v;
  }

}  // namespace

// The cluster's objects, gathered once per cluster and read by every shape, with the scratch
// rows the shapes work in. Layers are mapped to dense group indices through a direct table
// (layers with offset are small numbers), so grouping by layer needs no search; all buffers are
// reused from cluster to cluster (one set per thread).
struct VexelShowerShape::Objects {
  static constexpr unsigned kDirect = 256;

  std::vector<Layer2D> clusters;  // every 2D cluster, in visiting order
  std::vector<Cell> cells;        // the selected trigger cells, in visiting order
  // The layer of each group, in order of first appearance and not of layer number. Code that needs
  // layers in order has to sort the groups.
  std::vector<unsigned> groupLayers;
  // The group of each layer below kDirect, or -1. Entries other than -1 belong to layers listed in
  // groupLayers, which clear relies on.
  std::array<int, kDirect> direct;

  // Scratch rows.
  std::vector<float> f0, f1;
  std::vector<Mean> means;
  std::vector<RMS> rms;
  // For each group, the position in cells of its most energetic cell, or -1.
  std::vector<int> index;
  std::vector<math::XYZTLorentzVector> p4;
  // flags is indexed by trigger layer in coreShowerLength and by group in sigmaRRMean, while kept
  // has one entry for each cell.
  std::vector<char> flags, kept;
  std::vector<std::size_t> order;
  // Profiles of the percentile shapes.
  std::vector<double> layerSums;  // cumulative pt over trigger layers
  std::vector<double> pts;        // distinct pt values, largest first
  // The pt sum over the selected cells, with equal values counted each time, unlike in pts.
  double totalPt = 0.;

  // The mark for an unused entry is -1 because 0 is a valid group.
  Objects() { direct.fill(-1); }

  // Resets just the table entries that the last cluster used, so the cost follows its number of
  // layers and not the table size. Scratch rows and profiles keep their old content until a shape
  // or a profile method overwrites them.
  void clear() {
    for (const unsigned l : groupLayers)
      if (l < kDirect)
        direct[l] = -1;
    // Emptied only after the loop, which needs the list to find the entries to reset.
    groupLayers.clear();
    clusters.clear();
    cells.clear();
  }

  // Returns the group of a layer and opens a new one at first sight. Layers 7, 3, 7 get groups 0,
  // 1, 0. A new group makes the per-group rows longer, so those are sized after gathering is
  // finished.
  int group(unsigned layer) {
    if (layer < kDirect) {
      int& g = direct[layer];
      if (g < 0) {
        g = static_cast<int>(groupLayers.size());
        groupLayers.push_back(layer);
      }
      return g;
    }
    // Layers outside the table (ids the tools cannot place) are rare: a short scan serves.
    const auto it = std::find(groupLayers.begin(), groupLayers.end(), layer);
    if (it != groupLayers.end())
      return static_cast<int>(it - groupLayers.begin());
    groupLayers.push_back(layer);
    return static_cast<int>(groupLayers.size() - 1);
  }
  std::size_t nGroups() const { return groupLayers.size(); }
};

namespace {
  // Each thread has its own buffers, so the const shape methods can run in parallel on different
  // clusters. Within a thread there is one set: a call to another public shape in the middle of a
  // computation would refill it.
  VexelShowerShape::Objects& threadObjects() {
    thread_local VexelShowerShape::Objects objects;
    return objects;
  }
}  // namespace

VexelShowerShape::VexelShowerShape(const edm::ParameterSet& conf)
    : threshold_(conf.getParameter<double>("shape_threshold")),
      distance_(conf.getParameter<double>("shape_distance")) {}

// The common test for 2D clusters and trigger cells. Both comparisons are strict, and the negated
// form of the first one also rejects a NaN.
bool VexelShowerShape::selected(double mipPt, const GlobalPoint& position, const GlobalPoint& referenceProj) const {
  if (!(mipPt > threshold_))
    return false;
  const float z = position.z();
  if (z == 0.f)
    return false;  // no projected position
  // Dividing by |z| and not by z keeps the signs of x and y and turns z into +1 or -1. Against a
  // reference projected in the same way, a position on the other side is therefore at least 2 away
  // through dz alone.
  const float az = std::abs(z);
  const float dx = position.x() / az - referenceProj.x();
  const float dy = position.y() / az - referenceProj.y();
  const float dz = z / az - referenceProj.z();
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return static_cast<double>(d) < distance_;
}

namespace {
  // Copies what the shapes need from a trigger cell. It divides by |z|, so z must not be 0; both
  // collect methods call selected first, which rejects that case.
  VexelShowerShape::Cell makeCell(const l1t::VexelTriggerCell& tc, int group) {
    const GlobalPoint& p = tc.position();
    const float az = std::abs(p.z());
    VexelShowerShape::Cell c;
    c.id = tc.detId();
    c.group = group;
    c.pt = tc.pt();
    c.energy = tc.energy();
    c.eta = tc.eta();
    c.phi = tc.phi();
    c.x = p.x();
    c.y = p.y();
    c.z = p.z();
    const double x = p.x(), y = p.y();
    // The same ratio is kept in two roundings: here the root and the division are done in double
    // and then narrowed, below everything is float. sigmaRRTot and sigmaRRMax read this one,
    // sigmaRRMean the other.
    c.rOverZ = static_cast<float>(std::sqrt(x * x + y * y) / static_cast<double>(az));
    c.rOverZSingle = std::sqrt(p.x() * p.x() + p.y() * p.y()) / az;
    return c;
  }
}  // namespace

// A 2D cluster is recorded whether or not it passes, with the outcome in its flag, because layerP4
// needs them all. Its cells are tested on their own, so a selected cell may belong to an
// unselected cluster.
void VexelShowerShape::collect(const l1t::VexelMulticluster& c3d, Objects& o) const {
  o.clear();
  const GlobalPoint& reference = c3d.centreProj();
  for (const auto& [id, clusterPtr] : c3d.constituents()) {
    const l1t::VexelCluster& c2d = *clusterPtr;
    const unsigned layer = triggerTools_.layerWithOffset(DetId(id));
    // The cells below inherit this group, so a cell's layer is the layer of its 2D cluster.
    const int group = o.group(layer);
    const auto& p4 = c2d.p4();
    o.clusters.push_back(Layer2D{id, static_cast<int>(layer), group, selected(c2d.mipPt(), c2d.centre(), reference),
                                 c2d.pt(), c2d.energy(), p4.Px(), p4.Py(), p4.Pz(), p4.E()});
    for (const auto& [cellId, cellPtr] : c2d.constituents()) {
      const l1t::VexelTriggerCell& tc = *cellPtr;
      if (selected(tc.mipPt(), tc.position(), reference))
        o.cells.push_back(makeCell(tc, group));
    }
  }
}

// Puts all cells in group 0 without registering a group, so nGroups stays 0 and the list of 2D
// clusters stays empty. Only shapes that read just the cells may follow, such as the Tot ones; a
// per-layer row would have no element for group 0.
void VexelShowerShape::collect(const l1t::VexelCluster& c2d, Objects& o) const {
  o.clear();
  const GlobalPoint& reference = c2d.centreProj();
  for (const auto& [cellId, cellPtr] : c2d.constituents()) {
    const l1t::VexelTriggerCell& tc = *cellPtr;
    if (selected(tc.mipPt(), tc.position(), reference))
      o.cells.push_back(makeCell(tc, 0));
  }
}

// ---- shapes on gathered objects

int VexelShowerShape::firstLayer(Objects& o) const {
  // Stays at 999 when no 2D cluster is selected.
  int first = 999;
  for (const auto& c : o.clusters)
    if (c.selected)
      first = std::min(first, c.layer);
  return first;
}

int VexelShowerShape::lastLayer(Objects& o) const {
  // The counterpart of 999 above: -999 remains when no 2D cluster is selected.
  int last = -999;
  for (const auto& c : o.clusters)
    if (c.selected)
      last = std::max(last, c.layer);
  return last;
}

// Finds the layer with the largest pt while the sums are still growing. With 4 in layer 2, then 3
// and 2 in layer 5, layer 2 leads until the last addition brings layer 5 to 5. Without a selected
// cluster of positive pt the answer is 0.
int VexelShowerShape::maxLayer(Objects& o) const {
  auto& sums = zeroed(o.f0, o.nGroups());
  float best = 0.f;
  int bestLayer = 0;
  for (const auto& c : o.clusters) {
    if (!c.selected)
      continue;
    float& sum = sums[c.group];
    sum = static_cast<float>(static_cast<double>(sum) + c.pt);
    if (sum > best) {  // of equal totals the first one reached wins
      best = sum;
      bestLayer = c.layer;
    }
  }
  return bestLayer;
}

// The longest unbroken run of trigger layers that hold a selected 2D cluster. Layers are numbered
// by the geometry here, not by the offset layer stored in Layer2D.
int VexelShowerShape::coreShowerLength(Objects& o, const VexelTriggerGeometryBase& geometry) const {
  const unsigned nLayers = triggerTools_.layers(ForwardEmpty);
  const unsigned nProw = triggerTools_.layers(Prow);
  auto& flags = zeroed(o.flags, nLayers);
  for (const auto& c : o.clusters) {
    if (!c.selected)
      continue;
    const unsigned l = geometry.triggerLayer(c.id);
    // Prow ids are bounded by the Prow count, all by the row's length (empty before the
    // tools are refreshed).
    const unsigned bound = triggerTools_.isProw(DetId(c.id)) ? std::min(nProw, nLayers) : nLayers;
    // Trigger layers count from 1, so layer l uses element l - 1. A layer of 0 has to be skipped,
    // since the unsigned subtraction would wrap around to a huge index.
    if (l != 0 && l <= bound)
      flags[l - 1] = 1;
  }
  // A gap sets the run back to 0 but leaves the longest one standing: flags on layers 2, 3, 4 and
  // 7 give 3.
  int longest = 0, run = 0;
  for (const char f : flags) {
    run = f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The largest energy sum of a layer over its selected 2D clusters. The maximum is taken after all
// sums are complete and starts at 0, which is also the answer when nothing is selected.
float VexelShowerShape::eMax(Objects& o) const {
  auto& sums = zeroed(o.f0, o.nGroups());
  for (const auto& c : o.clusters)
    if (c.selected)
      sums[c.group] = static_cast<float>(static_cast<double>(sums[c.group]) + c.energy);
  float best = 0.f;
  for (const float s : sums)
    best = std::max(best, s);
  return best;
}

// The energy-weighted mean of the cells' signed z, or 0 without cells.
float VexelShowerShape::meanZ(Objects& o) const {
  Mean m;
  for (const auto& c : o.cells)
    m.add(static_cast<float>(c.energy), c.z);
  return m.result();
}

// Two passes, since the mean has to be known before the differences are formed. Two cells of equal
// energy at z = 320 and 340 have mean 330 and give 10.
float VexelShowerShape::sigmaZZ(Objects& o) const {
  const float mean = meanZ(o);
  RMS r;
  for (const auto& c : o.cells)
    r.add(static_cast<float>(c.energy), c.z - mean);
  return r.result();
}

// The spread is about the eta handed in, which the public overloads take from the cluster itself,
// not about the mean eta of the selected cells.
float VexelShowerShape::sigmaEtaEtaTot(Objects& o, float eta) const {
  RMS r;
  for (const auto& c : o.cells)
    r.add(static_cast<float>(c.energy), static_cast<float>(c.eta) - eta);
  return r.result();
}

float VexelShowerShape::sigmaPhiPhiTot(Objects& o, float phi) const {
  RMS r;
  for (const auto& c : o.cells)
    r.add(static_cast<float>(c.energy), reducedPhi(static_cast<float>(c.phi), phi));
  return r.result();
}

// Cells of all layers share one energy-weighted mean of r/|z|, so a drift of the shower axis from
// layer to layer widens this value. sigmaRRMax takes a mean for each layer instead.
float VexelShowerShape::sigmaRRTot(Objects& o) const {
  Mean m;
  for (const auto& c : o.cells)
    m.add(static_cast<float>(c.energy), c.rOverZ);
  const float mean = m.result();
  RMS r;
  for (const auto& c : o.cells)
    r.add(static_cast<float>(c.energy), c.rOverZ - mean);
  return r.result();
}

namespace {
  // The summed four-momentum of the 2D clusters of each layer group, selected or not.
  std::vector<math::XYZTLorentzVector>& layerP4(VexelShowerShape::Objects& o) {
    // Groups are opened by the 2D clusters, so after a 3D gathering each element receives at least
    // one cluster. The sum lives in o.p4, which callers must not reset while they read it.
    auto& p4 = zeroed(o.p4, o.nGroups());
    for (const auto& c : o.clusters)
      p4[c.group] += math::XYZTLorentzVector(c.px, c.py, c.pz, c.e);
    return p4;
  }

  // Layers without a selected cell give 0 and so never raise the maximum, which starts at 0.
  float maximumOf(const std::vector<RMS>& rows) {
    float best = 0.f;
    for (const auto& r : rows)
      best = std::max(best, r.result());
    return best;
  }
}  // namespace

// In each layer the selected cells are compared with the eta of that layer's summed momentum, and
// the widest layer gives the result. Three different rows are in use at once: p4, f1 and rms.
float VexelShowerShape::sigmaEtaEtaMax(Objects& o) const {
  const auto& p4 = layerP4(o);
  auto& reference = zeroed(o.f1, o.nGroups());
  for (std::size_t g = 0; g < p4.size(); ++g)
    reference[g] = static_cast<float>(p4[g].Eta());
  auto& rows = zeroed(o.rms, o.nGroups());
  for (const auto& c : o.cells)
    rows[c.group].add(static_cast<float>(c.energy), static_cast<float>(c.eta) - reference[c.group]);
  return maximumOf(rows);
}

// Works like sigmaEtaEtaMax, with the layer's phi as reference and the difference wrapped.
float VexelShowerShape::sigmaPhiPhiMax(Objects& o) const {
  const auto& p4 = layerP4(o);
  auto& reference = zeroed(o.f1, o.nGroups());
  for (std::size_t g = 0; g < p4.size(); ++g)
    reference[g] = static_cast<float>(p4[g].Phi());
  auto& rows = zeroed(o.rms, o.nGroups());
  for (const auto& c : o.cells)
    rows[c.group].add(static_cast<float>(c.energy), reducedPhi(static_cast<float>(c.phi), reference[c.group]));
  return maximumOf(rows);
}

// Here the reference of a layer is the mean of its selected cells, not the direction of its summed
// momentum, so the means have to be finished before the second pass over the cells.
float VexelShowerShape::sigmaRRMax(Objects& o) const {
  auto& means = zeroed(o.means, o.nGroups());
  for (const auto& c : o.cells)
    means[c.group].add(static_cast<float>(c.energy), c.rOverZ);
  auto& reference = zeroed(o.f1, o.nGroups());
  for (std::size_t g = 0; g < means.size(); ++g)
    reference[g] = means[g].result();
  auto& rows = zeroed(o.rms, o.nGroups());
  for (const auto& c : o.cells)
    rows[c.group].add(static_cast<float>(c.energy), c.rOverZ - reference[c.group]);
  return maximumOf(rows);
}

// Measures the r/|z| spread near the most energetic cell of each layer, then combines the layers
// as an energy-weighted root mean square. The radius is a distance in x and y as stored, not
// projected.
float VexelShowerShape::sigmaRRMean(Objects& o, float radius) const {
  const std::size_t n = o.nGroups();
  // The most energetic cell of each layer: the first, replaced by any later one strictly above.
  auto& seed = o.index;
  seed.assign(n, -1);
  for (std::size_t i = 0; i < o.cells.size(); ++i) {
    int& s = seed[o.cells[i].group];
    // The test for -1 has to come first, because the comparison after it uses s as an index.
    if (s < 0 || o.cells[i].energy > o.cells[s].energy)
      s = static_cast<int>(i);
  }
  // The cells within the radius of their layer's most energetic one.
  auto& kept = o.kept;
  // Resized without clearing, since the loop below writes each element before anything reads it.
  kept.resize(o.cells.size());
  auto& means = zeroed(o.means, n);
  auto& energies = zeroed(o.f0, n);
  for (std::size_t i = 0; i < o.cells.size(); ++i) {
    const Cell& c = o.cells[i];
    // The index is valid here: each cell took part in the seed search, so its group has a seed.
    const Cell& s = o.cells[seed[c.group]];
    const float dx = c.x - s.x;
    const float dy = c.y - s.y;
    // With a positive radius the most energetic cell itself is at distance 0 and is kept.
    kept[i] = std::sqrt(static_cast<double>(dx * dx + dy * dy)) < static_cast<double>(radius);
    if (kept[i]) {
      means[c.group].add(static_cast<float>(c.energy), c.rOverZSingle);
      energies[c.group] += static_cast<float>(c.energy);
    }
  }
  auto& reference = zeroed(o.f1, n);
  for (std::size_t g = 0; g < n; ++g)
    reference[g] = means[g].result();
  auto& rms = zeroed(o.rms, n);
  auto& hasKept = zeroed(o.flags, n);
  for (std::size_t i = 0; i < o.cells.size(); ++i)
    if (kept[i]) {
      const Cell& c = o.cells[i];
      rms[c.group].add(static_cast<float>(c.energy), c.rOverZSingle - reference[c.group]);
      hasKept[c.group] = 1;
    }
  // Layers in increasing order.
  auto& order = o.order;
  order.clear();
  for (std::size_t g = 0; g < n; ++g)
    if (hasKept[g])
      order.push_back(g);
  // Groups are numbered in visiting order, and a float sum depends on the order of its terms.
  // Sorting by layer number fixes the order of the sum below.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return o.groupLayers[a] < o.groupLayers[b]; });
  Mean overLayers;
  for (const std::size_t g : order) {
    const float sigma = rms[g].result();
    // Squares are averaged, weighted by the layer's kept energy. Two layers of equal energy with
    // spreads 1 and 3 give sqrt((1 + 9) / 2) = 2.24.
    overLayers.add(energies[g], sigma * sigma);
  }
  return std::sqrt(overLayers.result());
}

// Builds the cumulative pt that percentileLayer reads, so it must run after collect and before
// that method. Only selected cells count.
void VexelShowerShape::layerProfile(Objects& o, const VexelTriggerGeometryBase& geometry) const {
  const unsigned nLayers = triggerTools_.layers(ForwardEmpty);
  const unsigned nProw = triggerTools_.layers(Prow);
  auto& sums = zeroed(o.layerSums, nLayers);
  if (nLayers == 0)
    return;  // tools not refreshed: no layer to count
  for (const auto& c : o.cells) {
    const unsigned l = geometry.triggerLayer(c.id);
    const unsigned bound = triggerTools_.isProw(DetId(c.id)) ? std::min(nProw, nLayers) : nLayers;
    if (l != 0 && l <= bound)
      sums[l - 1] += c.pt;
  }
  // Runs upwards, so each element adds a predecessor that is already cumulative: 2, 3, 5 become 2,
  // 5, 10.
  for (unsigned i = 1; i < nLayers; ++i)
    sums[i] += sums[i - 1];
}

// Finds where the cumulative pt crosses the given fraction of the total and interpolates within
// that layer. With sums 2, 5, 10 and quantile 0.9 the target is 9, i stops at 2, and the result is
// 2 + (9 - 5) / 5 = 2.8.
float VexelShowerShape::percentileLayer(const Objects& o, float quantile) const {
  const auto& sums = o.layerSums;
  const std::size_t nLayers = sums.size();
  if (nLayers == 0)
    return 0.f;
  const double target = sums[nLayers - 1] * static_cast<double>(quantile);
  std::size_t i = 0;
  // The comparison includes equality, so a target exactly on a sum moves to the next layer.
  // Without any pt each sum equals the target 0, i runs to the end, and the result is the number
  // of layers. The bound on i must be tested before sums[i] is read.
  while (i < nLayers && sums[i] <= target)
    ++i;
  const double p0 = i > 0 ? sums[i - 1] : 0.;
  const double p1 = i < nLayers ? sums[i] : sums[nLayers - 1];
  const double result = p1 - p0 > 0. ? i + (target - p0) / (p1 - p0) : static_cast<double>(i);
  return static_cast<float>(result);
}

// Prepares pts and totalPt for percentileTriggerCells. Values 5, 3, 3 give the list 5, 3 and a
// total of 11.
void VexelShowerShape::ptProfile(Objects& o) const {
  auto& values = o.pts;
  values.clear();
  double total = 0.;
  for (const auto& c : o.cells) {
    total += c.pt;
    values.push_back(c.pt);
  }
  // The sort also serves the next line, because std::unique removes only neighbouring duplicates.
  std::sort(values.begin(), values.end(), std::greater<double>());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  o.totalPt = total;
}

// Counts how many of the largest pt values reach the given fraction of the total, with a
// fractional last step. For 5, 3, 2 and quantile 0.9 the target is 9; the sums run 5, 8, 10, so
// the result is 2 + (9 - 8) / 2 = 2.5. An empty list leaves steps at 0 and returns -1.
float VexelShowerShape::percentileTriggerCells(const Objects& o, float quantile) const {
  const double target = static_cast<double>(quantile) * o.totalPt;
  double sum = 0., before = 0.;
  int steps = 0;
  for (const double v : o.pts) {
    before = sum;
    sum += v;
    ++steps;
    if (sum > target)
      break;
  }
  const double result = sum - before > 0. ? (steps - 1) + (target - before) / (sum - before) : steps - 1.;
  return static_cast<float>(result);
}

// ---- public shapes: gather, then compute

int VexelShowerShape::firstLayer(const l1t::VexelMulticluster& c3d) const {
  // The public shapes follow one pattern: gathering first is essential, because the buffers still
  // hold the last cluster this thread worked on.
  auto& o = threadObjects();
  collect(c3d, o);
  return firstLayer(o);
}
int VexelShowerShape::lastLayer(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return lastLayer(o);
}
int VexelShowerShape::maxLayer(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return maxLayer(o);
}
int VexelShowerShape::coreShowerLength(const l1t::VexelMulticluster& c3d,
                                       const VexelTriggerGeometryBase& geometry) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return coreShowerLength(o, geometry);
}
float VexelShowerShape::eMax(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return eMax(o);
}
float VexelShowerShape::meanZ(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return meanZ(o);
}
float VexelShowerShape::sigmaZZ(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaZZ(o);
}
float VexelShowerShape::sigmaEtaEtaTot(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaEtaEtaTot(o, static_cast<float>(c3d.eta()));
}
// For a 2D cluster the reference is its own eta, and the cells come from the gathering that opens
// no layer groups.
float VexelShowerShape::sigmaEtaEtaTot(const l1t::VexelCluster& c2d) const {
  auto& o = threadObjects();
  collect(c2d, o);
  return sigmaEtaEtaTot(o, static_cast<float>(c2d.eta()));
}
float VexelShowerShape::sigmaEtaEtaMax(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaEtaEtaMax(o);
}
float VexelShowerShape::sigmaPhiPhiTot(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaPhiPhiTot(o, static_cast<float>(c3d.phi()));
}
float VexelShowerShape::sigmaPhiPhiTot(const l1t::VexelCluster& c2d) const {
  auto& o = threadObjects();
  collect(c2d, o);
  return sigmaPhiPhiTot(o, static_cast<float>(c2d.phi()));
}
float VexelShowerShape::sigmaPhiPhiMax(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaPhiPhiMax(o);
}
float VexelShowerShape::sigmaRRTot(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaRRTot(o);
}
float VexelShowerShape::sigmaRRTot(const l1t::VexelCluster& c2d) const {
  auto& o = threadObjects();
  collect(c2d, o);
  return sigmaRRTot(o);
}
float VexelShowerShape::sigmaRRMax(const l1t::VexelMulticluster& c3d) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaRRMax(o);
}
float VexelShowerShape::sigmaRRMean(const l1t::VexelMulticluster& c3d, float radius) const {
  auto& o = threadObjects();
  collect(c3d, o);
  return sigmaRRMean(o, radius);
}
float VexelShowerShape::percentileLayer(const l1t::VexelMulticluster& c3d, const VexelTriggerGeometryBase& geometry,
                                        float quantile) const {
  // The order is fixed: collect supplies the cells, layerProfile turns them into sums, and
  // percentileLayer only reads those.
  auto& o = threadObjects();
  collect(c3d, o);
  layerProfile(o, geometry);
  return percentileLayer(o, quantile);
}
float VexelShowerShape::percentileTriggerCells(const l1t::VexelMulticluster& c3d, float quantile) const {
  auto& o = threadObjects();
  collect(c3d, o);
  ptProfile(o);
  return percentileTriggerCells(o, quantile);
}

// Each pair is a weight followed by a value. It works on its argument alone, so it leaves the
// thread's buffers untouched and applies no selection.
float VexelShowerShape::meanX(const std::vector<std::pair<float, float>>& energy_X_tc) const {
  Mean m;
  for (const auto& [w, x] : energy_X_tc)
    m.add(w, x);
  return m.result();
}

// Gathers once for the whole set, where separate public calls would gather again for each shape.
// The setters change the cluster while o holds copies of the constituent values, so later shapes
// don't see those changes in o.
void VexelShowerShape::fillShapes(l1t::VexelMulticluster& c3d, const VexelTriggerGeometryBase& geometry) const {
  auto& o = threadObjects();
  collect(c3d, o);
  // Both end layers count, and layers without a cluster between them are included: 3 to 12 gives
  // 10. With nothing selected the limits are 999 and -999, and -1997 is stored.
  c3d.setShowerLength(lastLayer(o) - firstLayer(o) + 1);
  c3d.setCoreShowerLength(coreShowerLength(o, geometry));
  c3d.setFirstLayer(firstLayer(o));
  c3d.setMaxLayer(maxLayer(o));
  c3d.setSigmaEtaEtaTot(sigmaEtaEtaTot(o, static_cast<float>(c3d.eta())));
  c3d.setSigmaEtaEtaMax(sigmaEtaEtaMax(o));
  c3d.setSigmaPhiPhiTot(sigmaPhiPhiTot(o, static_cast<float>(c3d.phi())));
  c3d.setSigmaPhiPhiMax(sigmaPhiPhiMax(o));
  c3d.setSigmaZZ(sigmaZZ(o));
  c3d.setSigmaRRTot(sigmaRRTot(o));
  c3d.setSigmaRRMax(sigmaRRMax(o));
  // The radius is fixed at 5 here, in the units of the cells' x and y; the public sigmaRRMean lets
  // its caller choose.
  c3d.setSigmaRRMean(sigmaRRMean(o, 5.f));
  c3d.setEMax(eMax(o));
  c3d.setMeanZ(meanZ(o));
  // One profile serves the three quantiles below, which only read it.
  layerProfile(o, geometry);
  c3d.setLayer10(percentileLayer(o, 0.1f));
  c3d.setLayer50(percentileLayer(o, 0.5f));
  c3d.setLayer90(percentileLayer(o, 0.9f));
  // Likewise one sorted list serves both counts; it uses its own buffers, so the layer profile
  // isn't disturbed.
  ptProfile(o);
  c3d.setNtc67(percentileTriggerCells(o, 0.67f));
  c3d.setNtc90(percentileTriggerCells(o, 0.9f));
}
