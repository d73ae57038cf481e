/*
 * Builds one particle-flow cluster per simulated cluster by running the associator over the
 * event's hits and turning its result into output clusters. The geometry has to be set through
 * update and the simulated clusters fetched through updateEvent before buildClusters runs. That
 * method fills the associator, runs its steps in order and then writes each cluster with seed,
 * time, energy and calibrated energy. Hits, simulated clusters and realistic clusters are matched
 * by index throughout, and the associator, the id index and the time buffer are members reused
 * between events.
 */
#include "reconstruction/particleflow/simclusters/RealisticSimClusterMapper.h"

#include <cmath>
#include <cstdlib>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "reconstruction/local/clustertime/ComputeClusterTime.h"

// The range is checked only if a table has entries, because calibrationFactor returns 1 for an
// empty table before it divides by the width. The negated comparison also rejects a NaN bound.
RealisticSimClusterMapper::RealisticSimClusterMapper(const edm::ParameterSet& conf, edm::ConsumesCollector& cc)
    : InitialClusteringStepBase(conf, cc),
      invisibleFraction_(float(conf.getParameter<double>("invisibleFraction"))),
      exclusiveFraction_(float(conf.getParameter<double>("exclusiveFraction"))),
      maxDistanceFilter_(conf.getParameter<bool>("maxDistanceFilter")),
      maxDistance_(float(conf.getParameter<double>("maxDistance"))),
      maxDforTimingSquared_(float(conf.getParameter<double>("maxDforTimingSquared"))),
      timeOffset_(float(conf.getParameter<double>("timeOffset"))),
      minNHitsforTiming_(conf.getParameter<unsigned>("minNHitsforTiming")),
      useMCFractionsForExclEnergy_(conf.getParameter<bool>("useMCFractionsForExclEnergy")),
      calibMinEta_(float(conf.getParameter<double>("calibMinEta"))),
      calibMaxEta_(float(conf.getParameter<double>("calibMaxEta"))),
      hadronCalib_(conf.getParameter<std::vector<double>>("hadronCalib")),
      egammaCalib_(conf.getParameter<std::vector<double>>("egammaCalib")),
      simClusterToken_(cc.consumes<std::vector<SimCluster>>(conf.getParameter<edm::InputTag>("simClusterSrc"))),
      geomToken_(cc.esConsumes<CaloGeometry, CaloGeometryRecord, edm::Transition::BeginLuminosityBlock>()) {
  // Equal bins need a range of positive width.
  if ((!hadronCalib_.empty() || !egammaCalib_.empty()) && !(calibMaxEta_ > calibMinEta_))
    throw vyr::Exception("BadConfiguration") << conf.path() << ": \"calibMaxEta\" (" << calibMaxEta_
                                             << ") must be above \"calibMinEta\" (" << calibMinEta_ << ")";
}

// Layer numbers, positions and section boundaries are all looked up through these tools, so they
// must hold the geometry before hits are filled in.
void RealisticSimClusterMapper::update(const edm::EventSetup& es) { rhtools_.setGeometry(es.getData(geomToken_)); }

float RealisticSimClusterMapper::calibrationFactor(int pdgId, float absEta) const {
  // Written as a negation so that a NaN also ends with factor 1 instead of reaching the bin
  // computation.
  if (!(absEta >= calibMinEta_ && absEta <= calibMaxEta_))
    return 1.f;
  // The last four digits of a PDG id carry the quark content and spin, so an excited state such as
  // 20213 is classed like 213. Three-digit values are then mesons and four-digit ones baryons.
  const int a = std::abs(pdgId), h = a % 10000;
  const std::vector<double>* table = nullptr;
  // Must come before the hadron test, whose meson range would otherwise catch the neutral pion,
  // 111.
  if (a == 11 || a == 22 || pdgId == 111)
    table = &egammaCalib_;
  else if ((h >= 101 && h <= 899) || (h >= 1001 && h <= 8999))
    table = &hadronCalib_;
  if (!table || table->empty())
    return 1.f;
  // Bins per unit of |eta|: three bins over 1.5 to 3 give 2, so |eta| 2.0 lands at 0.5 * 2 = 1,
  // the second bin.
  const float scale = float(table->size()) * (1.f / (calibMaxEta_ - calibMinEta_));
  // |eta| at the upper edge (or rounded onto it) takes the last bin.
  const std::size_t bin = std::size_t(std::floor((absEta - calibMinEta_) * scale));
  return float((*table)[std::min(bin, table->size() - 1)]);
}

