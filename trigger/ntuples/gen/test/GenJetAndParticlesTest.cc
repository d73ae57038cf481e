// The generator-level chain in a job: particle gun (taus, a jet, photons) -> fast simulation ->
// generator particles and jets -> the three generator writers of the ntuple manager, and the
// file read back through JSROOT against the generator record.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>
#include <gtest/gtest.h>

#include "platform/dataformats/GenJet.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"
#include "trigger/dataformats/GenParticle.h"

namespace {

  // Pile-up summaries of a fixed in-time count, standing in for the mixing module.
  class TestPileupSummaries : public edm::global::EDProducer<> {
  public:
    // The token comes from produces() at construction and is what produce() later puts the product
    // under.
    explicit TestPileupSummaries(const edm::ParameterSet&) : put_(produces<std::vector<PileupSummaryInfo>>()) {}
    void produce(edm::StreamID, edm::Event& e, const edm::EventSetup&) const override {
      // Two crossings, -1 and 0, with different numbers: the writer must report 7 and 6.5 from
      // crossing 0, not 3 and 4.
      e.put(put_, std::make_unique<std::vector<PileupSummaryInfo>>(
                      std::vector<PileupSummaryInfo>{PileupSummaryInfo(-1, 3, 4.f), PileupSummaryInfo(0, 7, 6.5f)}));
    }

  private:
    edm::EDPutTokenT<std::vector<PileupSummaryInfo>> put_;
  };

  // The job configuration as JSON, with two events and a fixed seed. The file name is pasted in
  // unescaped, so it must not contain quotes or backslashes. Each module comes after its inputs in
  // "path", and the module labels are the ones the tests use to fetch products.
  std::string jobText(const std::string& file) {
    return R"({
      "process": "GEN", "maxEvents": 2, "streams": 1, "source": { "@type": "EmptySource" },
      "services": { "RandomNumberGeneratorService": { "seed": 4711 }, "TFileService": { "fileName": ")" +
           file + R"(" } },
      "eventSetup": {
        "@include": "platform/geometry/data/GeometryESProducers.json",
        "vexelTriggerGeometry": { "@type": "VexelTriggerGeometryESProducer", "TriggerGeometry": {
          "TriggerGeometryName": "VexelTriggerGeometryV9Imp2", "ScintillatorTriggerCellSize": 2,
          "ScintillatorModuleSize": 6, "ScintillatorLinksPerModule": 2,
          "L1TModulesMapping": "trigger/frontend/geometry/data/L1TModulesMapping.txt",
          "L1TLinksMapping": "trigger/frontend/geometry/data/L1TLinksMapping.txt",
          "DisconnectedModules": [0], "DisconnectedLayers": [] } },
        "magneticField": { "@type": "UniformMagneticFieldESProducer" },
        "particleTable": { "@type": "ParticleDataTableESProducer" }
      },
      "modules": {
        "generator": { "@type": "ParticleGunProducer", "energyRange": [20, 100], "etaRange": [1.7, 2.6],
          "particles": [ { "pdgId": 15, "multiplicity": 2 }, { "pdgId": 21 }, { "pdgId": 22, "multiplicity": 2 } ] },
        "g4SimHits": { "@type": "FastShowerSimProducer", "generator": "generator" },
        "addPileupInfo": { "@type": "TestPileupSummaries" },
        "genParticles": { "@type": "GenParticleProducer", "src": "generator" },
        "ak4GenJets": { "@type": "GenJetProducer", "src": "generator" },
        "ntuples": { "@type": "VexelTriggerNtupleManager", "Ntuples": [
          { "NtupleName": "VexelTriggerNtupleEvent" },
          { "NtupleName": "VexelTriggerNtupleGen", "particleFilter": {}, "GenParticles": "genParticles",
            "GenPU": "addPileupInfo", "MCEvent": "generator", "SimTracks": "g4SimHits", "SimVertices": "g4SimHits" },
          { "NtupleName": "VexelTriggerNtupleGenTau", "GenParticles": "genParticles", "isPythia8": false },
          { "NtupleName": "VexelTriggerNtupleGenJet", "GenJets": "ak4GenJets" } ] }
      },
      "path": ["generator", "g4SimHits", "addPileupInfo", "genParticles", "ak4GenJets", "ntuples"]
    })";
  }

  // Converts a JSON column to doubles, so integer and float branches can be compared in the same
  // way.
  std::vector<double> numbers(const nlohmann::json& column) { return column.get<std::vector<double>>(); }

}  // namespace

