/*
 * Clusters calorimeter hits layer by layer, from the noise cut to finished records. Event set-up
 * sizes points_, populate fills it with the hits that pass the cut, one list per layer and side,
 * makeClusters works on each list separately, and getClusters turns the resulting hit groups into
 * records, with or without energy sharing. Each stage writes into the hits what the next one
 * reads: densities, then distances to denser hits, then cluster indices and halo flags. Densities,
 * hit groups and records accumulate, so reset has to run between events, after the density map has
 * been read.
 */
#include "reconstruction/local/layerclusters/VexelImagingAlgo.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "platform/framework/Exception.h"

namespace {

  constexpr unsigned kThickIndices = 3;  // silicon thickness indices 0..2; column 3 is scintillator

  // Checks a minimum only, so longer lists pass.
  void requireLength(const std::vector<double>& list, std::size_t needed, const char* name) {
    if (list.size() < needed)
      throw vyr::Exception("BadConfiguration") << "Imaging layer clustering: \"" << name << "\" has " << list.size()
                                               << " entries, needs at least " << needed;
  }

  double squared(double v) { return v * v; }

  // Nearest denser hit for every hit but the densest, found on a square grid of cell size dc
  // by rings of growing radius: among the denser hits at the smallest distance the least dense
  // wins (the last in density order), exactly as a pairwise scan over the denser hits gives.
  class NearestHigherGrid {
  public:
    // Sorts the hits into cells by counting: members_ holds the hits of cell c from position
    // start_[c] up to, but not including, start_[c + 1]. With 2, 0 and 3 hits in three cells,
    // start_ becomes 0, 2, 2, 5. The list must hold at least one hit, or the bounds keep their
    // extreme starting values, and the cell size must be above zero.
    void fill(const VexelImagingAlgo::HitList& nd, double cell) {
      cell_ = cell;
      minX_ = minY_ = std::numeric_limits<double>::max();
      double maxX = -minX_, maxY = -minY_;
      for (const auto& n : nd) {
        minX_ = std::min(minX_, n.data.x);
        minY_ = std::min(minY_, n.data.y);
        maxX = std::max(maxX, n.data.x);
        maxY = std::max(maxY, n.data.y);
      }
      // The cap bounds the memory for cells. Hits beyond the last column or row are clamped into
      // it by cx and cy, so none is lost.
      nx_ = std::min(4096, int((maxX - minX_) / cell_) + 1);
      ny_ = std::min(4096, int((maxY - minY_) / cell_) + 1);
      start_.assign(std::size_t(nx_) * ny_ + 1, 0);
      cellOf_.resize(nd.size());
      for (std::size_t i = 0; i < nd.size(); ++i) {
        cellOf_[i] = index(cx(nd[i].data.x), cy(nd[i].data.y));
        // Counting one place further on leaves start_[0] at 0, so the running sum turns the counts
        // into first positions.
        ++start_[cellOf_[i] + 1];
      }
      std::partial_sum(start_.begin(), start_.end(), start_.begin());
      members_.resize(nd.size());
      std::vector<int>& pos = fillPos_;
      // The write positions need their own copy: they advance with each stored hit, while start_
      // must keep the cell limits.
      pos.assign(start_.begin(), start_.end() - 1);
      for (std::size_t i = 0; i < nd.size(); ++i)
        members_[pos[cellOf_[i]]++] = int(i);
    }

    // Best denser hit of hit i (rank[j] < rank[i]); returns the squared distance.
    double nearest(const VexelImagingAlgo::HitList& nd, const std::vector<int>& rank, int i, double bound,
                   int& best) const {
      const double xi = nd[i].data.x, yi = nd[i].data.y;
      const int ci = cx(xi), cj = cy(yi);
      double bestD2 = bound;
      best = -1;
      const int maxRing = std::max(nx_, ny_);
      for (int r = 0; r <= maxRing; ++r) {
        scanRing(nd, rank, i, ci, cj, r, xi, yi, bestD2, best);
        const double reach = r * cell_;
        // After ring r, a hit not yet seen is at least r cells away, so the search may stop once
        // the best lies nearer than that. With cells of size 1, a best distance of 0.9 ends it
        // after ring 1, while 1.2 needs ring 2. The test is strict, with a small margin, because
        // an equally distant hit in a later ring could still win the tie.
        if (best >= 0 && bestD2 < reach * reach * (1. - 1e-9))
          break;
      }
      return bestD2;
    }

  private:
    int cx(double x) const { return std::clamp(int((x - minX_) / cell_), 0, nx_ - 1); }
    int cy(double y) const { return std::clamp(int((y - minY_) / cell_), 0, ny_ - 1); }
    int index(int x, int y) const { return y * nx_ + x; }