void RealisticSimClusterMapper::fillAssociator(const reco::PFRecHitCollection& hits,
                                               const std::vector<SimCluster>& simClusters) {
  const unsigned lastLayer = rhtools_.getGeometryType() != 0 ? rhtools_.getLayer(DetId::Forward, false)
                                                             : rhtools_.getLayer(ForwardSubdetector(0));
  // One record more than the last layer number, so that the last layer itself is a valid index.
  associator_.init(unsigned(hits.size()), unsigned(simClusters.size()), lastLayer + 1);
  index_.build(hits, true);
  unsigned outside = 0, firstOutside = 0;
  for (unsigned i = 0; i < hits.size(); ++i) {
    const DetId id(hits[i].detId());
    const GlobalPoint p = rhtools_.getPosition(id);
    const unsigned layer = rhtools_.getLayerWithOffset(id);
    // The increment counts each hit beyond the last layer, while the comparison holds only for the
    // first, whose id goes into the warning.
    if (layer > lastLayer && outside++ == 0)
      firstOutside = hits[i].detId();
    // Hits beyond the last layer are stored too, to keep the indices equal to those of the input.
    // They are barred from claims below, so the associator's per-layer lookups never meet their
    // layer number.
    associator_.setHit(i, p.x(), p.y(), p.z(), hits[i].energy(), layer);
  }
  if (outside > 0)
    edm::LogWarning("RealisticSimClusterMapper")
        << outside << " hit(s) lie beyond the last layer " << lastLayer << " (first: id 0x" << std::hex << firstOutside
        << std::dec << ") and are left out of the clusters";
  // Runs after the hit loop because a claim reads the hit's layer and energy at once. Simulated
  // cells without a reconstructed hit are skipped.
  for (unsigned c = 0; c < simClusters.size(); ++c)
    for (const auto& [id, fraction] : simClusters[c].hits_and_fractions()) {
      const unsigned i = index_.find(id);
      if (i != HitIndexByDetId::kNone && associator_.realisticHits()[i].layerId <= lastLayer)
        associator_.insertSimClusterIdAndFraction(c, fraction, i);
    }
}

// The two unnamed masks are ignored: neither masking nor seeding affects these clusters. Output is
// appended in the order of the simulated clusters, with an entry even for empty ones, so that
// positions correspond.
void RealisticSimClusterMapper::buildClusters(const edm::Handle<reco::PFRecHitCollection>& handle,
                                              const std::vector<bool>&, const std::vector<bool>&,
                                              std::vector<reco::PFCluster>& output) {
  const auto& simClusters = *simClusterH_;
  fillAssociator(*handle, simClusters);
  // The two section boundaries select the decay length used when a hit is shared.
  associator_.computeAssociation(exclusiveFraction_, useMCFractionsForExclEnergy_, rhtools_.lastLayerEE(),
                                 rhtools_.lastLayerFH());
  associator_.findAndMergeInvisibleClusters(invisibleFraction_, exclusiveFraction_);
  // Has to follow the merging, which changes fractions. The filter and the timing cut in
  // makeCluster both measure from these centres.
  associator_.findCentersOfGravity();
  if (maxDistanceFilter_)
    associator_.filterHitsByDistance(maxDistance_);
  for (unsigned c = 0; c < simClusters.size(); ++c) {
    output.emplace_back();
    makeCluster(handle, c, simClusters[c], output.back());
  }
}

// An invisible cluster skips the hit loop and so ends in the same empty branch as a visible one
// without positive fractions.
void RealisticSimClusterMapper::makeCluster(const edm::Handle<reco::PFRecHitCollection>& handle, unsigned c,
                                            const SimCluster& sim, reco::PFCluster& cluster) {
  const auto& hits = *handle;
  const RealisticCluster& rc = associator_.realisticClusters()[c];
  unsigned seed = HitIndexByDetId::kNone;
  float highest = 0.f, factor = 1.f, time = -99.f;
  if (rc.isVisible()) {
    factor = calibrationFactor(sim.pdgId(), std::fabs(float(sim.eta())));
    times_.clear();
    for (const auto& [i, fraction] : rc.hitIdsAndFractions()) {
      // Zero fractions are hits that merging or the distance filter took away but left in the
      // list.
      if (!(fraction > 0.f))
        continue;
      cluster.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(handle, i), double(fraction)));
      const float e = fraction * hits[i].energy();
      // The second condition lets the first hit become the seed even with zero energy, so a
      // cluster with hits has a valid seed index. Of equal positive energies the earlier hit wins:
      // 0, 2, 2 picks the second.
      if (e > highest || highest == 0.f) {
        seed = i;
        highest = e;
      }
      if (hits[i].time() > -1.f) {
        const auto& h = associator_.realisticHits()[i];
        const auto& li = rc.layer(h.layerId);
        const float dx = h.x - li.centerOfGravityX, dy = h.y - li.centerOfGravityY;
        // Compared as squares to save the root: a limit of 10000 admits hits closer than 100 to
        // the centre.
        if (maxDforTimingSquared_ > dx * dx + dy * dy)
          times_.push_back(hits[i].time() - timeOffset_);
      }
    }
    time = vexelsimclustertime::ComputeClusterTime().fixSizeHighestDensity(times_, {}, 3, 0.21f, 0.5f).first;
  }
  // Returning here matters because the seed index is still the "none" value and must not be used
  // to index the hits.
  if (cluster.recHitFractions().empty()) {
    cluster.setSeed(DetId(0xFFFFFFFFu));
    cluster.setEnergy(0.);
    return;
  }
  cluster.setSeed(DetId(hits[seed].detId()));
  cluster.setTime(time, 0.f);
  // The total already reflects merging and the distance filter, so it matches the fractions
  // written above. Calibration touches only the corrected energy: 6 with factor 1.2 stays 6 and is
  // corrected to 7.2.
  cluster.setEnergy(double(rc.totalEnergy()));
  cluster.setCorrectedEnergy(double(rc.totalEnergy() * factor));
}

// The string is the name by which the factory creates this step, so configurations that select it
// depend on the spelling.
EDM_REGISTER_PLUGIN(InitialClusteringStepFactory, RealisticSimClusterMapper, "RealisticSimClusterMapper");
