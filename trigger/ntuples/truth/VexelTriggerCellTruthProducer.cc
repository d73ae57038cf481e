// The truth map the trigger-cell ntuple reads: calorimeter particles and, for each, the trigger
// cells its simulated hits fall in.
//
//   "caloParticles": { "@type": "VexelTriggerCellTruthProducer", "simTracks": "g4SimHits",
//                      "simHits": [ "g4SimHits:VexelHitsEE", "g4SimHits:VexelHitsHEfront", "g4SimHits:VexelHitsHEback" ],
//                      "triggerCells": "concentrator:VexelConcentratorProcessorSelection" }
//
// Products (empty instance label): std::vector<CaloParticle>, one per simulated track that left a
// hit in a trigger cell of crossing 0 of "triggerCells", in track order; and the one-to-many map
// from those particles to the trigger cells (each cell once per particle, in the order their
// first hits come). A particle's track is the simulated track with its generator-particle index
// counted from 1, as readers of the map expect (they subtract 1 to index the generator
// particles); a track the simulation made itself keeps -1. Hits of tracks the simulation did not
// record, and cells outside the trigger cells of the event, are skipped.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dataformats/AssociationMap.h"
#include "platform/dataformats/CaloParticle.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/Ref.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

class VexelTriggerCellTruthProducer : public edm::stream::EDProducer<> {
public:
  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Particles = std::vector<CaloParticle>;
  using TruthMap = edm::AssociationMap<edm::OneToMany<Particles, Cells, unsigned int>>;

  explicit VexelTriggerCellTruthProducer(const edm::ParameterSet& conf)
      : tracksToken_(consumes<std::vector<SimTrack>>(conf.getParameter<edm::InputTag>("simTracks"))),
        cellsToken_(consumes<Cells>(conf.getParameter<edm::InputTag>("triggerCells"))),
        geometryToken_(esConsumes<VexelTriggerGeometryBase, CaloGeometryRecord>()) {
    for (const auto& tag : conf.getParameter<std::vector<edm::InputTag>>("simHits"))
      hitTokens_.push_back(consumes<std::vector<PCaloHit>>(tag));
    produces<Particles>();
    produces<TruthMap>();
  }

  void produce(edm::Event& event, const edm::EventSetup& setup) override {
    const auto& geometry = setup.getData(geometryToken_);
    const auto& tracks = event.get(tracksToken_);
    const auto cells = event.getHandle(cellsToken_);
    indexCells(*cells);
    collectCells(event, tracks, geometry);
    auto particles = std::make_unique<Particles>();
    auto map = std::make_unique<TruthMap>();
    const auto particlesRef = event.getRefBeforePut<Particles>();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (cellsOfTrack_[t].empty())
        continue;
      const SimTrack& s = tracks[t];
      SimTrack track(s.type(), s.momentum(), s.vertIndex(), s.noGenpart() ? -1 : s.genpartIndex() + 1, s.charge());
      track.setTrackId(s.trackId());
      track.setEventId(s.eventId());
      const edm::Ref<Particles> key(particlesRef, static_cast<unsigned>(particles->size()));
      particles->emplace_back(track);
      for (const unsigned cell : cellsOfTrack_[t])
        map->insert(key, edm::Ref<Cells>(cells, cell));
    }
    event.put(std::move(particles));
    event.put(std::move(map));
  }

private:
  // Trigger-cell id -> flat index of the cell in crossing 0.
  void indexCells(const Cells& cells) {
    cellIndex_.clear();
    for (unsigned k = 0; k < cells.size(0); ++k)
      cellIndex_.emplace(cells.at(0, k).detId(), cells.key(0, k));
  }

  // The trigger cells of each track's hits, each once, in hit order.
  void collectCells(const edm::Event& event, const std::vector<SimTrack>& tracks,
                    const VexelTriggerGeometryBase& geometry) {
    trackIndex_.clear();
    for (std::size_t t = 0; t < tracks.size(); ++t)
      trackIndex_.emplace(tracks[t].trackId(), t);
    cellsOfTrack_.resize(tracks.size());
    for (auto& v : cellsOfTrack_)
      v.clear();
    seen_.clear();
    for (const auto& token : hitTokens_)
      for (const auto& hit : event.get(token)) {
        const auto track = trackIndex_.find(static_cast<unsigned>(hit.geantTrackId()));
        if (track == trackIndex_.end())
          continue;
        const auto cell = cellIndex_.find(geometry.getTriggerCellFromCell(hit.id()));
        if (cell == cellIndex_.end())
          continue;
        if (seen_.insert((std::uint64_t(track->second) << 32) | cell->second).second)
          cellsOfTrack_[track->second].push_back(cell->second);
      }
  }

  edm::EDGetTokenT<std::vector<SimTrack>> tracksToken_;
  edm::EDGetTokenT<Cells> cellsToken_;
  std::vector<edm::EDGetTokenT<std::vector<PCaloHit>>> hitTokens_;
  edm::ESGetToken<VexelTriggerGeometryBase, CaloGeometryRecord> geometryToken_;
  // Per-event buffers, reused.
  std::unordered_map<std::uint32_t, unsigned> cellIndex_;
  std::unordered_map<unsigned, std::size_t> trackIndex_;
  std::vector<std::vector<unsigned>> cellsOfTrack_;
  std::unordered_set<std::uint64_t> seen_;
};

EDM_REGISTER_MODULE(VexelTriggerCellTruthProducer);