    void scanCell(const VexelImagingAlgo::HitList& nd, const std::vector<int>& rank, int i, int x, int y, double xi,
                  double yi, double& bestD2, int& best) const {
      // Rings reach over the edge of the grid. Cells outside are skipped, since clamping them
      // would scan the edge cells repeatedly.
      if (x < 0 || y < 0 || x >= nx_ || y >= ny_)
        return;
      const int c = index(x, y);
      for (int m = start_[c]; m < start_[c + 1]; ++m) {
        const int j = members_[m];
        // Equal rank means the hit itself, so this also keeps a hit from becoming its own
        // neighbour.
        if (rank[j] >= rank[i])
          continue;
        const double d2 = squared(xi - nd[j].data.x) + squared(yi - nd[j].data.y);
        // The test for best < 0 admits a hit lying exactly at the starting bound. Without it the
        // search could end with -1 when the only candidate is that far away.
        if (d2 < bestD2 || (d2 == bestD2 && (best < 0 || rank[j] > rank[best]))) {
          bestD2 = d2;
          best = j;
        }
      }
    }

    void scanRing(const VexelImagingAlgo::HitList& nd, const std::vector<int>& rank, int i, int ci, int cj, int r,
                  double xi, double yi, double& bestD2, int& best) const {
      if (r == 0) {
        scanCell(nd, rank, i, ci, cj, xi, yi, bestD2, best);
        return;
      }
      for (int x = ci - r; x <= ci + r; ++x) {
        scanCell(nd, rank, i, x, cj - r, xi, yi, bestD2, best);
        scanCell(nd, rank, i, x, cj + r, xi, yi, bestD2, best);
      }
      // The corners were scanned with the two rows above, so the columns leave out both ends. Ring
      // 1 is 3 + 3 + 1 + 1 = 8 cells.
      for (int y = cj - r + 1; y <= cj + r - 1; ++y) {
        scanCell(nd, rank, i, ci - r, y, xi, yi, bestD2, best);
        scanCell(nd, rank, i, ci + r, y, xi, yi, bestD2, best);
      }
    }

    double cell_ = 1, minX_ = 0, minY_ = 0;
    int nx_ = 1, ny_ = 1;
    std::vector<int> start_, members_, cellOf_, fillPos_;
  };

}  // namespace

VexelImagingAlgo::VexelImagingAlgo(const edm::ParameterSet& ps, edm::ConsumesCollector iC)
    : VexelClusteringAlgoBase(ps.getUntrackedParameter<unsigned>("verbosity", 3), reco::CaloCluster::undefined, iC),
      thresholdW0_(ps.getParameter<std::vector<double>>("thresholdW0")),
      positionDeltaRho_c_(ps.getParameter<std::vector<double>>("positionDeltaRho_c")),
      vecDeltas_(ps.getParameter<std::vector<double>>("deltac")),
      dependSensor_(ps.getParameter<bool>("dependSensor")),
      ecut_(ps.getParameter<double>("ecut")),
      kappa_(ps.getParameter<double>("kappa")),
      dEdXweights_(ps.getParameter<std::vector<double>>("dEdXweights")),
      thicknessCorrection_(ps.getParameter<std::vector<double>>("thicknessCorrection")),
      fcPerMip_(ps.getParameter<std::vector<double>>("fcPerMip")),
      fcPerEle_(ps.getParameter<double>("fcPerEle")),
      nonAgedNoises_(ps.getParameter<edm::ParameterSet>("noises").getParameter<std::vector<double>>("values")),
      noiseMip_(ps.getParameter<edm::ParameterSet>("noiseMip").getParameter<double>("noise_MIP")) {
  // Every silicon thickness index and every section needs its entry.
  requireLength(thresholdW0_, kThickIndices, "thresholdW0");
  requireLength(positionDeltaRho_c_, kThickIndices, "positionDeltaRho_c");
  // The lists for the noise tables are checked in computeThreshold instead: the length needed for
  // dEdXweights depends on maxlayer_, and the tables are built only with dependSensor.
  requireLength(vecDeltas_, 3, "deltac");
}

// The noise lists default to empty while dependSensor defaults to true, so a configuration must
// supply them, or the first populate throws from computeThreshold.
void VexelImagingAlgo::fillPSetDescription(edm::ParameterSetDescription& desc) {
  desc.add<std::vector<double>>("thresholdW0", {2.9, 2.9, 2.9});
  desc.add<std::vector<double>>("positionDeltaRho_c", {1.3, 1.3, 1.3});
  desc.add<std::vector<double>>("deltac", {2., 2., 5.});
  desc.add<bool>("dependSensor", true);
  desc.add<double>("ecut", 3.);
  desc.add<double>("kappa", 9.);
  desc.addUntracked<unsigned>("verbosity", 3);
  desc.add<std::vector<double>>("dEdXweights", {});
  desc.add<std::vector<double>>("thicknessCorrection", {});
  desc.add<std::vector<double>>("fcPerMip", {});
  desc.add<double>("fcPerEle", 0.);
  edm::ParameterSetDescription noises;
  noises.add<std::vector<double>>("values", {});
  desc.add("noises", noises);
  edm::ParameterSetDescription scaleByDose;
  scaleByDose.add<bool>("scaleByDose", false);
  scaleByDose.add<double>("scaleByDoseFactor", 1.);
  desc.add("scaleByDose", scaleByDose);
  // Each description starts as a copy of the one before, so an entry added to scaleByDose ahead of
  // this line also appears in doseMap and noiseMip.
  edm::ParameterSetDescription doseMap = scaleByDose;
  doseMap.add<std::string>("doseMap", "");
  desc.add("doseMap", doseMap);
  edm::ParameterSetDescription noiseMip = doseMap;
  noiseMip.add<double>("noise_MIP", 0.01);
  desc.add("noiseMip", noiseMip);
}

