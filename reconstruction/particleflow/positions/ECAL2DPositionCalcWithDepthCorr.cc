// Position of electromagnetic crystal clusters at the depth of the shower maximum: the depth
// grows with the logarithm of the cluster energy (X0 · (T0 + ln E)), each crystal is sampled on
// its own axis at that depth, and the samples are averaged with logarithmic energy weights
// (linear weights when every logarithmic weight is 0). Endcap clusters in front of a preshower
// use the preshower's T0. Also sets the cluster's energy, time and layer.
//
// Every hit is looked up in the section of the cluster's most energetic hit; a hit that section
// does not hold is skipped (weight 0) with one warning per cluster.

#include <cmath>
#include <memory>

#include "platform/dataformats/EBDetId.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Records.h"
#include "platform/geometry/CaloGeometry.h"
#include "reconstruction/particleflow/base/HitTimeResolutionModel.h"
#include "reconstruction/particleflow/base/PFCPositionCalculatorBase.h"

// Finds where an electromagnetic cluster lies by two passes over its hits. The first pass
// (energyTimeLayer) sets energy, time and layer and picks the hit with the largest E·f. That hit
// decides the crystal section, the T0 and the reference distance for the second pass
// (weightedPositions), which may run twice. update must run before the first cluster, because the
// section pointers are null until then and a cluster would be refused with an exception.
class ECAL2DPositionCalcWithDepthCorr : public PFCPositionCalculatorBase {
public:
  ECAL2DPositionCalcWithDepthCorr(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
      : PFCPositionCalculatorBase(conf, cc),
        param_T0_EB_(conf.getParameter<double>("T0_EB")),
        param_T0_EE_(conf.getParameter<double>("T0_EE")),
        param_T0_ES_(conf.getParameter<double>("T0_ES")),
        param_W0_(conf.getParameter<double>("W0")),
        param_X0_(conf.getParameter<double>("X0")),
        minAllowedNorm_(conf.getParameter<double>("minAllowedNormalization")),
        geomToken_(cc.esConsumes<CaloGeometry, CaloGeometryRecord>()) {
    // Optional: without this set the pointer stays null, and energyTimeLayer weights times by E²
    // and reports a time error of 0.
    if (conf.exists("timeResolutionCalc"))
      timeResolutionCalc_ = std::make_unique<HitTimeResolutionModel>(
          conf.getParameter<edm::ParameterSet>("timeResolutionCalc"));
  }

  void update(const edm::EventSetup& setup) override;
  void calculateAndSetPosition(reco::PFCluster& cluster) override;
  void calculateAndSetPositions(std::vector<reco::PFCluster>& clusters) override {
    for (auto& c : clusters)
      calculateAndSetPosition(c);
  }

private:
  // Stays at null and NONE when no hit has E·f above 0. sectionAndDepthOffset refuses the NONE
  // layer, so the null hit is not dereferenced.
  struct MaxHit {
    const reco::PFRecHit* hit = nullptr;
    PFLayer::Layer layer = PFLayer::NONE;
  };
  MaxHit energyTimeLayer(reco::PFCluster& cluster, float& logEnergy) const;
  const CaloSubdetectorGeometry* sectionAndDepthOffset(const MaxHit& max, double& t0) const;
  struct Sums {
    double x = 0, y = 0, z = 0, norm = 0;
  };
  Sums weightedPositions(const reco::PFCluster& cluster, const CaloSubdetectorGeometry& section, float depth,
                         float front, double logEnergy, bool linear) const;

  // The T0 values are added to ln E before the product with X0. W0 sets the smallest energy share
  // that counts: a hit has logarithmic weight only if E·f / E_cluster > exp(−W0), about 1.5% for
  // W0 = 4.2.
  const double param_T0_EB_, param_T0_EE_, param_T0_ES_, param_W0_, param_X0_;
  const double minAllowedNorm_;
  // Borrowed from the geometry record and never deleted here; each update call replaces them.
  const CaloSubdetectorGeometry* ebGeom_ = nullptr;
  const CaloSubdetectorGeometry* eeGeom_ = nullptr;
  const CaloSubdetectorGeometry* esGeom_ = nullptr;
  bool esPlus_ = false;
  bool esMinus_ = false;
  std::unique_ptr<HitTimeResolutionModel> timeResolutionCalc_;
  edm::ESGetToken<CaloGeometry, CaloGeometryRecord> geomToken_;
};

void ECAL2DPositionCalcWithDepthCorr::update(const edm::EventSetup& setup) {
  const CaloGeometry& geometry = setup.getData(geomToken_);
  ebGeom_ = geometry.getSubdetectorGeometry(DetId::Ecal, EcalBarrel);
  eeGeom_ = geometry.getSubdetectorGeometry(DetId::Ecal, EcalEndcap);
  esGeom_ = geometry.getSubdetectorGeometry(DetId::Ecal, EcalPreshower);
  // Without a preshower section the side flags keep their values; while both are false, T0_ES is
  // not used.
  if (!esGeom_)
    return;
  // Once seen, a preshower side stays known for the calculator's life.
  for (const DetId& id : esGeom_->getValidDetIds()) {
    // With both sides found the scan ends at once, so later updates do not walk the cells again.
    if (esPlus_ && esMinus_)
      break;
    const float z = esGeom_->getPosition(id).z();
    esPlus_ = esPlus_ || z > 0;
    esMinus_ = esMinus_ || z < 0;
  }
}

// First pass: energy, time and layer of the cluster; returns the most energetic hit.
ECAL2DPositionCalcWithDepthCorr::MaxHit ECAL2DPositionCalcWithDepthCorr::energyTimeLayer(reco::PFCluster& cluster,
                                                                                         float& logEnergy) const {
  double energy = 0, maxE = 0, num = 0, den = 0;
  // Single-precision sum of E·f, kept beside the double sum: this one feeds the logarithms of
  // depth and weights, the double one becomes the cluster energy.
  float elog = 0.f;
  MaxHit max;
  for (const auto& f : cluster.recHitFractions()) {
    const reco::PFRecHit& h = *f.recHitRef();
    const double e = double(h.energy()) * f.fraction();
    // Thrown before any setter runs, so a cluster refused here keeps its former energy, time and
    // layer. The later exceptions come after those have been set.
    if (!std::isfinite(e))
      throw vyr::Exception("PFClusterAlgo") << "rechit " << h.detId() << " has non-finite energy... "
                                            << "The input of the particle flow clustering seems to be corrupted.";
    energy += e;
    elog += float(f.fraction()) * h.energy();
    const double t = h.time(), frac = f.fraction();
    if (timeResolutionCalc_) {
      // Weight f/σ². Hits at times 2 and 7 with σ² of 1 and 4 and fraction 1 give (2 + 1.75) /
      // 1.25 = 3, with an error of √(1 / 1.25) ≈ 0.89.
      const double w = 1. / timeResolutionCalc_->squaredResolution(h.energy());
      num += t * frac * w;
      den += w * frac;
    } else {
      // The raw energy is squared and the fraction enters once. Hits of 3 and 1 GeV at times 1 and
      // 11, fraction 1, give (9 + 11) / 10 = 2.
      const double e2 = double(h.energy()) * double(h.energy());
      num += e2 * frac * t;
      den += e2 * frac;
    }
    // The strict comparison starts from 0: the first of equal hits wins, and hits with zero or
    // negative E·f cannot be chosen.
    if (e > maxE) {
      maxE = e;
      max = MaxHit{&h, h.layer()};
    }
  }
  cluster.setEnergy(energy);
  cluster.setTime(float(num / den), timeResolutionCalc_ ? std::sqrt(float(1. / den)) : 0.f);
  cluster.setLayer(max.layer);
  logEnergy = elog;
  return max;
}

// Maps the layer of the most energetic hit to its crystal section and the T0 that goes with it.
// The result is never null: other layers and an absent section both throw.
const CaloSubdetectorGeometry* ECAL2DPositionCalcWithDepthCorr::sectionAndDepthOffset(const MaxHit& max,
                                                                                      double& t0) const {
  const CaloSubdetectorGeometry* section;
  if (max.layer == PFLayer::ECAL_ENDCAP) {
    t0 = param_T0_EE_;
    section = eeGeom_;
  } else if (max.layer == PFLayer::ECAL_BARREL) {
    t0 = param_T0_EB_;
    section = ebGeom_;
  } else {
    throw vyr::Exception("InvalidLayer") << "ECAL Position Calc only accepts ECAL_BARREL or ECAL_ENDCAP";
  }
  if (!section)
    throw vyr::Exception("LogicError") << "ECAL2DPositionCalcWithDepthCorr: no crystal geometry (update not called, "
                                       << "or the calorimeter geometry lacks the section of layer "
                                       << PFLayer::name(max.layer) << ")";
  return section;
}

// Sums w·q over the hits, q being the point on the crystal's axis at the shower depth. The caller
// divides by norm. With linear false the weight is max(0, W0 + ln(p / E)): for W0 = 4.2 and E = 8,
// hits of 6 and 2 weigh 3.91 and 2.81. With linear true it is p / E.
ECAL2DPositionCalcWithDepthCorr::Sums ECAL2DPositionCalcWithDepthCorr::weightedPositions(
    const reco::PFCluster& cluster, const CaloSubdetectorGeometry& section, float depth, float front, double logEnergy,
    bool linear) const {
  Sums s;
  bool warned = false;
  for (const auto& f : cluster.recHitFractions()) {
    const reco::PFRecHit& h = *f.recHitRef();
    const CaloCellGeometry cell = section.getGeometry(DetId(h.detId()));
    if (!cell.valid()) {
      if (!warned)
        edm::LogWarning("ECAL2DPositionCalcWithDepthCorr")
            << "hit " << h.detId() << " of a cluster seeded by " << cluster.seed().rawId()
            << " is not a cell of the cluster's crystal section: left out of its position";
      warned = true;
      continue;
    }
    // Same single-precision product as in energyTimeLayer, so for a one-hit cluster ln p − ln E is
    // exactly 0 and the weight is W0.
    const float p = h.energy() * float(f.fraction());
    double w = 0;
    // Keeps zero and negative energies away from the logarithm; they weigh 0 in both modes.
    if (p > 0)
      w = linear ? p / cluster.energy() : std::max(0., param_W0_ + std::log(double(p)) - logEnergy);
    // Depth is counted from the front distance of the most energetic crystal, not from each
    // crystal's own face. A crystal whose face is 1 farther from the origin is sampled 1 less
    // deep, and the most energetic one at exactly depth.
    const float d = depth + front - cell.getPosition().mag();
    const GlobalPoint q = cell.getPosition(d);
    s.x += w * q.x();
    s.y += w * q.y();
    s.z += w * q.z();
    s.norm += w;
  }
  return s;
}

void ECAL2DPositionCalcWithDepthCorr::calculateAndSetPosition(reco::PFCluster& cluster) {
  if (cluster.seed().rawId() == 0)
    throw vyr::Exception("ClusterWithNoSeed") << " Found a cluster with no seed: " << cluster;
  float elog = 0.f;
  const MaxHit max = energyTimeLayer(cluster, elog);
  double t0 = 0;
  const CaloSubdetectorGeometry* section = sectionAndDepthOffset(max, t0);
  const CaloCellGeometry maxCell = section->getGeometry(DetId(max.hit->detId()));
  if (!maxCell.valid())
    throw vyr::Exception("InvalidLayer") << "the most energetic hit " << max.hit->detId()
                                         << " of the cluster is not a cell of the " << PFLayer::name(max.layer)
                                         << " crystal geometry";
  // The cell's single-precision η against the bounds in single precision: a cell at 1.653 or
  // 2.6 exactly lies outside the preshower window.
  const float eta = maxCell.etaPos();
  // Only the most energetic hit's cell is tested, and its own side must have preshower cells;
  // otherwise the T0 of the section stays.
  if (std::fabs(eta) > 1.653f && std::fabs(eta) < 2.6f && ((eta > 0 && esPlus_) || (eta < 0 && esMinus_)))
    t0 = param_T0_ES_;
  const double logEnergy = std::log(double(elog));
  // For X0 = 0.89, T0 = 7.4 and E = 8 the depth is 0.89 · (7.4 + 2.08) ≈ 8.44.
  const float depth = float(param_X0_ * (t0 + logEnergy));
  const float front = maxCell.getPosition().mag();
  Sums s = weightedPositions(cluster, *section, depth, front, logEnergy, false);
  // Logarithmic weights are clamped at 0, so a zero sum means that each of them is 0 and no
  // contribution is lost by starting again with linear weights.
  if (s.norm == 0. && !cluster.recHitFractions().empty())
    s = weightedPositions(cluster, *section, depth, front, logEnergy, true);
  // The minimum applies to the linear sum too. The negated comparison also catches a NaN norm,
  // which would pass the first test.
  if (s.norm < minAllowedNorm_ || !(s.norm > 0.)) {  // no weight at all would give 0/0
    edm::LogError("WeirdClusterNormalization") << "PFCluster too far from seeding cell: set position to (0,0,0).";
    cluster.setPosition(math::XYZPoint(0, 0, 0));
    return;
  }
  const double r = 1. / s.norm;
  cluster.setPosition(math::XYZPoint(s.x * r, s.y * r, s.z * r));
  cluster.calculatePositionREP();
}

EDM_REGISTER_PLUGIN(PFCPositionCalculatorFactory, ECAL2DPositionCalcWithDepthCorr, "ECAL2DPositionCalcWithDepthCorr");
