/*
 * Removes isolated energy spikes, single hits or pairs of neighbours, from the hit mask by
 * comparing their energy with what surrounds them. Hits are visited in decreasing energy; each
 * first faces the single-spike test and, if it survives, may face the double-spike test with its
 * strongest usable neighbour. The mask is both input and output, so a hit removed early no longer
 * counts as surroundings in the single-spike test of later ones, and the visiting order affects
 * the result. Both tests share one removal rule, which is stricter near detector cracks. Forward
 * hits also count energy from the other depth, found through an index rebuilt in each call that
 * meets such a hit.
 */
#include "reconstruction/particleflow/cleaners/SpikeAndDoubleSpikeCleaner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/dataformats/HcalDetId.h"
#include "reconstruction/particleflow/base/LayerKey.h"

namespace {
  // Marks both the end of a chain of equal ids and the absence of a partner; it is the largest
  // unsigned value, so it does not collide with a real hit index.
  constexpr unsigned kNone = ~0u;

  bool isForward(const reco::PFRecHit& h) { return h.layer() == PFLayer::HF_EM || h.layer() == PFLayer::HF_HAD; }

  // Removal rule shared by the single- and double-spike tests.
  bool removable(const reco::PFRecHit& hit, double energy, double threshold, double ratio, double limit,
                 const SpikeAndDoubleSpikeCleaner::spike_cleaning& c) {
    const double eta = hit.caloCell().etaPos();
    const auto [dPhi, dEta] = dCrack(hit.caloCell().phiPos(), eta);
    // Only the electromagnetic barrel is tested against φ cracks; other layers use the η distance
    // alone.
    const double dmin = hit.layer() == PFLayer::ECAL_BARREL ? std::min(dPhi, dEta) : dEta;
    const double aeta = std::fabs(eta);
    // Below |η| 2.85 and more than one crack unit away from a crack, the caller's ratio test is
    // enough. Elsewhere real showers can look isolated, so the hit must also exceed the scaled
    // energy threshold and stay below the limit divided by _fracThreshMod. From |η| 5 on nothing
    // is removed.
    return aeta < 5.0 &&
           ((aeta < 2.85 && dmin > 1.0) || (energy > c._eneThreshMod * threshold && ratio < limit / c._fracThreshMod));
  }
}  // namespace

// Returns the distances to the nearest φ and η crack in units of 0.0175.
std::pair<double, double> dCrack(double phi, double eta) {
  constexpr double kPi = std::numbers::pi;
  constexpr double kWidth = 57.14285714285714;  // 1 / 0.0175
  // Eighteen cracks in descending φ, 2π/18 apart, from 2.97025 down to about -2.96387; the
  // searches below rely on that order.
  static const std::array<double, 18> cracks = [] {
    std::array<double, 18> c{};
    for (int k = 0; k < 18; ++k)
      c[k] = 2.97025 - k * 2 * kPi / 18;
    return c;
  }();
  if (eta < 0)
    phi += 0.00638;
  double dPhi = 0;
  // A φ outside -π .. π after the shift keeps distance 0, which counts as lying on a crack.
  if (!(phi < -kPi || phi > kPi)) {
    if (phi < cracks[17] || phi >= cracks[0]) {
      if (phi < 0)
        phi += 2 * kPi;
      // This sector spans ±π, so its lower crack is moved up by one turn to about 3.3193. For η ≥
      // 0 and φ = -3.1, φ becomes 3.1832 and the nearer crack is 0.1361 away, or about 7.8 units.
      dPhi = std::min(std::fabs(phi - (cracks[17] + 2 * kPi)), std::fabs(phi - cracks[0])) * kWidth;
    } else {
      for (int k = 1; k < 18; ++k)
        if (cracks[k] <= phi && phi < cracks[k - 1]) {
          dPhi = std::min(std::fabs(phi - cracks[k - 1]), std::fabs(phi - cracks[k])) * kWidth;
          break;
        }
    }
  }
  static constexpr double kEtaCracks[9] = {0,      0.444747, -0.444747, 0.792824, -0.792824,
                                           1.1409, -1.1409,  1.47464,   -1.47464};
  double dEta = 999;
  for (double c : kEtaCracks)
    dEta = std::min(dEta, std::fabs(eta - c));
  return {dPhi, dEta * kWidth};
}