// Each side takes maxlayer_ + 1 slots so that a layer number can index them directly. With 50
// layers that makes 102 slots, of which 0 and 51 stay empty because layers start at 1.
void VexelImagingAlgo::sizeSlots() {
  points_.resize(2 * (std::size_t(maxlayer_) + 1));
  for (auto& slot : points_)
    slot.clear();
}

void VexelImagingAlgo::computeThreshold() {
  // Noise tables are indexed by layer with offset: one row per layer 1..maximum layer.
  requireLength(dEdXweights_, std::size_t(maxlayer_) + 1, "dEdXweights");
  requireLength(thicknessCorrection_, kThickIndices, "thicknessCorrection");
  requireLength(fcPerMip_, kThickIndices, "fcPerMip");
  requireLength(nonAgedNoises_, kThickIndices, "noises.values");
  // The widened float differs slightly from 0.001, and each sigma below is rounded to float.
  // Changing either can move a hit that lies right at a threshold across it.
  const double milli = double(0.001f);
  thresholds_.assign(maxlayer_, std::vector<double>(kThickIndices + 1, 0.));
  sigmaNoise_.assign(maxlayer_, std::vector<double>(kThickIndices + 1, 0.));
  for (unsigned layer = 1; layer <= maxlayer_; ++layer) {
    for (unsigned t = 0; t < kThickIndices; ++t) {
      // With fcPerEle 0.5, noise 2000, dEdX weight 10, fcPerMip 2 and correction 1, sigma is 0.5 *
      // 0.001 * 2000 * 10 / 2 = 5, and an ecut of 3 puts the threshold at 15.
      const double sigma = float(fcPerEle_ * milli * nonAgedNoises_[t] * dEdXweights_[layer] /
                                 (fcPerMip_[t] * thicknessCorrection_[t]));
      sigmaNoise_[layer - 1][t] = sigma;
      thresholds_[layer - 1][t] = ecut_ * sigma;
    }
    // The scintillator column starts from noiseMip_ directly and uses none of the lists per
    // thickness.
    const double sigma = float(noiseMip_ * milli * dEdXweights_[layer]);
    sigmaNoise_[layer - 1][kThickIndices] = sigma;
    thresholds_[layer - 1][kThickIndices] = ecut_ * sigma;
  }
  // The tables are built once and kept across events. Their row count is remembered so that
  // checkLayer refuses a layer beyond them if maxlayer_ has grown since.
  tableLayers_ = maxlayer_;
  initialized_ = true;
}

void VexelImagingAlgo::checkLayer(const VexRecHit& hit, unsigned layer) const {
  // With dependSensor the layer must also have a row in the noise tables. The slot count is
  // compared as well, because populate indexes points_ with the layer and relies on sizeSlots
  // having run for the current maxlayer_.
  const unsigned limit = dependSensor_ ? std::min(maxlayer_, tableLayers_) : maxlayer_;
  if (layer < 1 || layer > limit || points_.size() != 2 * (std::size_t(maxlayer_) + 1))
    throw vyr::Exception("InvalidDetectorLayer")
        << "Imaging layer clustering: hit " << hit.id().rawId() << " has layer " << layer << ", outside 1.." << limit
        << (points_.empty() ? " (no event set-up before populate)" : "");
}

int VexelImagingAlgo::thicknessColumn(const VexRecHit& hit) const {
  // Index -1 marks a hit without silicon thickness and maps to the scintillator column 3; 0 to 2
  // are used as they are.
  const int t = rhtools_.getSiThickIndex(hit.id());
  if (t < -1 || t >= int(kThickIndices))
    throw vyr::Exception("OutOfBound") << "Imaging layer clustering: hit " << hit.id().rawId()
                                       << " has silicon thickness index " << t << ", outside 0.." << kThickIndices - 1;
  return t == -1 ? int(kThickIndices) : t;
}

