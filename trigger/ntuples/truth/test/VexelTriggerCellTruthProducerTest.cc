// The truth map: one calorimeter particle per track with hits in the event's trigger cells, each
// trigger cell once per particle in the order of the first hits, generator indices counted from 1,
// and hits of unknown tracks or outside the trigger cells skipped.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/dataformats/AssociationMap.h"
#include "platform/dataformats/CaloParticle.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using TruthMap = edm::AssociationMap<edm::OneToMany<std::vector<CaloParticle>, Cells, unsigned int>>;

  // Cell c belongs to trigger cell 1000 + c / 10.
  class TenCellGeometry : public vexel::test::TriggerGeometryStub {
  public:
    TenCellGeometry() : TriggerGeometryStub("TenCellGeometry") {}
    // Integer division puts ten consecutive cell ids into one trigger cell: 21 and 25 both give
    // 1002, 12 and 14 both give 1001, and 55 gives 1005. That is how the input hits below produce
    // a repeated cell and one shared by two tracks.
    unsigned getTriggerCellFromCell(unsigned cell) const override { return 1000 + cell / 10; }
  };

  // The id is set separately because the producer matches hits to tracks by trackId(), not by
  // position in the collection.
  SimTrack track(int genpart, unsigned id) {
    SimTrack t(22, {}, 0, genpart);
    t.setTrackId(id);
    return t;
  }

  // Stands in for the simulation and the concentrator: one module puts the tracks, two hit
  // collections and the trigger cells into the event. The instance labels "EE" and "HE" must match
  // the tags "inputs:EE" and "inputs:HE" of the job text.
  class TruthInputs : public edm::stream::EDProducer<> {
  public:
    explicit TruthInputs(const edm::ParameterSet&) {
      produces<std::vector<SimTrack>>();
      produces<std::vector<PCaloHit>>("EE");
      produces<std::vector<PCaloHit>>("HE");
      produces<Cells>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      // Generator indices 3 and 6 are the raw values, which the producer raises by one to the 4
      // and 7 expected below.
      e.put(std::make_unique<std::vector<SimTrack>>(std::vector<SimTrack>{track(3, 1), track(-1, 2), track(6, 3)}));
      // Track 1: trigger cells 1002 (twice), 1001; track 3: 1001; track 2: no hit; track 9 unknown;
      // cell 55 lies in trigger cell 1005, which the event lacks.
      e.put(std::make_unique<std::vector<PCaloHit>>(
                std::vector<PCaloHit>{PCaloHit(21, 1.f, 0.f, 1), PCaloHit(12, 1.f, 0.f, 1), PCaloHit(25, 1.f, 0.f, 1),
                                      PCaloHit(13, 1.f, 0.f, 9), PCaloHit(55, 1.f, 0.f, 1)}),
            "EE");
      // The second collection gives track 3 the trigger cell 1001 (14 / 10 = 1), which track 1 has
      // too, so a cell kept for one particle must still be kept for the other.
      e.put(std::make_unique<std::vector<PCaloHit>>(std::vector<PCaloHit>{PCaloHit(14, 1.f, 0.f, 3)}), "HE");
      auto cells = std::make_unique<Cells>();
      // Trigger cell 1000 receives no hit, so it must not turn up under either particle.
      for (unsigned id : {1000u, 1001u, 1002u})
        cells->push_back(0, l1t::VexelTriggerCell(reco::Candidate::PolarLorentzVector(1., 2., 0., 0.), 1, 0, 0, 0, id));
      e.put(std::move(cells));
    }
  };
  EDM_REGISTER_MODULE(TruthInputs);

}  // namespace

TEST(VexelTriggerCellTruthProducer, ParticlesAndTheirTriggerCells) {
  const std::string text = R"({ "process": "TEST", "maxEvents": 1,
    "modules": { "inputs": { "@type": "TruthInputs" },
                 "truth": { "@type": "VexelTriggerCellTruthProducer", "simTracks": "inputs",
                            "simHits": [ "inputs:EE", "inputs:HE" ], "triggerCells": "inputs" } },
    "path": [ "inputs", "truth" ] })";
  // Counts the calls of the observer. The checks sit inside that callback, so without the count a
  // job that processed no event would pass.
  int seen = 0;
  edm::test::JobHarness(text)
      .setup([](edm::JobRunner& runner) {
        // Stored under the base type, because the producer asks the record for a
        // VexelTriggerGeometryBase.
        runner.eventSetup().put<CaloGeometryRecord, VexelTriggerGeometryBase>(
            std::shared_ptr<const VexelTriggerGeometryBase>(std::make_shared<TenCellGeometry>()));
      })
      .observe([&](const edm::test::EventView& e) {
        ++seen;
        const auto& particles = e.get<std::vector<CaloParticle>>("truth");
        // This is an ASSERT because the lines below index both particles. Track 2 has no hit and
        // track 9 is not in the track list, which leaves tracks 1 and 3.
        ASSERT_EQ(particles.size(), 2u);
        EXPECT_EQ(particles[0].g4Tracks().at(0).genpartIndex(), 4);
        EXPECT_EQ(particles[1].g4Tracks().at(0).genpartIndex(), 7);
        EXPECT_EQ(particles[1].g4Tracks().at(0).trackId(), 3u);
        std::vector<std::vector<unsigned>> cells;
        for (const auto& entry : e.get<TruthMap>("truth")) {
          // Compares addresses: the size of the list built so far is the number of the current
          // entry, so entry n must refer to particle n itself, not to an equal copy.
          EXPECT_EQ(&*entry.key, &particles[cells.size()]);
          auto& ids = cells.emplace_back();
          for (const auto& cell : entry.val)
            ids.push_back(cell->detId());
        }
        // Track 1 hits cells 21, 12, 25 and 55, which give 1002, 1001, a repeated 1002 and the
        // absent 1005, leaving {1002, 1001} in hit order. Track 3 has cell 14 alone, hence {1001}.
        EXPECT_EQ(cells, (std::vector<std::vector<unsigned>>{{1002, 1001}, {1001}}));
      })
      .run();
  EXPECT_EQ(seen, 1);
}
