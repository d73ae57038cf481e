/*
 * Turns the simulated hits of one section into digis, event by event. initializeEvent has to come
 * first, since it fetches the geometry and empties the accumulator; the accumulate calls then add
 * signal and pile-up charge per cell and crossing, and finalizeEvent digitizes or stores the sums
 * and clears them. Stored accumulations from pre-mixing enter the same accumulator, so the last
 * step does not depend on where the charge came from. The valid-id sets and noise tables are
 * shared between instances through mutex-guarded caches.
 */
#include "platform/digitizer/VexDigitizer.h"

#include <CLHEP/Random/JamesRandom.h>

#include <cmath>
#include <map>
#include <mutex>

#include "digitization/digitizers/VexDigitizerPluginFactory.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelGeometry.h"

namespace {

  // Turns a cell's distance from the origin into a flight time: 300 cm take about 10 ns.
  constexpr double kCmPerNs = 29.9792458;

  // The valid ids of a section geometry, built once and shared.
  std::shared_ptr<const std::unordered_set<DetId>> validIdsOf(const VexelGeometry* geometry) {
    static std::mutex mutex;
    // Weak pointers leave ownership with the digitizers: a set is freed with its last user, and a
    // later call finds the slot expired and builds the set again.
    static std::map<const VexelGeometry*, std::weak_ptr<const std::unordered_set<DetId>>> cache;
    // Held during the build too, so streams asking for the same geometry at once wait and share
    // one set.
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = cache[geometry];
    if (auto ids = slot.lock())
      return ids;
    const auto& list = geometry->getValidDetIds();
    // Buckets reserved up front and the ids inserted from the back: the nodes then mostly lie in
    // memory in the set's iteration order, which halves the time of a walk over the set.
    auto set = std::make_shared<std::unordered_set<DetId>>();
    set->reserve(list.size());
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      set->insert(*it);
    std::shared_ptr<const std::unordered_set<DetId>> ids = std::move(set);
    slot = ids;
    return ids;
  }

  // The Gaussian noise table of a seed, drawn once and shared.
  std::shared_ptr<const VexDigitizerBase::NoiseTable> noiseTableOf(VexDigitizerBase& digitizer, long seed) {
    static std::mutex mutex;
    static std::map<long, std::weak_ptr<const VexDigitizerBase::NoiseTable>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = cache[seed];
    if (auto table = slot.lock())
      return table;
    // The engine is local and seeded by the cache key, so the table does not depend on which
    // stream gets here first and takes nothing from the event's random numbers.
    CLHEP::HepJamesRandom engine(seed);
    digitizer.GenerateGaussianNoise(&engine, 0., 1.);
    slot = digitizer.noiseTable();
    return digitizer.noiseTable();
  }

}  // namespace

// Members are initialized in the order of their declaration in the class: hitTag_ has to stay
// ahead of hitToken_, and digitizer_ ahead of keV2fC_, which is read from it.
VexDigitizer::VexDigitizer(const edm::ParameterSet& ps, edm::ConsumesCollector& iC)
    : digiCollection_(ps.getParameter<std::string>("digiCollection")),
      hitTag_(ps.getParameter<edm::InputTag>("hitCollection")),
      hitToken_(iC.consumes<std::vector<PCaloHit>>(hitTag_)),
      geometryToken_(iC.esConsumes<VexelGeometry, IdealGeometryRecord>(
          edm::ESInputTag("", ps.getParameter<std::string>("geometry")))),
      digitizer_(VexDigitizerPluginFactory::get()->create(ps.getParameter<std::string>("digitizer"), ps)),
      digitizationType_(ps.getUntrackedParameter<unsigned>("digitizationType", 0u)),
      premixStage1_(ps.getParameter<bool>("premixStage1")),
      premixMinCharge_(ps.getUntrackedParameter<double>("premixStage1MinCharge", 0.)),
      premixMaxCharge_(ps.getUntrackedParameter<double>("premixStage1MaxCharge", 1e6)),
      bxTime_(ps.getParameter<double>("bxTime")),
      tofDelay_(ps.getUntrackedParameter<double>("tofDelay", 5.)),
      keV2fC_(digitizer_->keV2fC()),
      simHitAccumulator_(std::make_unique<VexCellInfoMap>()) {
  // The negated comparison also refuses NaN; accumulateHits divides by this value.
  if (!(bxTime_ > 0))
    throw vyr::Exception("BadConfiguration") << ps.path() << ".bxTime: " << bxTime_ << " ns; it must be positive";
  // On a cache hit this digitizer has drawn nothing itself, and this call is what gives it the
  // shared table.
  if (digitizer_->noiseGenerationMethod())
    digitizer_->setNoiseTable(noiseTableOf(*digitizer_, ps.getUntrackedParameter<long>("noiseTableSeed", 20261226)));
}

// Defaulted here because the header only forward declares VexDigitizerBase, and destroying a
// unique_ptr needs the complete type. A moved-from digitizer has lost its accumulator and cannot
// process events.
VexDigitizer::VexDigitizer(VexDigitizer&&) noexcept = default;
VexDigitizer::~VexDigitizer() = default;

