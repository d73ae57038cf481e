/*
 * Turns every valid tile of the section geometry into a row of ten numbers, sums the rows into
 * histograms and then divides the sums by the number of tiles. An event passes from analyze() to
 * tileValues(), which evaluates the noise model, and on to bookAndFill(), which runs book(),
 * fill() and average() in that order. The count quantity takes the same path as the others with
 * the value 1 per tile, so its histograms become the divisors. The averaging happens in place, so
 * the filled sums must be divided exactly once.
 */
#include "digitization/signalscaler/VexHEbackSignalScalerAnalyzer.h"

#include <cmath>
#include <cstdio>

#include "digitization/noisemaps/VexelSciNoiseMap.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"

namespace {
  constexpr const char* kCategory = "VexHEbackSignalScalerAnalyzer";
  constexpr const char* kSection = "VexelHEScintillatorSensitive";
  constexpr int kSubdet = 10;  // the scintillator section in the radiation map
  constexpr int kTargetMIP = 15;

  // The buffer bounds the part before the axis name: a longer stem would be cut, not overrun. For
  // example "dose", 9 and "ieta" give "dose_lay9_ieta".
  std::string layerName(const char* stem, int layer, const char* axis) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_lay%d_", stem, layer);
    return std::string(buf) + axis;
  }
}  // namespace

// The position in this array links a name to its title in kTitles and to its entry in
// TileValues::value, so all three must change together. The stem "count" is also searched for by
// average().
const std::array<const char*, VexHEbackSignalScalerAnalyzer::kQuantities> VexHEbackSignalScalerAnalyzer::kNames = {
    "count", "radius", "dose", "fluence", "s", "n", "sn", "lysf", "gain", "thr"};
const std::array<const char*, VexHEbackSignalScalerAnalyzer::kQuantities> VexHEbackSignalScalerAnalyzer::kTitles = {
    "tiles",    "#rho [cm]",         "<Dose> [krad]",  "<Fluence> [1 MeV n_{eq}/cm^{2}]",
    "<S> [pe]", "<#sigma_{N}> [pe]", "<S/#sigma_{N}>", "LY SF",
    "<Gain>",   "<Threshold> [ADC]"};

// The file service is dereferenced here, so it must exist before the module is constructed. fs_ is
// a plain pointer that does not own the service.
VexHEbackSignalScalerAnalyzer::VexHEbackSignalScalerAnalyzer(const edm::ParameterSet& pset)
    : doseMap_(pset.getParameter<std::string>("doseMap")),
      doseMapAlgo_(pset.getParameter<unsigned>("doseMapAlgo")),
      sipmMap_(pset.getParameter<std::string>("sipmMap")),
      referenceIdark_(pset.getParameter<double>("referenceIdark")),
      fs_(&*edm::Service<TFileService>()),
      geomToken_(esConsumes<VexelGeometry, IdealGeometryRecord>(edm::ESInputTag("", kSection))),
      consToken_(esConsumes<VexelBlueprintConstants, IdealGeometryRecord>(edm::ESInputTag("", kSection))) {
  // Declares the file service as shared, so that the framework does not run this module at the
  // same time as others that declare the same resource.
  usesResource(TFileService::kSharedResource);
}

VexHEbackSignalScalerAnalyzer::~VexHEbackSignalScalerAnalyzer() = default;

void VexHEbackSignalScalerAnalyzer::analyze(const edm::Event&, const edm::EventSetup& setup) {
  // booked_ is set at the end of bookAndFill(), so an event that returns early below leaves it
  // false and the next event tries again.
  if (booked_)
    return;
  const auto geom = setup.getHandle(geomToken_);
  if (!geom.isValid()) {
    edm::LogError(kCategory) << "Cannot get valid VexelGeometry Object";
    return;
  }
  const auto cons = setup.getHandle(consToken_);
  if (!cons.isValid()) {
    edm::LogError(kCategory) << "Cannot initiate VexelBlueprintConstants";
    return;
  }
  // Must precede tileValues(), which reads the geometry through geom_.
  geom_ = geom.product();
  vexCons_ = cons.product();
  bookAndFill(*fs_, tileValues());
}

std::vector<VexHEbackSignalScalerAnalyzer::TileValues> VexHEbackSignalScalerAnalyzer::tileValues() const {
  VexelSciNoiseMap scal;
  scal.setDoseMap(doseMap_, doseMapAlgo_);
  scal.setReferenceDarkCurrent(referenceIdark_);
  scal.setSipmMap(sipmMap_);
  scal.setGeometry(geom_);
  const auto& ids = geom_->getValidDetIds();
  std::vector<TileValues> tiles;
  tiles.reserve(ids.size());
  for (const DetId& id : ids) {
    const VexScintillatorDetId cell(id.rawId());
    const GlobalPoint pos = geom_->getPosition(id);
    const double x = pos.x(), y = pos.y();
    // Distance from the beam axis; z does not enter. x = 3 and y = 4 give 5.
    const double radius = std::sqrt(x * x + y * y);
    const int layer = cell.layer();
    const auto op = scal.scaleByDose(cell, radius, kTargetMIP, VexelSciNoiseMap::gainAuto);
    TileValues t;
    t.layer = layer;
    // Rings -5 and 5 both become 5, so their values add up in one bin whose count is then 2.
    t.ieta = std::abs(cell.ring());
    t.iphi = std::abs(cell.iphi());
    // Same order as kNames. A tile without noise gets -1 as signal over noise instead of a
    // division by zero, and that -1 enters the average like any other value: tiles with 9 and -1
    // in one bin average to 4.
    t.value = {1.,
               radius,
               scal.getDoseValue(kSubdet, layer, radius, false),
               scal.getFluenceValue(kSubdet, layer, radius, false),
               op.signal,
               op.noise,
               op.noise > 0 ? op.signal / op.noise : -1.,
               op.scaleFactor,
               double(op.gain),
               double(op.thresholdADC)};
    tiles.push_back(t);
  }
  return tiles;
}

