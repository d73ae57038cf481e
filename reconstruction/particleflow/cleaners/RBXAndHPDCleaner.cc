// Removes two noise patterns of the hadronic barrel and endcap from the hit mask: a readout box
// that lights up with many hits spread over several of its photodetectors, and a photodetector
// holding clearly more hits than its neighbours in φ. No parameters.

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dataformats/HcalDetId.h"
#include "reconstruction/particleflow/base/LayerKey.h"
#include "reconstruction/particleflow/base/RecHitTopologicalCleanerBase.h"

class RBXAndHPDCleaner : public RecHitTopologicalCleanerBase {
public:
  RBXAndHPDCleaner(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : RecHitTopologicalCleanerBase(conf, cc) {}

  void clean(const edm::Handle<reco::PFRecHitCollection>& hits, std::vector<bool>& mask) override;

  static bool greaterByEnergy(const std::pair<unsigned, double>& a, const std::pair<unsigned, double>& b) {
    return a.second > b.second;
  }

private:
  void group(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask);
  void cleanReadoutBox(const std::vector<unsigned>& box, const reco::PFRecHitCollection& hits, std::vector<bool>& mask);
  void cleanPhotodetector(int key, const std::vector<unsigned>& hpd, std::vector<bool>& mask) const;
  std::size_t neighbourSize(int key, int direction) const;

  std::unordered_map<int, std::vector<unsigned>> _hpds;
  std::unordered_map<int, std::vector<unsigned>> _rbxs;
  // Reused between calls.
  std::vector<std::pair<unsigned, double>> ordered_;
  std::unordered_map<int, std::vector<unsigned>> localHpds_;
};

namespace {
  int sign(int ieta) { return ieta < 0 ? -1 : 1; }

  int photodetectorKey(const reco::PFRecHit& hit, const HcalDetId& id) {
    const int s = sign(id.ieta());
    return hit.layer() == PFLayer::HCAL_BARREL1 ? s * id.iphi() : s * ((id.iphi() + 1) / 2 + 100);
  }

  int readoutBoxKey(const reco::PFRecHit& hit, const HcalDetId& id) {
    const int s = sign(id.ieta());
    if (hit.layer() == PFLayer::HCAL_BARREL1) {
      const int m = (id.iphi() + 5) / 4;
      return s * (m == 19 ? 1 : m);
    }
    const int m = (id.iphi() + 5) / 4 + 20;
    return s * (m == 39 ? 21 : m);
  }

  // Neighbouring photodetector magnitudes wrap around: barrel 1 .. 72, endcap 101 .. 136.
  int wrapMagnitude(int m) {
    switch (m) {
      case 0:
        return 72;
      case 73:
        return 1;
      case 100:
        return 136;
      case 137:
        return 101;
      default:
        return m;
    }
  }

  bool isBig(int key, std::size_t n) {
    const int m = std::abs(key);
    return (n >= 13 && m < 100) || (n >= 16 && m > 100);
  }

  // Not a seed: no 4-neighbour, a 4-neighbour with more energy, or none above 0.4 GeV.
  bool isSeed(const reco::PFRecHit& h, const reco::PFRecHitCollection& hits) {
    if (h.nNeighbours4() == 0)
      return false;
    bool above = false;
    for (unsigned n : h.neighbours4()) {
      pfclustering::checkNeighbour(n, hits.size(), h);
      if (hits[n].energy() > h.energy())
        return false;
      above = above || hits[n].energy() > 0.4f;
    }
    return above;
  }
}  // namespace

void RBXAndHPDCleaner::clean(const edm::Handle<reco::PFRecHitCollection>& handle, std::vector<bool>& mask) {
  const auto& hits = *handle;
  _hpds.clear();
  _rbxs.clear();
  group(hits, mask);
  for (const auto& [key, box] : _rbxs)
    if (box.size() >= 31)
      cleanReadoutBox(box, hits, mask);
  for (const auto& [key, hpd] : _hpds)
    cleanPhotodetector(key, hpd, mask);
}

// Usable hits in decreasing energy (equal energies in index order) into the photodetector and
// readout-box groups; the first usable hit outside the hadronic barrel and endcap ends the
// grouping.
void RBXAndHPDCleaner::group(const reco::PFRecHitCollection& hits, const std::vector<bool>& mask) {
  ordered_.clear();
  for (unsigned i = 0; i < hits.size(); ++i)
    ordered_.emplace_back(i, double(hits[i].energy()));
  std::stable_sort(ordered_.begin(), ordered_.end(), greaterByEnergy);
  for (const auto& [i, energy] : ordered_) {
    if (!mask[i])
      continue;
    const reco::PFRecHit& hit = hits[i];
    if (hit.layer() != PFLayer::HCAL_BARREL1 && hit.layer() != PFLayer::HCAL_ENDCAP)
      break;
    const HcalDetId id(hit.detId());
    _hpds[photodetectorKey(hit, id)].push_back(i);
    _rbxs[readoutBoxKey(hit, id)].push_back(i);
  }
}

void RBXAndHPDCleaner::cleanReadoutBox(const std::vector<unsigned>& box, const reco::PFRecHitCollection& hits,
                                       std::vector<bool>& mask) {
  std::size_t seeds = box.size();
  localHpds_.clear();
  std::unordered_multimap<double, unsigned> byEnergy;
  for (unsigned i : box) {
    const reco::PFRecHit& h = hits[i];
    if (!isSeed(h, hits))
      --seeds;
    const int iphi = HcalDetId(h.detId()).iphi();
    localHpds_[h.layer() == PFLayer::HCAL_BARREL1 ? iphi : (iphi - 1) / 2].push_back(i);
    byEnergy.emplace(double(h.energy()), i);
  }
  const auto bigHpds = std::count_if(localHpds_.begin(), localHpds_.end(),
                                     [](const auto& kv) { return kv.second.size() >= 15; });
  if (!(seeds > 6 && bigHpds >= 2))
    return;
  // The visiting order is the container's own, as in the pattern's definition.
  unsigned count = 0;
  double threshold = 0;
  for (const auto& [energy, i] : byEnergy) {
    ++count;
    if (count == 5)
      threshold = 5 * energy;
    if (count <= 5 || energy < threshold)
      mask[i] = false;
  }
}

// Size of the neighbouring photodetector in one direction, stepping over a big one.
std::size_t RBXAndHPDCleaner::neighbourSize(int key, int direction) const {
  const int s = key < 0 ? -1 : 1;
  int next = s * wrapMagnitude(std::abs(key) + direction);
  auto it = _hpds.find(next);
  if (it == _hpds.end())
    return 0;
  if (!isBig(next, it->second.size()))
    return it->second.size();
  next = s * wrapMagnitude(std::abs(next) + direction);
  it = _hpds.find(next);
  return it == _hpds.end() ? 0 : it->second.size();
}

void RBXAndHPDCleaner::cleanPhotodetector(int key, const std::vector<unsigned>& hpd, std::vector<bool>& mask) const {
  const std::size_t n = hpd.size();
  if (!isBig(key, n))
    return;
  const std::size_t nL = neighbourSize(key, -1), nR = neighbourSize(key, +1);
  if (double(nL + nR) / double(n) < 1.0)
    for (unsigned i : hpd)
      mask[i] = false;
}

EDM_REGISTER_PLUGIN(RecHitTopologicalCleanerFactory, RBXAndHPDCleaner, "RBXAndHPDCleaner");