void VexelImagingAlgo::populate(const VexRecHitCollection& hits) {
  if (dependSensor_ && !initialized_)
    computeThreshold();
  const std::size_t sideOffset = std::size_t(maxlayer_) + 1;
  for (const VexRecHit& hit : hits) {
    const DetId id = hit.id();
    const unsigned layer = rhtools_.getLayerWithOffset(id);
    // This must come before the table lookup: layer 0 would wrap around in layer - 1.
    checkLayer(hit, layer);
    // Asked for in both modes, so a bad thickness index is refused even when dependSensor is off
    // and the column is not used.
    const int column = thicknessColumn(hit);
    float sigma = 1.f;
    // ecut_ changes its meaning with the mode: here it is a multiple of the noise, already folded
    // into the table, otherwise an absolute energy. A hit exactly at the threshold is kept.
    if (dependSensor_) {
      sigma = float(sigmaNoise_[layer - 1][column]);
      if (double(hit.energy()) < thresholds_[layer - 1][column])
        continue;
    } else if (hit.energy() < ecut_) {
      continue;
    }
    // With 50 layers, layer 3 goes to slot 54 on the positive side and to slot 3 on the other.
    // clusterSlot undoes this offset, so both must change together.
    const std::size_t slot = rhtools_.zside(id) > 0 ? layer + sideOffset : layer;
    const GlobalPoint p = rhtools_.getPosition(id);
    points_[slot].emplace_back(Hexel(p.x(), p.y(), p.z(), hit.energy(), id, sigma), float(p.x()), float(p.y()));
  }
}

// lastLayerEE_ still belongs to the first distance and firstLayerBH_ already to the third. With
// the default deltac the distances are 2, 2 and 5.
float VexelImagingAlgo::criticalDistance(unsigned layer) const {
  if (layer <= lastLayerEE_)
    return float(vecDeltas_[0]);
  if (layer < firstLayerBH_)
    return float(vecDeltas_[1]);
  return float(vecDeltas_[2]);
}

// The list must not be reordered or resized between these steps, because nearestHigher holds
// positions in it.
void VexelImagingAlgo::clusterSlot(unsigned slot, HitList& nd, std::vector<HitList>& clustersOnLayer) const {
  KDTree lp;
  lp.build(nd);
  const unsigned layer = slot > maxlayer_ ? slot - (maxlayer_ + 1) : slot;
  const double maxdensity = calculateLocalDensity(nd, lp, layer);
  calculateDistanceToHigher(nd);
  findAndAssignClusters(nd, lp, maxdensity, layer, clustersOnLayer);
}

void VexelImagingAlgo::makeClusters() {
  const std::size_t slots = 2 * (std::size_t(maxlayer_) + 1);
  points_.resize(slots);
  layerClustersPerLayer_.resize(slots);
  // Isolation keeps a thread that waits here from picking up unrelated outer tasks. The slots need
  // no locks, since each task writes only to its own hit list and its own cluster list.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, slots, 1), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        clusterSlot(unsigned(i), points_[i], layerClustersPerLayer_[i]);
    });
  });
}

// The density map is made from the slots' hits on demand, on the calling thread: ids in slot and
// list order, a later entry of the same id overwriting an earlier one. Built by sorting instead
// of by one map insertion per hit, and not at all when nobody asks.
VexelClusteringAlgoBase::Density VexelImagingAlgo::getDensity() {
  // The densities are those stored in the hits, so they are zero until makeClusters has run.
  std::vector<std::pair<DetId, float>> entries;
  std::size_t n = 0;
  for (const auto& slot : points_)
    n += slot.size();
  entries.reserve(n);
  for (const auto& slot : points_)
    for (const Node& h : slot)
      entries.emplace_back(h.data.data, float(h.data.rho));
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Density density;
  // Only the last entry of a run of equal ids is kept. Ids 5, 7, 5 with densities 0.2, 0.4, 0.6
  // sort to 5, 5, 7 and give 0.6 for id 5 and 0.4 for id 7. The ids come in ascending order, which
  // makes the end the right hint.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i + 1 == entries.size() || entries[i + 1].first != entries[i].first)
      density.emplace_hint(density.end(), entries[i]);
  return density;
}

// The hits and their memory go, but points_ keeps its number of slots, so checkLayer still accepts
// hits afterwards.
void VexelImagingAlgo::reset() {
  clusters_v_.clear();
  layerClustersPerLayer_.clear();
  for (auto& slot : points_) {
    slot.clear();
    slot.shrink_to_fit();
  }
}

// Sums the energy closer than dc around each hit, its own included. With dc 2 and energies 5, 3
// and 4 at x = 0, 1.5 and 3, the densities are 8, 12 and 7, and 12 is returned. The sums add to
// the rho already stored, so this may run only once per filled list.
double VexelImagingAlgo::calculateLocalDensity(HitList& nd, const KDTree& lp, unsigned layer) const {
  const float dc = criticalDistance(layer);
  double maxdensity = 0.;
  for (Node& node : nd) {
    Hexel& hi = node.data;
    // The tree is searched by a square, and the distance test below then drops the hits in its
    // corners. A hit at exactly dc does not count.
    const KDTreeBox<2> box(node.dims[0] - dc, node.dims[0] + dc, node.dims[1] - dc, node.dims[1] + dc);
    lp.visit(box, [&](const Hexel& hj) {
      const double dist = std::sqrt(squared(hi.x - hj.x) + squared(hi.y - hj.y));
      if (double(dc) > dist) {
        hi.rho += hj.weight;
        if (hi.rho > maxdensity)
          maxdensity = hi.rho;
      }
    });
  }
  return maxdensity;
}