// Makes the type known under the name that jobText() uses in "@type".
EDM_REGISTER_MODULE(TestPileupSummaries);

// Compares the file, entry by entry, with the products the job itself had in memory, so the
// expected values come from upstream of the writers.
TEST(GeneratorNtuple, JsrootReadsTheGeneratorBranchesOfTheGeneratorRecord) {
  rootio::test::ScratchDir dir;
  const std::string file = dir.file("gen.root");
  auto job = edm::test::JobHarness(jobText(file));
  // The products to compare with have to be requested before run(); they are fetched later by the
  // same type and label.
  job.record<edm::HepMCProduct>("generator")
      .record<std::vector<reco::GenParticle>>("genParticles")
      .record<std::vector<reco::GenJet>>("ak4GenJets")
      .record<std::vector<SimTrack>>("g4SimHits");
  const auto result = job.run();
  const auto got = rootio::test::readBack(file);
  const auto& tree = got["trees"]["VexelTriggerNtuple;1"];
  // Stops here with the start of the read-back text, as the checks below would make no sense
  // without the tree.
  ASSERT_FALSE(tree.is_null()) << got.dump().substr(0, 500);
  ASSERT_EQ(tree["entries"], 2);
  const auto& c = tree["columns"];
  for (int entry = 0; entry < 2; ++entry) {
    // The event number read from the tree selects the products, so the comparison does not rely on
    // the order of the entries.
    const auto event = (unsigned long long)c["event"][entry].get<int>();
    const auto& mc = result.products.get<edm::HepMCProduct>(event, "generator").GetEvent()->hepmc3();
    const auto& particles = mc.particles();
    // An ASSERT, because the loop below uses the particle index on the columns.
    ASSERT_EQ(c["gen_n"][entry], int(particles.size()));
    const auto pdg = numbers(c["gen_pdgid"][entry]), status = numbers(c["gen_status"][entry]);
    const auto pt = numbers(c["gen_pt"][entry]), eta = numbers(c["gen_eta"][entry]);
    const auto& daughters = c["gen_daughters"][entry];
    int taus = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
      const auto& p = particles[i];
      EXPECT_EQ(pdg[i], p->pid());
      EXPECT_EQ(status[i], p->status());
      // A relative tolerance for the float storage plus a small absolute one for a pt near 0: a pt
      // of 50 may differ by 0.000501.
      EXPECT_NEAR(pt[i], p->momentum().pt(), 1e-5 * p->momentum().pt() + 1e-6);
      EXPECT_NEAR(eta[i], p->momentum().eta(), 1e-4);
      // HepMC3 numbers particles from 1 and the daughter keys count from 0, so id 5 is expected as
      // key 4. A particle without an end vertex must have an empty list.
      std::vector<int> expected;
      if (p->end_vertex())
        for (const auto& d : p->end_vertex()->particles_out())
          expected.push_back(d->id() - 1);
      EXPECT_EQ(daughters[i].get<std::vector<int>>(), expected) << i;
      taus += std::abs(p->pid()) == 15;
    }
    // The gun makes two taus per event, and both must also pass the tau writer's selection.
    EXPECT_EQ(taus, 2);
    EXPECT_EQ(c["gentau_pt"][entry].size(), 2u);
    EXPECT_EQ(c["gen_PUNumInt"][entry], 7);
    // 6.5 is exact in a float, so an exact comparison holds.
    EXPECT_EQ(c["gen_TrueNumInt"][entry], 6.5);
    // The record is in mm and the branch in cm.
    EXPECT_NEAR(c["vtx_z"][entry].get<double>(), mc.vertices()[0]->position().z() * 0.1, 1e-6);
    // Tracks: every simulated track starts in front of layer 1; neutrinos included.
    const auto& tracks = result.products.get<std::vector<SimTrack>>(event, "g4SimHits");
    const auto pid = numbers(c["genpart_pid"][entry]), gen = numbers(c["genpart_gen"][entry]);
    // Equal sizes mean that no track was dropped, which lets the loop compare track k with entry
    // k.
    ASSERT_EQ(pid.size(), tracks.size());
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      EXPECT_EQ(pid[k], tracks[k].type());
      // The stored generator index must lead to a particle of the track's own type in the gen_
      // columns.
      EXPECT_EQ(pdg[std::size_t(gen[k])], tracks[k].type());
    }
    const auto reached = numbers(c["genpart_reachedEE"][entry]);
    // The value 2 needs a track without an end vertex that crosses the layer-1 plane between
    // radius 25 and 160; at least one is expected per event.
    EXPECT_GT(std::count(reached.begin(), reached.end(), 2.), 0);
    // Jets: the producer's, in its order.
    const auto& jets = result.products.get<std::vector<reco::GenJet>>(event, "ak4GenJets");
    ASSERT_EQ(c["genjet_n"][entry], int(jets.size()));
    // Guards against an event without jets, for which the loop below would check nothing.
    ASSERT_GE(jets.size(), 1u);
    for (std::size_t j = 0; j < jets.size(); ++j)
      EXPECT_NEAR(numbers(c["genjet_pt"][entry])[j], jets[j].pt(), 1e-4 * jets[j].pt());
  }
}

