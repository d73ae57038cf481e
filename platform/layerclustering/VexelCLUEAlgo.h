/*
 * Turns an event's hits into clusters in two phases: a serial one that sorts hits into layer
 * slots, and a parallel one that clusters each slot by itself. Slots are sized from the layer
 * count, populate appends hits to them, and makeClusters runs the clustering steps and merges the
 * results into shared containers. Each step reads buffers left by the one before and names a hit
 * by its index in the slot, so neither the step order nor the hit order may change midway. Merged
 * results are appended, so reset must come before the next event.
 */
#ifndef PLATFORM_LAYERCLUSTERING_VEXELCLUEALGO_H
#define PLATFORM_LAYERCLUSTERING_VEXELCLUEALGO_H

// Tile-based density clustering of each layer ("CLUE" for the Vexel endcap, "ProwCLUE" for Prow):
//  1. hits above threshold (ecut noise sigmas with "dependSensor", else ecut GeV) are binned into
//     the layer's tiles;
//  2. local density: the hit's own energy plus half the energy of every other hit closer than dc
//     (with "use2x2", within the square of half-width dc instead of the circle);
//  3. nearest denser hit within 2 dc (denser: higher density, or equal density and earlier in the
//     layer's list), and the distance to it;
//  4. seeds: density at least rho_c (kappa noise sigmas with "dependSensor", else kappa GeV) and
//     distance above dc; outliers: below rho_c with no denser hit within 2 dc; every other hit
//     follows its nearest denser hit; clusters grow from the seeds along the follower chains;
//  5. one record per cluster: energy sum, log-weighted position around the most energetic hit
//     (hits within "positionDeltaRho2" cm^2 of it; linear weights for scintillator), seed id.
// Layers run as parallel tasks; records come out in layer-slot order (negative side first), then
// in seed order, so they do not depend on the thread count. Energy sharing is not done here: the
// flag of getClusters is ignored.

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSetDescription.h"
#include "platform/layerclustering/VexelClusteringAlgoBase.h"
#include "platform/layerclustering/VexelLayerTiles.h"

// TILES must offer fill(x, y) and forEachInBox(xmin, xmax, ymin, ymax, f), where f receives the
// index of a hit in the arrays given to fill.
template <typename TILES>
class VexelCLUEAlgoT : public VexelClusteringAlgoBase {
public:
  // The algorithm id starts as undefined and is copied into each record, so setAlgoId has to be
  // called before makeClusters for records to carry a real one.
  VexelCLUEAlgoT(const edm::ParameterSet& ps, edm::ConsumesCollector iC)
      : VexelClusteringAlgoBase(ps.getUntrackedParameter<unsigned>("verbosity", 3), reco::CaloCluster::undefined, iC),
        thresholdW0_(ps.getParameter<std::vector<double>>("thresholdW0")),
        positionDeltaRho2_(ps.getParameter<double>("positionDeltaRho2")),
        vecDeltas_(ps.getParameter<std::vector<double>>("deltac")),
        kappa_(ps.getParameter<double>("kappa")),
        ecut_(ps.getParameter<double>("ecut")),
        dependSensor_(ps.getParameter<bool>("dependSensor")),
        dEdXweights_(ps.getParameter<std::vector<double>>("dEdXweights")),
        thicknessCorrection_(ps.getParameter<std::vector<double>>("thicknessCorrection")),
        sciThicknessCorrection_(ps.getParameter<double>("sciThicknessCorrection")),
        deltasi_index_regemfac_(ps.getParameter<int>("deltasi_index_regemfac")),
        maxNumberOfThickIndices_(ps.getParameter<unsigned>("maxNumberOfThickIndices")),
        fcPerMip_(ps.getParameter<std::vector<double>>("fcPerMip")),
        fcPerEle_(ps.getParameter<double>("fcPerEle")),
        nonAgedNoises_(ps.getParameter<std::vector<double>>("noises")),
        noiseMip_(ps.getParameter<edm::ParameterSet>("noiseMip").getParameter<double>("noise_MIP")),
        use2x2_(ps.getParameter<bool>("use2x2")) {
    checkConfiguration();
  }