// The densest hit has no denser neighbour, so it gets the distance to the furthest hit instead,
// which is 0 for a lone hit. Among equal densities the earlier hit in the list counts as denser,
// so each other hit finds a neighbour.
void VexelImagingAlgo::calculateDistanceToHigher(HitList& nd) const {
  const std::vector<unsigned> rs = vexel_clustering::sorted_indices(nd);
  if (rs.empty())
    return;
  const std::size_t n = nd.size();
  Hexel& top = nd[rs[0]].data;
  double maxD2 = 0.;
  for (const Node& other : nd)
    maxD2 = std::max(maxD2, squared(top.x - other.data.x) + squared(top.y - other.data.y));
  top.delta = std::sqrt(maxD2);
  top.nearestHigher = -1;
  if (n == 1)
    return;
  std::vector<int> rank(n);
  for (std::size_t k = 0; k < n; ++k)
    rank[rs[k]] = int(k);
  // The grid only speeds up the search: fine cells, but not many more cells than hits.
  NearestHigherGrid grid;
  // With 100 hits and a largest distance of 10 the three values are 0.05, 0.078 and 1. A cell size
  // of 1 then gives at most 21 cells per side.
  grid.fill(nd, std::max({0.05, std::sqrt(maxD2) / 128., 0.5 * std::sqrt(4. * maxD2 / double(n))}));
  for (std::size_t k = 1; k < n; ++k) {
    const int i = int(rs[k]);
    int best = -1;
    // maxD2 is a sufficient bound, since the densest hit is a candidate for every other hit and
    // lies no further away than that.
    const double d2 = grid.nearest(nd, rank, i, maxD2, best);
    nd[i].data.delta = std::sqrt(d2);
    nd[i].data.nearestHigher = best;
  }
}

// Seeds are numbered first, then the numbers are passed down to less dense hits, and last the
// border and halo hits are found. It needs the densities and distances of the two previous steps.
unsigned VexelImagingAlgo::findAndAssignClusters(HitList& nd, KDTree& lp, double maxdensity, unsigned layer,
                                                 std::vector<HitList>& clustersOnLayer) const {
  const float dc = criticalDistance(layer);
  const std::vector<unsigned> rs = vexel_clustering::sorted_indices(nd);
  const std::vector<unsigned> ds = sort_by_delta(nd);
  const std::size_t n = nd.size();
  if (n == 0)
    return 0;
  unsigned clusterIndex = 0;
  for (std::size_t k = 0; k < n; ++k) {
    Hexel& h = nd[ds[k]].data;
    // The hits come by falling delta, so the first one below dc ends the search for seeds. If even
    // the densest hit has no other hit as far away as dc, the slot gets no cluster.
    if (h.delta < double(dc))
      break;
    // With dependSensor a seed needs kappa_ times its own noise, otherwise a share of the slot's
    // largest density: with kappa 9, at least one ninth of it.
    const bool seed = dependSensor_ ? h.rho >= double(float(h.sigmaNoise * kappa_)) : kappa_ * h.rho >= maxdensity;
    if (!seed)
      continue;
    h.clusterIndex = int(clusterIndex);
    // Lower verbosity values print more: the default of 3 is silent, and messages need 1 or less.
    if (verbosity_ <= 1) {
      std::printf("Adding new cluster with index %u\nCluster center is hit %u\n", clusterIndex, ds[k]);
      std::fflush(stdout);
    }
    ++clusterIndex;
  }
  if (clusterIndex == 0)
    return 0;
  // Going by falling density means that the denser neighbour already has its final index. This
  // must be the same order as in calculateDistanceToHigher. The loop starts at 1 because the
  // densest hit has nearestHigher -1. If that hit is no seed, hits whose chain leads to it without
  // meeting a seed stay at -1 and join no cluster.
  for (std::size_t k = 1; k < n; ++k) {
    Hexel& h = nd[rs[k]].data;
    if (h.clusterIndex == -1)
      h.clusterIndex = nd[h.nearestHigher].data.clusterIndex;
  }
  if (verbosity_ <= 1) {
    std::printf("resizing cluster vector by %u\n", clusterIndex);
    std::fflush(stdout);
  }
  clustersOnLayer.resize(clusterIndex);
  std::vector<double> rho_b(clusterIndex, 0.);
  // The border search reads cluster indices through the tree, so it is built again now that they
  // are set.
  lp.clear();
  lp.build(nd);
  // Border hits: near a hit of another cluster, or without any neighbour of their own cluster.
  for (Node& node : nd) {
    Hexel& hi = node.data;
    if (hi.clusterIndex == -1)
      continue;
    const KDTreeBox<2> box(node.dims[0] - dc, node.dims[0] + dc, node.dims[1] - dc, node.dims[1] + dc);
    bool any = false, isolated = true, border = false;
    lp.visit(box, [&](const Hexel& hj) {
      any = true;
      if (border || hj.clusterIndex == -1)
        return;
      const float dist = float(std::sqrt(squared(hi.x - hj.x) + squared(hi.y - hj.y)));
      // The hit meets itself at distance 0, which must not count as a neighbour, or no hit would
      // be isolated.
      if (hj.clusterIndex != hi.clusterIndex && dc > dist)
        border = true;
      else if (hj.clusterIndex == hi.clusterIndex && dc > dist && dist != 0.f)
        isolated = false;
    });
    // A cluster of one hit is isolated, so the hit is its own border and becomes halo below.
    hi.isBorder = !any || border || isolated;
    if (hi.isBorder && hi.rho > rho_b[hi.clusterIndex])
      rho_b[hi.clusterIndex] = hi.rho;
  }
  for (std::size_t i = 0; i < n; ++i) {
    Hexel& h = nd[i].data;
    if (h.clusterIndex == -1)
      continue;
    // If the densest border hit has density 8, hits with 8 and 7 become halo and one with 12 stays
    // core. Without border hits the limit is 0.
    if (h.rho <= rho_b[h.clusterIndex])
      h.isHalo = true;
    // The copy is taken after the halo flag is set, so it carries the flag. Its nearestHigher
    // still refers to the slot's list, not to the cluster's.
    clustersOnLayer[h.clusterIndex].push_back(nd[i]);
    if (verbosity_ <= 1) {
      std::printf("Pushing hit %zu into cluster with index %d\n", i, h.clusterIndex);
      std::fflush(stdout);
    }
  }
  if (verbosity_ <= 1) {
    std::printf("moving cluster offset by %u\n", clusterIndex);
    std::fflush(stdout);
  }
  return clusterIndex;
}