// Checks the status flags at the producer, since the tau writer's selections depend on such flags.
// Daughters and grand-daughters differ in the direct flag.
TEST(GenParticleProducer, FlagsAndDaughtersOfTauDecays) {
  rootio::test::ScratchDir dir;
  auto job = edm::test::JobHarness(jobText(dir.file("flags.root")));
  job.record<std::vector<reco::GenParticle>>("genParticles");
  const auto result = job.run();
  for (auto event : result.products.events()) {
    const auto& particles = result.products.get<std::vector<reco::GenParticle>>(event, "genParticles");
    for (const auto& p : particles) {
      if (std::abs(p.pdgId()) != 15)
        continue;
      for (unsigned key : p.daughterKeys()) {
        // at() throws on a key beyond the collection, so a bad key fails the test instead of
        // reading outside it.
        const auto& d = particles.at(key);
        EXPECT_TRUE(d.statusFlags().test(reco::GenParticle::kTauDecayProduct));
        EXPECT_TRUE(d.statusFlags().test(reco::GenParticle::kDirectPromptTauDecayProduct));
        EXPECT_TRUE(d.statusFlags().test(reco::GenParticle::kLastCopy));
        // Grand-daughters (of a rho, an a1 or a neutral pion) are tau decay products, not direct.
        for (unsigned g : d.daughterKeys()) {
          EXPECT_TRUE(particles.at(g).statusFlags().test(reco::GenParticle::kTauDecayProduct));
          EXPECT_FALSE(particles.at(g).statusFlags().test(reco::GenParticle::kDirectPromptTauDecayProduct));
        }
      }
      // The particle with positive id 15 is the negatively charged tau, and -15 the positive one.
      EXPECT_EQ(p.charge(), p.pdgId() > 0 ? -1 : 1);
    }
  }
}

// A zero radius, a negative radius and a negative pt threshold must each be refused while the job
// is being built, before any event is processed.
TEST(GenJetProducer, RefusesBadParameters) {
  // Each string is pasted into the module's parameters as it stands, so a job has exactly one bad
  // value and the failure can be traced to it.
  for (const char* bad : {R"("rParam": 0)", R"("rParam": -0.4)", R"("jetPtMin": -1)"}) {
    const std::string text = std::string(R"({"process": "T", "maxEvents": 1, "source": {"@type": "EmptySource"},
        "modules": {"jets": {"@type": "GenJetProducer", "src": "generator", )") +
                             bad + R"(}}, "path": ["jets"]})";
    // The error must carry the configuration category and mention the module label; the bad
    // parameter is printed if it does not.
    EXPECT_THROW_CATEGORY(edm::test::JobHarness(text).build(), "BadConfiguration", "jets") << bad;
  }
}