void VexHEbackSignalScalerAnalyzer::bookAndFill(const TFileDirectory& dir, const std::vector<TileValues>& tiles) {
  layers_.clear();
  ietas_.clear();
  iphis_.clear();
  for (const auto& t : tiles) {
    layers_.insert(t.layer);
    ietas_.insert(t.ieta);
    iphis_.insert(t.iphi);
  }
  // Booking takes its axes from the three sets above, filling needs the booked pointers, and
  // averaging needs the complete sums.
  book(dir);
  fill(tiles);
  average();
  booked_ = true;
}

// One bin per integer from the smallest to the largest value, gaps included. The upper edge is one
// past the largest value, which would otherwise land in the overflow: {9, 11} gives 3 bins from 9
// to 12.
VexHEbackSignalScalerAnalyzer::Axis VexHEbackSignalScalerAnalyzer::axisOf(const std::set<int>& values) {
  if (values.empty())
    return {1, 0., 1.};
  const int lo = *values.begin(), hi = *values.rbegin();
  return {hi - lo + 1, double(lo), double(hi + 1)};
}

void VexHEbackSignalScalerAnalyzer::book(const TFileDirectory& dir) {
  const Axis lay = axisOf(layers_), eta = axisOf(ietas_), phi = axisOf(iphis_);
  // Without tiles the range is 0 to -1, so the profile vector gets size 0 and the layer loop does
  // not run.
  const int firstLayer = layers_.empty() ? 0 : *layers_.begin();
  const int lastLayer = layers_.empty() ? -1 : *layers_.rbegin();
  profilesByLayer_.assign(std::size_t(lastLayer - firstLayer + 1), {});
  for (std::size_t q = 0; q < kQuantities; ++q) {
    const std::string stem = kNames[q], title = kTitles[q];
    auto* etaMap = dir.make<TH2F>((stem + "_ieta").c_str(), (";Layer;i-#eta;" + title).c_str(), lay.bins, lay.low,
                                  lay.high, eta.bins, eta.low, eta.high);
    auto* phiMap = dir.make<TH2F>((stem + "_iphi").c_str(), (";Layer;i-#phi;" + title).c_str(), lay.bins, lay.low,
                                  lay.high, phi.bins, phi.low, phi.high);
    histos_[stem + "_ieta"] = etaMap;
    histos_[stem + "_iphi"] = phiMap;
    mapsByQuantity_[q] = {etaMap, phiMap};
    // Runs over the whole range rather than the set, so a layer without tiles still gets its
    // profiles.
    for (int layer = firstLayer; layer <= lastLayer; ++layer) {
      auto* etaH = dir.make<TH1F>(layerName(kNames[q], layer, "ieta").c_str(), (";i-#eta;" + title).c_str(), eta.bins,
                                  eta.low, eta.high);
      auto* phiH = dir.make<TH1F>(layerName(kNames[q], layer, "iphi").c_str(), (";i-#phi;" + title).c_str(), phi.bins,
                                  phi.low, phi.high);
      layerHistos_[layer][stem + "_ieta"] = etaH;
      layerHistos_[layer][stem + "_iphi"] = phiH;
      profilesByLayer_[std::size_t(layer - firstLayer)][q] = {etaH, phiH};
    }
  }
}

void VexHEbackSignalScalerAnalyzer::fill(const std::vector<TileValues>& tiles) {
  // Dereferencing begin() of an empty set would be undefined.
  if (layers_.empty())
    return;
  const int firstLayer = *layers_.begin();
  for (const auto& t : tiles) {
    // Stays in range because layers_ was collected from these same tiles: with 9 as the first
    // layer, layer 11 has index 2.
    const auto& profiles = profilesByLayer_[std::size_t(t.layer - firstLayer)];
    for (std::size_t q = 0; q < kQuantities; ++q) {
      // The value goes in as the weight, so each bin ends up holding a sum over its tiles.
      const double w = t.value[q];
      mapsByQuantity_[q][0]->Fill(t.layer, t.ieta, w);
      mapsByQuantity_[q][1]->Fill(t.layer, t.iphi, w);
      profiles[q][0]->Fill(t.ieta, w);
      profiles[q][1]->Fill(t.iphi, w);
    }
  }
}

// The count histograms are skipped and keep their tile numbers, so the order of the loop does not
// matter. Each other histogram is divided by the count with the same axis: "radius_ieta" by
// "count_ieta".
void VexHEbackSignalScalerAnalyzer::average() {
  for (auto& [name, h] : histos_)
    if (name.find("count_") == std::string::npos)
      h->Divide(histos_.at(name.find("ieta") != std::string::npos ? "count_ieta" : "count_iphi"));
  // Here the divisor comes from the same layer's own map, not from the counts over all layers.
  for (auto& [layer, histos] : layerHistos_)
    for (auto& [name, h] : histos)
      if (name.find("count_") == std::string::npos)
        h->Divide(histos.at(name.find("ieta") != std::string::npos ? "count_ieta" : "count_iphi"));
}

EDM_REGISTER_MODULE(VexHEbackSignalScalerAnalyzer);