std::vector<unsigned> VexelImagingAlgo::sort_by_delta(const HitList& nd) {
  std::vector<unsigned> idx(nd.size());
  std::iota(idx.begin(), idx.end(), 0u);
  std::stable_sort(idx.begin(), idx.end(),
                   [&nd](unsigned a, unsigned b) { return nd[a].data.delta > nd[b].data.delta; });
  return idx;
}

namespace vexel_clustering {
  std::vector<unsigned> sorted_indices(const VexelImagingAlgo::HitList& nd) {
    std::vector<unsigned> idx(nd.size());
    std::iota(idx.begin(), idx.end(), 0u);
    std::stable_sort(idx.begin(), idx.end(), [&nd](unsigned a, unsigned b) { return nd[a].data.rho > nd[b].data.rho; });
    return idx;
  }

  // An empty list also gives 0, so the result may be used as an index only for a list with hits.
  // Clusters meet this, as each contains its seed.
  unsigned max_index(const VexelImagingAlgo::HitList& nd) {
    unsigned best = 0;
    for (unsigned i = 1; i < nd.size(); ++i)
      if (nd[i].data.rho > nd[best].data.rho)
        best = i;
    return best;
  }
}  // namespace vexel_clustering

// ---- Cluster records ----

namespace {
  // Hits with a smaller share are left out of a shared record's hit list, but still enter its
  // energy and position.
  constexpr double kFractionCut = 1e-7;
  constexpr double kMaximumRadius = 2.;
  constexpr double kMaximumEnergyFloor = 0.0005;
  constexpr int kMaxIterations = 50;
  // Below this total a hit is given to no local maximum.
  constexpr double kFractionFloor = 1e-20;
  constexpr double kSigma2 = 1.0;

  double eta(const math::XYZPoint& p) { return p.Eta(); }
}  // namespace

// Records are appended to clusters_v_ and a copy is returned, so a second call without reset would
// return the earlier records again along with the new ones.
std::vector<reco::CaloCluster> VexelImagingAlgo::getClusters(bool sharing) {
  for (const auto& slot : layerClustersPerLayer_)
    for (std::size_t i = 0; i < slot.size(); ++i) {
      if (sharing)
        appendShared(slot[i]);
      else
        appendUnshared(unsigned(i), slot[i]);
    }
  return clusters_v_;
}