  // The calibration vectors default to empty, which checkConfiguration refuses while
  // "dependSensor" is true, so a configuration must supply them or turn that flag off.
  static void fillPSetDescription(edm::ParameterSetDescription& desc) {
    desc.add<std::vector<double>>("thresholdW0", {2.9, 2.9, 2.9});
    desc.add<double>("positionDeltaRho2", 1.69);
    desc.add<std::vector<double>>("deltac", {1.3, 1.3, 5.});
    desc.add<double>("kappa", 9.);
    desc.add<double>("ecut", 3.);
    desc.add<bool>("dependSensor", true);
    desc.addUntracked<unsigned>("verbosity", 3);
    desc.add<std::vector<double>>("dEdXweights", {});
    desc.add<std::vector<double>>("thicknessCorrection", {});
    desc.add<double>("sciThicknessCorrection", 0.9);
    desc.add<int>("deltasi_index_regemfac", 3);
    desc.add<unsigned>("maxNumberOfThickIndices", 6);
    desc.add<std::vector<double>>("fcPerMip", {});
    desc.add<double>("fcPerEle", 0.);
    desc.add<std::vector<double>>("noises", {});
    edm::ParameterSetDescription noiseMip;
    noiseMip.add<double>("noise_MIP", 0.01);
    desc.add("noiseMip", noiseMip);
    desc.add<bool>("use2x2", true);
  }

  void getEventSetupPerAlgorithm(const edm::EventSetup&) override {
    // Each side gets maxlayer_ + 1 slots so that layer numbers, which start at 1, index directly.
    // Slots 0 and maxlayer_ + 1 stay empty.
    layers_.resize(2 * (std::size_t(maxlayer_) + 1));
    for (auto& l : layers_)
      l.clear();
  }

  void populate(const VexRecHitCollection& hits) override {
    // Checked here rather than in the constructor because maxlayer_ is known only after the
    // geometry has been read. The extra entry is needed because sigmaNoise indexes the weights by
    // layer number.
    if (dependSensor_ && dEdXweights_.size() < std::size_t(maxlayer_) + 1)
      throw vyr::Exception("BadConfiguration") << "CLUE layer clustering: \"dEdXweights\" has " << dEdXweights_.size()
                                               << " entries, needs at least " << maxlayer_ + 1;
    for (const VexRecHit& hit : hits)
      take(hit);
  }

  void makeClusters() override {
    // Isolation keeps this thread, while it waits for the loop, from picking up unrelated tasks of
    // the surrounding program. The tasks need no lock, as clusterLayer is const and each call
    // writes only to its own Layer.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers_.size(), 1),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i != r.end(); ++i)
                            clusterLayer(unsigned(i), layers_[i]);
                        });
    });
    // The merge is serial and in slot order: it gives the records their fixed order and keeps the
    // shared map and vector out of the parallel part.
    for (auto& l : layers_) {
      for (std::size_t i = 0; i < l.id.size(); ++i)
        density_[l.id[i]] = l.rho[i];
      for (auto& c : l.clusters)
        clusters_.push_back(std::move(c));
      l.clusters.clear();
    }
  }

  std::vector<reco::CaloCluster> getClusters(bool) override { return clusters_; }

  void reset() override {
    clusters_.clear();
    density_.clear();
    for (auto& l : layers_)
      l.clear();
  }

  Density getDensity() override { return density_; }