SpikeAndDoubleSpikeCleaner::SpikeAndDoubleSpikeCleaner(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
    : RecHitTopologicalCleanerBase(conf, cc), layerMap_(pfclustering::layerNameTable(false)) {
  for (const auto& p : conf.getParameter<std::vector<edm::ParameterSet>>("cleaningByDetector")) {
    const auto det = p.getParameter<std::string>("detector");
    spike_cleaning c{};
    c._minS4S1_a = p.getParameter<double>("minS4S1_a");
    c._minS4S1_b = p.getParameter<double>("minS4S1_b");
    c._doubleSpikeS6S2 = p.getParameter<double>("doubleSpikeS6S2");
    c._eneThreshMod = p.getParameter<double>("energyThresholdModifier");
    c._fracThreshMod = p.getParameter<double>("fractionThresholdModifier");
    c._doubleSpikeThresh = p.getParameter<double>("doubleSpikeThresh");
    c._singleSpikeThresh = p.getParameter<double>("singleSpikeThresh");
    const auto it = layerMap_.find(det);
    if (it == layerMap_.end())
      throw vyr::Exception("InvalidDetectorLayer") << "Detector layer : " << det << " is not in the list of recognized"
                                                   << " detector layers!";
    thresholds_.emplace(it->second, c);  // a layer configured twice keeps its first entry
  }
}

void SpikeAndDoubleSpikeCleaner::indexForwardHits(const reco::PFRecHitCollection& hits) {
  firstById_.clear();
  nextSameId_.assign(hits.size(), kNone);
  // Walking backward leaves every chain in increasing index order.
  for (std::size_t k = hits.size(); k-- > 0;) {
    if (!isForward(hits[k]))
      continue;
    auto [it, fresh] = firstById_.try_emplace(hits[k].detId(), unsigned(k));
    if (!fresh) {
      // The newer, lower index becomes the head and points to the old one: for hits 2 and 7 with
      // the same id the chain reads 2, then 7.
      nextSameId_[k] = it->second;
      it->second = unsigned(k);
    }
  }
}

// The energy of the five cells of the other depth around a forward hit (masked or not), summed
// in collection order.
float SpikeAndDoubleSpikeCleaner::otherDepthEnergy(const reco::PFRecHit& hit, const reco::PFRecHitCollection& hits) {
  const HcalDetId id(hit.detId());
  const int ieta = id.ieta(), iphi = id.iphi();
  const int step = std::abs(ieta) >= 40 ? 4 : 2;
  int phiM = iphi - step, phiP = iphi + step;
  // φ is circular with 72 steps: from iphi 1 with step 2 the lower neighbour is -1 + 72 = 71, and
  // from 71 the upper one is 73 - 72 = 1.
  if (phiM < 0)
    phiM += 72;
  while (phiP > 72)
    phiP -= 72;
  const int depth = hit.layer() == PFLayer::HF_EM ? 2 : 1;
  const int cells[5][2] = {{ieta, iphi}, {ieta + 1, iphi}, {ieta - 1, iphi}, {ieta, phiM}, {ieta, phiP}};
  matches_.clear();
  for (const auto& [e, p] : cells) {
    if (e == 0)
      continue;
    const auto it = firstById_.find(HcalDetId(HcalForward, e, p, depth).rawId());
    for (unsigned k = it == firstById_.end() ? kNone : it->second; k != kNone; k = nextSameId_[k])
      matches_.push_back(k);
  }
  // Float addition depends on order, so sorting the matches keeps the sum independent of the order
  // in which the cells were looked up.
  std::sort(matches_.begin(), matches_.end());
  float sum = 0.f;
  for (unsigned k : matches_)
    sum += hits[k].energy();
  return sum;
}

void SpikeAndDoubleSpikeCleaner::clean(const edm::Handle<reco::PFRecHitCollection>& handle, std::vector<bool>& mask) {
  const auto& hits = *handle;
  if (hits.empty())
    return;
  order_.resize(hits.size());
  for (unsigned i = 0; i < hits.size(); ++i)
    order_[i] = i;
  // The stable sort lets equal energies keep their index order, which makes the removals
  // reproducible.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](unsigned a, unsigned b) { return hits[a].energy() > hits[b].energy(); });
  firstById_.clear();
  bool indexed = false;
  for (unsigned i : order_) {
    // The index is built at the first forward hit, so collections without any skip that work.
    if (!indexed && isForward(hits[i])) {
      indexForwardHits(hits);
      indexed = true;
    }
    cleanHit(i, hits, mask);
  }
}

void SpikeAndDoubleSpikeCleaner::cleanHit(unsigned i, const reco::PFRecHitCollection& hits, std::vector<bool>& mask) {
  if (!mask[i])
    return;
  const reco::PFRecHit& hit = hits[i];
  const auto it = thresholds_.find(pfclustering::layerKey(hit));
  if (it == thresholds_.end())
    return;  // no thresholds for this layer: the hit is kept
  const spike_cleaning& c = it->second;
  const double energy = hit.energy();
  if (c._singleSpikeThresh > energy)
    return;
  double surround = isForward(hit) ? double(otherDepthEnergy(hit, hits)) : 0.;
  for (unsigned n : hit.neighbours4()) {
    pfclustering::checkNeighbour(n, hits.size(), hit);
    // Neighbours already removed do not shield this hit, whereas the other-depth energy above
    // ignores the mask.
    if (mask[n])
      surround += hits[n].energy();
  }
  const double fraction1 = surround / energy;
  // The limit varies with the logarithm of the energy: with illustrative values a = 0.04 and b =
  // -0.02, a 100 GeV hit gets 0.04 · 2 - 0.02 = 0.06.
  const double limit = c._minS4S1_a * double(std::log10(hit.energy())) + c._minS4S1_b;
  if (fraction1 < limit && removable(hit, energy, c._singleSpikeThresh, fraction1, limit, c))
    mask[i] = false;
  if (mask[i] && energy > c._doubleSpikeThresh && hit.nNeighbours4() > 0)
    cleanDoubleSpike(i, c, hits, mask);
}

// Relies on cleanHit having checked the indices of this hit's neighbours; only those of the
// partner are checked here.
void SpikeAndDoubleSpikeCleaner::cleanDoubleSpike(unsigned i, const spike_cleaning& c,
                                                  const reco::PFRecHitCollection& hits, std::vector<bool>& mask) const {
  const reco::PFRecHit& hit = hits[i];
  double surround2 = 0, maxEnergy = -999;
  unsigned partner = kNone;
  for (unsigned n : hit.neighbours4()) {
    if (!mask[n])
      continue;
    surround2 += hits[n].energy();
    // The strict comparison keeps the first listed neighbour when energies are equal.
    if (hits[n].energy() > maxEnergy) {
      maxEnergy = hits[n].energy();
      partner = n;
    }
  }
  if (partner == kNone || !(maxEnergy > 0))
    return;
  const reco::PFRecHit& p = hits[partner];
  double surroundP = 0;
  for (unsigned n : p.neighbours4()) {
    pfclustering::checkNeighbour(n, hits.size(), p);
    surroundP += hits[n].energy();
  }
  // Each sum contains the other member of the pair, so subtracting 1 leaves the energy around
  // both. For a pair of 60 and 40 GeV with 2 and 3 GeV beside them: (63 + 42) / 100 - 1 = 0.05.
  const double fraction2 = (surroundP + surround2) / double(hit.energy() + p.energy()) - 1.0;
  if (fraction2 < c._doubleSpikeS6S2 &&
      removable(hit, hit.energy(), c._doubleSpikeThresh, fraction2, c._doubleSpikeS6S2, c)) {
    mask[i] = false;
    // The partner goes too, and if its turn comes later, cleanHit skips it.
    mask[partner] = false;
  }
}

EDM_REGISTER_PLUGIN(RecHitTopologicalCleanerFactory, SpikeAndDoubleSpikeCleaner, "SpikeAndDoubleSpikeCleaner");