// Halo hits are listed with fraction 0 and add no energy, yet calculatePosition does use them.
void VexelImagingAlgo::appendUnshared(unsigned index, const HitList& cluster) {
  const math::XYZPoint position = calculatePosition(cluster);
  double energy = 0.;
  std::vector<std::pair<DetId, float>> hits;
  hits.reserve(cluster.size());
  for (const Node& n : cluster) {
    if (!n.data.isHalo)
      energy += n.data.weight;
    hits.emplace_back(n.data.data, n.data.isHalo ? 0.f : 1.f);
  }
  if (verbosity_ <= 1) {
    std::printf(
        "******** NEW CLUSTER (VexIA) ********\nIndex          %u\nNo. of cells = %zu\n     Energy     = %g\n"
        "     Phi        = %g\n     Eta        = %g\n*****************************\n",
        index, cluster.size(), energy, std::atan2(position.y(), position.x()), eta(position));
    std::fflush(stdout);
  }
  clusters_v_.emplace_back(energy, position, reco::CaloID(reco::CaloID::DET_VEXEL_ENDCAP), std::move(hits), algoId_);
  clusters_v_.back().setSeed(cluster[vexel_clustering::max_index(cluster)].data.data);
}

// Halo flags play no part here. The records of one cluster share its densest hit as seed, and a
// cluster without a local maximum yields no record.
void VexelImagingAlgo::appendShared(const HitList& cluster) {
  const std::vector<unsigned> maxima = findLocalMaximaInCluster(cluster);
  std::vector<std::vector<double>> fractions;
  shareEnergy(cluster, maxima, fractions);
  const DetId seed = cluster[vexel_clustering::max_index(cluster)].data.data;
  for (const auto& f : fractions) {
    const double energy = calculateEnergyWithFraction(cluster, f);
    const math::XYZPoint position = calculatePositionWithFraction(cluster, f);
    std::vector<std::pair<DetId, float>> hits;
    double effective = 0.;
    for (std::size_t i = 0; i < cluster.size(); ++i)
      if (f[i] > kFractionCut) {
        hits.emplace_back(cluster[i].data.data, float(f[i]));
        effective += float(f[i]);
      }
    if (verbosity_ <= 1) {
      std::printf(
          "\t******** NEW CLUSTER (SHARING) ********\n\tEff. No. of cells = %g\n\t     Energy       = %g\n"
          "\t     Phi          = %g\n\t     Eta          = %g\n\t*****************************\n",
          effective, energy, std::atan2(position.y(), position.x()), eta(position));
      std::fflush(stdout);
    }
    clusters_v_.emplace_back(energy, position, reco::CaloID(reco::CaloID::DET_VEXEL_ENDCAP), std::move(hits), algoId_);
    clusters_v_.back().setSeed(seed);
  }
}

// Silicon positions use logarithmic weights near the most energetic hit, scintillator positions
// the plain energy-weighted mean of the whole cluster. The type of the most energetic hit decides
// for the cluster.
math::XYZPoint VexelImagingAlgo::calculatePosition(const HitList& cluster) const {
  if (cluster.empty())
    return math::XYZPoint(0, 0, 0);
  unsigned maxIdx = 0;
  float maxEnergy = 0.f;
  for (unsigned i = 0; i < cluster.size(); ++i)
    if (cluster[i].data.weight > maxEnergy) {
      maxEnergy = float(cluster[i].data.weight);
      maxIdx = i;
    }
  const Hexel& m = cluster[maxIdx].data;
  const int t = rhtools_.getSiThickIndex(m.data);
  if (t < -1 || t >= int(kThickIndices))
    throw vyr::Exception("OutOfBound") << "Imaging layer clustering: hit " << m.data.rawId()
                                       << " has silicon thickness index " << t;
  auto inner = [&](const Hexel& h) {
    // The configured value is compared with a squared distance, so 1.3 means a radius of about
    // 1.14.
    return t == -1 || squared(h.x - m.x) + squared(h.y - m.y) < positionDeltaRho_c_[t];
  };
  float total = 0.f, x = 0.f, y = 0.f;
  for (const Node& n : cluster)
    if (inner(n.data)) {
      total += float(n.data.weight);
      if (t == -1) {
        x += float(n.data.x * n.data.weight);
        y += float(n.data.y * n.data.weight);
      }
    }
  if (t != -1 && total != 0.f) {
    float wSum = 0.f, xw = 0.f, yw = 0.f;
    for (const Node& n : cluster) {
      const float e = float(n.data.weight);
      if (!inner(n.data) || e == 0.f)
        continue;
      // With thresholdW0 at 2.9, a hit with half the energy weighs ln 0.5 + 2.9 = 2.21, while one
      // below about 5.5 percent would go negative and is set to 0. Hits without energy were
      // skipped above because of the logarithm.
      const double w = std::log(double(e / total)) + thresholdW0_[t];
      const float wf = w < 0. ? 0.f : float(w);
      xw += float(n.data.x * wf);
      yw += float(n.data.y * wf);
      wSum += wf;
    }
    total = wSum;
    x = xw;
    y = yw;
  }
  // The total is now the sum of the weights for silicon, or of the energies for scintillator. A
  // zero sum gives the origin instead of a division by zero.
  if (total == 0.f)
    return math::XYZPoint(0, 0, 0);
  const double inv = 1. / double(total);
  return math::XYZPoint(x * inv, y * inv, m.z);
}