private:
  // One layer slot's hits (structure of arrays) and working buffers, reused across events.
  struct Layer {
    // Parallel arrays: entry i of each belongs to the same hit. take fills the first five along
    // with `id` and `thick`; the clustering steps size the others to match.
    std::vector<float> x, y, z, weight, sigmaNoise, rho, delta;
    std::vector<DetId> id;
    // `followerStart` and `followers` hold all follower lists in one array: those of hit h lie
    // from followerStart[h] up to, but not including, followerStart[h + 1].
    std::vector<int> thick, nearestHigher, clusterIndex, followerStart, followers, seeds, todo;
    std::vector<char> follows;
    int nClusters = 0;
    std::vector<reco::CaloCluster> clusters;
    TILES tiles;
    // Only the per-hit inputs, `rho` and the records are emptied. The other buffers are reassigned
    // before use, and an empty slot returns before reading them; vectors keep their capacity for
    // the next event.
    void clear() {
      for (auto* v : {&x, &y, &z, &weight, &sigmaNoise, &rho, &delta})
        v->clear();
      id.clear();
      thick.clear();
      clusters.clear();
    }
  };

  void checkConfiguration() const {
    auto need = [](const std::vector<double>& v, std::size_t n, const char* name) {
      if (v.size() < n)
        throw vyr::Exception("BadConfiguration")
            << "CLUE layer clustering: \"" << name << "\" has " << v.size() << " entries, needs at least " << n;
    };
    need(vecDeltas_, 3, "deltac");
    need(thresholdW0_, 3, "thresholdW0");
    // Must come before the sum below, where a negative value would turn into a huge or too small
    // unsigned size.
    if (deltasi_index_regemfac_ < 0)
      throw vyr::Exception("BadConfiguration") << "CLUE layer clustering: \"deltasi_index_regemfac\" is negative";
    if (dependSensor_) {
      // The largest index sigmaNoise can form is 2 + deltasi_index_regemfac_, so that many entries
      // plus one are required even if maxNumberOfThickIndices_ is smaller. The defaults give
      // max(6, 3 + 3) = 6.
      const std::size_t n = std::max<std::size_t>(maxNumberOfThickIndices_, 3 + deltasi_index_regemfac_);
      need(nonAgedNoises_, n, "noises");
      need(fcPerMip_, n, "fcPerMip");
      need(thicknessCorrection_, n, "thicknessCorrection");
    }
  }

  // With the default `deltac`, layers up to lastLayerEE_ use 1.3, those before firstLayerBH_ also
  // 1.3, and the rest 5. For Prow, firstLayerBH_ is maxlayer_ + 1, so the third value is not
  // reached.
  float criticalDistance(unsigned layer) const {
    return float(layer <= lastLayerEE_ ? vecDeltas_[0] : (layer < firstLayerBH_ ? vecDeltas_[1] : vecDeltas_[2]));
  }

  // Noise sigma of a hit in GeV (1 without "dependSensor").
  double sigmaNoise(unsigned layer, int thick) const {
    if (!dependSensor_)
      return 1.;
    if (thick < 0)
      return noiseMip_ * 0.001 * dEdXweights_[layer] / sciThicknessCorrection_;
    // Silicon behind the electromagnetic layers has its own calibration entries, placed after the
    // first ones: with an offset of 3, thickness 1 reads entry 1 in the front part and entry 4
    // behind it.
    const std::size_t t = std::size_t(thick) + (layer > lastLayerEE_ ? std::size_t(deltasi_index_regemfac_) : 0);
    return fcPerEle_ * 0.001 * nonAgedNoises_[t] * dEdXweights_[layer] / (fcPerMip_[t] * thicknessCorrection_[t]);
  }

  // Validates a hit, drops it if it is too weak, and appends it to its slot. The arrays must grow
  // together, so nothing may return between the first push_back and the last.
  void take(const VexRecHit& hit) {
    const DetId id = hit.id();
    const unsigned layer = rhtools_.getLayerWithOffset(id);
    // The size test also stops hits that arrive before the slots have been sized for the current
    // maxlayer_.
    if (layer < 1 || layer > maxlayer_ || layers_.size() != 2 * (std::size_t(maxlayer_) + 1))
      throw vyr::Exception("InvalidDetectorLayer")
          << "CLUE layer clustering: hit " << id.rawId() << " has layer " << layer << ", outside 1.." << maxlayer_;
    const int thick = rhtools_.getSiThickIndex(id);
    // -1 marks scintillator. The upper bound protects the later lookups in thresholdW0_ and the
    // noise tables.
    if (thick < -1 || thick > 2)
      throw vyr::Exception("OutOfBound") << "CLUE layer clustering: hit " << id.rawId()
                                         << " has silicon thickness index " << thick << ", outside 0..2";
    const double sigma = sigmaNoise(layer, thick);
    // A hit exactly at the threshold is kept. With ecut 3 and a sigma of 0.01 GeV the limit is
    // 0.03 GeV. Dropped hits get no density entry either.
    if (hit.energy() < (dependSensor_ ? ecut_ * sigma : ecut_))
      return;
    // For maxlayer_ = 50, layer 3 goes to slot 3 on the negative side and to slot 54 on the
    // positive side; clusterLayer gets back 54 - 51 = 3.
    Layer& l = layers_[rhtools_.zside(id) > 0 ? layer + maxlayer_ + 1 : layer];
    const GlobalPoint p = rhtools_.getPosition(id);
    l.x.push_back(p.x());
    l.y.push_back(p.y());
    l.z.push_back(p.z());
    l.weight.push_back(hit.energy());
    l.sigmaNoise.push_back(float(sigma));
    l.id.push_back(id);
    l.thick.push_back(thick);
  }

  void clusterLayer(unsigned slot, Layer& l) const {
    if (l.id.empty())
      return;
    const unsigned layer = slot > maxlayer_ ? slot - (maxlayer_ + 1) : slot;
    const float dc = criticalDistance(layer);
    l.tiles.fill(l.x, l.y);
    density(l, dc);
    distanceToHigher(l, 2.f * dc);
    assign(l, dc, 2.f * dc);
    records(l);
  }

  // Both comparisons are strict, so a hit exactly dc away does not count. For dc = 1.3 and offsets
  // of 1.2 in x and y, the square accepts the hit, while the circle rejects it because 2.88
  // exceeds 1.69.
  bool near(const Layer& l, int i, int j, float dc) const {
    const float dx = l.x[i] - l.x[j], dy = l.y[i] - l.y[j];
    return use2x2_ ? (std::abs(dx) < dc && std::abs(dy) < dc) : (dx * dx + dy * dy < dc * dc);
  }

  void density(Layer& l, float dc) const {
    const int n = int(l.id.size());
    l.rho.assign(n, 0.f);
    for (int i = 0; i < n; ++i) {
      float rho = 0.f;
      // The box only narrows the candidates; near() decides. A 4 GeV hit with neighbours of 2 and
      // 1 GeV gets 4 + 1 + 0.5 = 5.5.
      l.tiles.forEachInBox(l.x[i] - dc, l.x[i] + dc, l.y[i] - dc, l.y[i] + dc, [&](int j) {
        if (j == i)
          rho += l.weight[j];
        else if (near(l, i, j, dc))
          rho += 0.5f * l.weight[j];
      });
      l.rho[i] = rho;
    }
  }

  void distanceToHigher(Layer& l, float dm) const {
    const int n = int(l.id.size());
    // Hits with no denser neighbour keep the largest float as their distance, so they pass any
    // "farther than" test in assign and become seeds or outliers, depending on density alone.
    l.delta.assign(n, std::numeric_limits<float>::max());
    l.nearestHigher.assign(n, -1);
    for (int i = 0; i < n; ++i) {
      float best = dm * dm;
      int nh = -1;
      l.tiles.forEachInBox(l.x[i] - dm, l.x[i] + dm, l.y[i] - dm, l.y[i] + dm, [&](int j) {
        // Breaking ties by index makes this a strict order: two hits can never each count as
        // denser than the other, so follower chains cannot form a loop.
        const bool denser = l.rho[j] > l.rho[i] || (l.rho[j] == l.rho[i] && j < i);
        if (!denser)
          return;
        const float dx = l.x[i] - l.x[j], dy = l.y[i] - l.y[j];
        const float d2 = dx * dx + dy * dy;
        // Equal distances go to the lower index, which makes the choice independent of the order
        // in which the tiles are visited. The last condition admits a first candidate lying
        // exactly at the search limit.
        if (d2 < best || (d2 == best && nh >= 0 && j < nh) || (d2 == best && nh < 0)) {
          best = d2;
          nh = j;
        }
      });
      if (nh >= 0) {
        l.delta[i] = std::sqrt(best);
        l.nearestHigher[i] = nh;
      }
    }
  }

  // Seeds, outliers and followers; clusters grow from the seeds in seed order.
  void assign(Layer& l, float dc, float dm) const {
    const int n = int(l.id.size());
    l.clusterIndex.assign(n, -1);
    l.followerStart.assign(n + 1, 0);
    l.seeds.clear();
    l.follows.assign(n, 0);
    for (int i = 0; i < n; ++i) {
      const float rhoc = float(dependSensor_ ? kappa_ * l.sigmaNoise[i] : kappa_);
      // With dc = 1.3, take a hit whose nearest denser neighbour is 2.0 away: it becomes a seed if
      // its density reaches rhoc and a follower if not, since 2.0 is above dc but within 2 dc.
      const bool seed = l.rho[i] >= rhoc && l.delta[i] > dc;
      const bool outlier = l.rho[i] < rhoc && l.delta[i] > dm;
      if (seed) {
        l.seeds.push_back(i);
      } else if (!outlier && l.nearestHigher[i] >= 0) {
        l.follows[i] = 1;
        // Counts are stored one place further on, so that the running sum below turns them into
        // start offsets. If hits 1 and 3 follow 0, and 2 follows 1, the starts become 0, 2, 3, 3,
        // 3 and the followers 1, 3, 2.
        ++l.followerStart[l.nearestHigher[i] + 1];
      }
    }
    for (int i = 0; i < n; ++i)
      l.followerStart[i + 1] += l.followerStart[i];
    l.followers.resize(l.followerStart[n]);
    l.todo.assign(l.followerStart.begin(), l.followerStart.end() - 1);
    for (int i = 0; i < n; ++i)
      if (l.follows[i])
        l.followers[l.todo[l.nearestHigher[i]]++] = i;
    int next = 0;
    std::vector<int>& todo = l.todo;
    for (int s : l.seeds) {
      l.clusterIndex[s] = next;
      todo.assign(1, s);
      // A hit follows at most one other and there are no loops, so each is pushed at most once and
      // the walk ends. Chains that lead to an outlier are never entered and keep index -1.
      while (!todo.empty()) {
        const int h = todo.back();
        todo.pop_back();
        for (int m = l.followerStart[h]; m < l.followerStart[h + 1]; ++m) {
          l.clusterIndex[l.followers[m]] = next;
          todo.push_back(l.followers[m]);
        }
      }
      ++next;
    }
    l.nClusters = next;
  }

  void records(Layer& l) const {
    const int nClusters = l.nClusters;
    const int n = int(l.id.size());
    std::vector<std::vector<int>> members(nClusters);
    std::vector<int> seedOf(nClusters, -1);
    for (int i = 0; i < n; ++i) {
      const int c = l.clusterIndex[i];
      if (c < 0)
        continue;
      members[c].push_back(i);
      // Density cannot fall along a chain towards its seed, and equal densities favour the lower
      // index, so this strict comparison over ascending indices finds the seed itself.
      if (seedOf[c] < 0 || l.rho[i] > l.rho[seedOf[c]])
        seedOf[c] = i;
    }
    for (int c = 0; c < nClusters; ++c) {
      std::vector<std::pair<DetId, float>> hits;
      double energy = 0.;
      for (int i : members[c]) {
        energy += l.weight[i];
        // The fraction is 1 because a hit belongs to one cluster at most.
        hits.emplace_back(l.id[i], 1.f);
      }
      l.clusters.emplace_back(energy, position(l, members[c]), reco::CaloID(reco::CaloID::DET_VEXEL_ENDCAP),
                              std::move(hits), algoId_);
      l.clusters.back().setSeed(l.id[seedOf[c]]);
    }
  }

  // `members` must not be empty; records ensures this, as each cluster contains at least its seed.
  math::XYZPoint position(const Layer& l, const std::vector<int>& members) const {
    int m = members.front();
    for (int i : members)
      if (l.weight[i] > l.weight[m])
        m = i;
    const int t = l.thick[m];
    double total = 0., x = 0., y = 0.;
    for (int i : members) {
      const double dx = l.x[i] - l.x[m], dy = l.y[i] - l.y[m];
      // The radius cut applies to silicon only and only to the position; the cluster energy still
      // includes the hits left out here.
      if (t >= 0 && dx * dx + dy * dy >= positionDeltaRho2_)
        continue;
      total += l.weight[i];
    }
    double wSum = 0.;
    for (int i : members) {
      const double dx = l.x[i] - l.x[m], dy = l.y[i] - l.y[m];
      if (t >= 0 && dx * dx + dy * dy >= positionDeltaRho2_)
        continue;
      // With W0 = 2.9, a hit holding 80% of `total` weighs about 2.68 and one holding 20% about
      // 1.29. One holding 5% would come out negative and is clamped to 0, so it does not pull the
      // position.
      const double w = t < 0 ? l.weight[i] : std::max(0., std::log(l.weight[i] / total) + thresholdW0_[t]);
      x += w * l.x[i];
      y += w * l.y[i];
      wSum += w;
    }
    // Reached when every weight was clamped to 0, for example with a small W0; the origin is
    // returned instead of dividing by zero.
    if (wSum == 0.)
      return math::XYZPoint(0, 0, 0);
    // x and y are averages, but z is taken from the most energetic hit.
    return math::XYZPoint(x / wSum, y / wSum, l.z[m]);
  }

  std::vector<double> thresholdW0_;
  double positionDeltaRho2_;
  std::vector<double> vecDeltas_;
  // Like ecut_, a multiple of the noise sigma with "dependSensor" and an energy in GeV without it.
  // The defaults of 9 and 3 put the seed density at three times the hit threshold.
  double kappa_;
  double ecut_;
  bool dependSensor_;
  std::vector<double> dEdXweights_;
  std::vector<double> thicknessCorrection_;
  double sciThicknessCorrection_;
  int deltasi_index_regemfac_;
  unsigned maxNumberOfThickIndices_;
  std::vector<double> fcPerMip_;
  double fcPerEle_;
  std::vector<double> nonAgedNoises_;
  double noiseMip_;
  bool use2x2_;

  std::vector<Layer> layers_;
  std::vector<reco::CaloCluster> clusters_;
  // Holds only hits that passed the energy threshold, including outliers; filled by makeClusters
  // and kept until reset.
  Density density_;
};

#endif