void VexDigitizer::initializeEvent(const edm::Event&, const edm::EventSetup& es) {
  const VexelGeometry* geometry = &es.getData(geometryToken_);
  // The shared cache and its lock are visited only when the geometry changes or on the first
  // event.
  if (geometry != geometry_ || !validIds_) {
    geometry_ = geometry;
    validIds_ = validIdsOf(geometry_);
  }
  simHitAccumulator_->clear();
}

void VexDigitizer::accumulateHits(const std::vector<PCaloHit>& hits, int bunchCrossing) {
  const VexelTopology& topology = geometry_->topology();
  for (const PCaloHit& hit : hits) {
    const DetId id(hit.id());
    if (!topology.valid(id))
      continue;
    const double distance = geometry_->getPosition(id).mag();
    // With bxTime 25 and tofDelay 5, a hit at 12 ns in a cell 10 ns away gives tof = 7, so itime
    // is 0 and the index is inTimeSample. From crossing -1 the same hit gives -18; floor makes
    // that -1, where a plain cast would give 0 and put it in time.
    const double tof = hit.time() + bunchCrossing * bxTime_ - distance / kCmPerNs + tofDelay_;
    const int itime = int(std::floor(tof / bxTime_));
    const int index = itime + vex_digi::inTimeSample;
    if (index < 0 || index >= vex_digi::nSamples)
      continue;
    // The factor 1e6 takes the hit energy from GeV to keV.
    const float charge = float(hit.energy() * 1e6 * keV2fC_);
    auto& cell = (*simHitAccumulator_)[id.rawId()];
    cell.charge[index] += charge;
    // This is a sum of charge times time within the crossing, not a mean: the example's hits both
    // add 7 ns times their charge. Such sums can be added across hits and events, and dividing by
    // the summed charge gives the mean time.
    cell.time[index] += float(charge * (tof - itime * bxTime_));
  }
}

void VexDigitizer::accumulate(const edm::Event& e, const edm::EventSetup&, CLHEP::HepRandomEngine*) {
  accumulateHits(e.get(hitToken_), 0);
}

void VexDigitizer::accumulate(const edm::PileUpEventPrincipal& e, const edm::EventSetup&, CLHEP::HepRandomEngine*) {
  edm::Handle<std::vector<PCaloHit>> hits;
  // A pile-up event without this collection adds nothing and is not an error.
  if (e.getByLabel(hitTag_, hits))
    accumulateHits(*hits, e.bunchCrossing());
}

void VexDigitizer::accumulate_forPreMix(const edm::Event& e, const edm::EventSetup& es,
                                        CLHEP::HepRandomEngine* engine) {
  accumulate(e, es, engine);
}

void VexDigitizer::accumulate_forPreMix(const edm::PileUpEventPrincipal& e, const edm::EventSetup& es,
                                        CLHEP::HepRandomEngine* engine) {
  accumulate(e, es, engine);
}

void VexDigitizer::accumulate_forPreMix(const PVexSimAccumulator& simAccumulator, bool) {
  for (const auto& entry : simAccumulator) {
    // The index comes from stored data and addresses fixed arrays of nSamples entries, so it is
    // checked before use.
    if (entry.sampleIndex >= vex_digi::nSamples)
      throw vyr::Exception("EventCorruption") << "PVexSimAccumulator: sample index " << int(entry.sampleIndex)
                                              << " of cell 0x" << std::hex << entry.detId << " is beyond 14";
    auto& cell = (*simHitAccumulator_)[entry.detId];
    cell.charge[entry.sampleIndex] += entry.charge;
    // Stored times are already weighted with charge, as stage1Product writes them, so they are
    // added without another factor.
    cell.time[entry.sampleIndex] += entry.time;
  }
}

std::unique_ptr<PVexSimAccumulator> VexDigitizer::stage1Product() const {
  auto out = std::make_unique<PVexSimAccumulator>();
  out->reserve(simHitAccumulator_->size());
  // The comparison is strict, so with the default minimum of 0 samples without charge are not
  // stored.
  for (const auto& [id, cell] : *simHitAccumulator_)
    for (int i = 0; i < vex_digi::nSamples; ++i)
      if (cell.charge[i] > premixMinCharge_)
        out->emplace_back(id, uint8_t(i), float(std::min<double>(cell.charge[i], premixMaxCharge_)), cell.time[i]);
  out->post_insert();  // the map's order is not the event's: sort by id and sample
  return out;
}

void VexDigitizer::finalizeEvent(edm::Event& e, const edm::EventSetup&, CLHEP::HepRandomEngine* engine) {
  if (premixStage1_) {
    // Stage 1 stores the sums without running the section digitizer; both branches use the same
    // product label.
    e.put(stage1Product(), digiCollection_);
  } else {
    auto digis = std::make_unique<VexFrameCollection>();
    digitizer_->run(digis, *simHitAccumulator_, geometry_, *validIds_, digitizationType_, engine);
    digis->sort();
    e.put(std::move(digis), digiCollection_);
  }
  // Frees the event's cells for the next one; cells() is empty from here on.
  simHitAccumulator_->clear();
}