// The comparison is strict, so two equally energetic hits close together are both maxima.
std::vector<unsigned> VexelImagingAlgo::findLocalMaximaInCluster(const HitList& cluster) {
  std::vector<unsigned> result;
  for (unsigned i = 0; i < cluster.size(); ++i) {
    const Hexel& hi = cluster[i].data;
    bool isMax = true;
    for (unsigned j = 0; j < cluster.size() && isMax; ++j) {
      const Hexel& hj = cluster[j].data;
      if (j != i && std::sqrt(squared(hi.x - hj.x) + squared(hi.y - hj.y)) < kMaximumRadius && hj.weight > hi.weight)
        isMax = false;
    }
    if (isMax && hi.weight > kMaximumEnergyFloor)
      result.push_back(i);
  }
  return result;
}

// Alternates between splitting each hit among the maxima and moving each centroid to the mean of
// its share. The result is indexed by maximum, then by hit. A single maximum takes everything, and
// none leaves the result empty.
void VexelImagingAlgo::shareEnergy(const HitList& cluster, const std::vector<unsigned>& seeds,
                                   std::vector<std::vector<double>>& fractions) {
  const std::size_t k = seeds.size(), n = cluster.size();
  fractions.assign(k, std::vector<double>());
  if (k == 0)
    return;
  if (k == 1) {
    fractions[0].assign(n, 1.);
    return;
  }
  // Which maximum (if any) each hit is.
  std::vector<int> maximumOf(n, -1);
  std::vector<math::XYZPoint> centroids(k);
  std::vector<double> energies(k);
  for (std::size_t s = 0; s < k; ++s) {
    fractions[s].assign(n, 0.);
    fractions[s][seeds[s]] = 1.;
    maximumOf[seeds[s]] = int(s);
    const Hexel& h = cluster[seeds[s]].data;
    centroids[s] = math::XYZPoint(h.x, h.y, h.z);
    energies[s] = h.weight;
  }
  // The tolerance grows with the number of maxima: 1e-8 for two, 9e-8 for four.
  const double tolerance = 1e-8 * squared(double(k) - 1.);
  double shift = std::numeric_limits<double>::max();
  std::vector<double> f(k);
  for (int iteration = 0; iteration < kMaxIterations && shift > tolerance; ++iteration) {
    for (std::size_t i = 0; i < n; ++i) {
      const Hexel& h = cluster[i].data;
      double total = 0.;
      for (std::size_t s = 0; s < k; ++s) {
        const double d2 = (squared(h.x - centroids[s].x()) + squared(h.y - centroids[s].y()) +
                           squared(h.z - centroids[s].z())) /
                          kSigma2;
        // A hit that is a maximum stays wholly with itself. Others are shared by energy and
        // distance: midway between maxima of energy 6 and 2, the fractions are 0.75 and 0.25.
        f[s] = maximumOf[i] == int(s) ? 1. : (maximumOf[i] >= 0 ? 0. : energies[s] * std::exp(-0.5 * d2));
        total += f[s];
      }
      // A hit 10 away from a maximum of energy 1 gets about 2e-22, below the floor. If no other
      // maximum is nearer, its fractions are 0 and its energy goes to no record.
      for (std::size_t s = 0; s < k; ++s)
        fractions[s][i] = (total > kFractionFloor || (maximumOf[i] == int(s) && total > 0.)) ? f[s] / total : 0.;
    }
    double maxShift2 = 0.;
    for (std::size_t s = 0; s < k; ++s) {
      const math::XYZPoint next = calculatePositionWithFraction(cluster, fractions[s]);
      energies[s] = calculateEnergyWithFraction(cluster, fractions[s]);
      // Only the movement in x and y decides when to stop.
      maxShift2 = std::max(maxShift2, squared(centroids[s].x() - next.x()) + squared(centroids[s].y() - next.y()));
      centroids[s] = next;
    }
    shift = std::sqrt(maxShift2);
  }
}

double VexelImagingAlgo::calculateEnergyWithFraction(const HitList& cluster, const std::vector<double>& fractions) {
  double energy = 0.;
  for (std::size_t i = 0; i < cluster.size(); ++i)
    energy += fractions[i] * cluster[i].data.weight;
  return energy;
}

// The weighted energy must not sum to zero. With fractions from shareEnergy, the maximum's own hit
// contributes its full energy, which is above kMaximumEnergyFloor.
math::XYZPoint VexelImagingAlgo::calculatePositionWithFraction(const HitList& cluster,
                                                               const std::vector<double>& fractions) {
  double w = 0., x = 0., y = 0., z = 0.;
  for (std::size_t i = 0; i < cluster.size(); ++i) {
    const Hexel& h = cluster[i].data;
    const double fw = fractions[i] * h.weight;
    w += fw;
    x += fw * h.x;
    y += fw * h.y;
    z += fw * h.z;
  }
  const double inv = 1. / w;
  return math::XYZPoint(x * inv, y * inv, z * inv);
}
