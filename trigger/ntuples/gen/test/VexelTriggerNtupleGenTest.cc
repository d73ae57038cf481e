/*
 * Runs the generator ntuple writer on hand-made simulated tracks, vertices, pileup summaries and
 * generator particles, and checks the rows it records. GenBench holds the inputs as plain members:
 * a test adds to them, then calls run once, which puts everything into one event and fills the
 * branches. Tracks name their start vertex by index and vertices name their parent by track id, so
 * a decay is built parent first. Expected plane positions are read from the same geometry that the
 * writer is given.
 */
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>
#include <gtest/gtest.h>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PileupSummaryInfo.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/Records.h"
#include "platform/pdt/ParticleDataTable.h"
#include "platform/propagation/MagneticField.h"
#include "trigger/dataformats/GenParticle.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"
#include "trigger/ntuples/testing/WriterBench.h"
#include "trigger/testing/ClusteringTestSetup.h"

namespace {

  using FloatVec = std::vector<float>;
  using IntVec = std::vector<int>;

  // A bench with the generator writer, the small test detector's trigger geometry, a 3.8 T
  // solenoid and a particle table.
  struct GenBench {
    ntuple_test::WriterBench bench;
    std::shared_ptr<cluster_test::GridTriggerGeometry> geometry = std::make_shared<cluster_test::GridTriggerGeometry>();
    VexelTriggerTools tools;
    float z1 = 0.f;
    std::vector<SimTrack> tracks;
    std::vector<SimVertex> vertices;
    std::vector<PileupSummaryInfo> pileup;
    std::vector<reco::GenParticle> particles;
    // run moves this into the event, so a bench is good for one run.
    std::unique_ptr<HepMC::GenEvent> mc = std::make_unique<HepMC::GenEvent>();

    GenBench() {
      const auto& d = cluster_test::testDetector();
      geometry->initialize(d.geometry(VexelDetectorGeometry::kEELabel).get(),
                           d.geometry(VexelDetectorGeometry::kHSiLabel).get(),
                           d.geometry(VexelDetectorGeometry::kHScLabel).get());
      bench.setup.put<CaloGeometryRecord, VexelTriggerGeometryBase>(
          std::shared_ptr<const VexelTriggerGeometryBase>(geometry));
      bench.setup.put<IdealMagneticFieldRecord, MagneticField>(
          std::make_shared<const SolenoidMagneticField>(3.8f, 300.f, 650.f));
      // Each row starts with the pdgId, the name and three times the charge, so -3 means charge
      // -1. The tracks in these tests use just these four ids.
      std::istringstream table("11 e- -3 0.000511 0\n13 mu- -3 0.1057 2.2e-6\n22 gamma 0 0 0\n211 pi+ 3 0.1396 0\n");
      bench.setup.put<PDTRecord, HepPDT::ParticleDataTable>(
          std::make_shared<const HepPDT::ParticleDataTable>(HepPDT::ParticleDataTable::read(table, "t.txt")));
      tools.setGeometry(geometry.get());
      // Needs the geometry set on tools first. Tests place vertices relative to z1 to hit the
      // layer-1 cut exactly, without a hard-coded position.
      z1 = tools.getLayerZ(1);
      // SimTracks and SimVertices share one tag; the product type tells them apart. Declarations
      // have to precede the first newEvent, where the registry is resolved.
      bench.declare<std::vector<reco::GenParticle>>("genParticles")
          .declare<std::vector<PileupSummaryInfo>>("addPileupInfo")
          .declare<edm::HepMCProduct>("generator")
          .declare<std::vector<SimTrack>>("g4SimHits")
          .declare<std::vector<SimVertex>>("g4SimHits");
      bench.create("VexelTriggerNtupleGen", edm::ParameterSet::fromJsonText(R"({"NtupleName": "VexelTriggerNtupleGen",
          "particleFilter": {}, "GenParticles": "genParticles", "GenPU": "addPileupInfo", "MCEvent": "generator",
          "SimTracks": "g4SimHits", "SimVertices": "g4SimHits"})"));
    }

    // A vertex (cm) with a parent track id (-1: none); returns its index.
    int vertex(double x, double y, double z, int parent = -1) {
      vertices.emplace_back(math::XYZVectorD(x, y, z), 0.f, parent);
      return int(vertices.size()) - 1;
    }
    // A track; returns its id.
    unsigned track(int pid, double px, double py, double pz, int vertexIndex) {
      SimTrack t(pid, math::XYZTLorentzVectorD(px, py, pz, std::sqrt(px * px + py * py + pz * pz)), vertexIndex,
                 int(tracks.size()));
      // Ids start at 1 and indices at 0, so id = index + 1. A vertex takes this id as its parent,
      // while -1 stands for no parent.
      t.setTrackId(unsigned(tracks.size()) + 1);
      tracks.push_back(t);
      return t.trackId();
    }

    void run() {
      bench.newEvent();
      bench.put("genParticles", particles);
      bench.put("addPileupInfo", pileup);
      bench.put("generator", edm::HepMCProduct(std::move(mc)));
      bench.put("g4SimHits", tracks);
      bench.put("g4SimHits", vertices);
      bench.fill();
    }
    template <typename V>
    const V& branch(const char* name) const {
      return bench.branch<V>(name);
    }
  };

}  // namespace

TEST(VexelTriggerNtupleGen, ReachedEETableAndTheOriginCut) {
  GenBench b;
  // Photons along z from points at these radii (cm): they cross layer 1 at the same radius.
  for (double rho : {25., 25.1, 160., 160.1, 10.})
    b.track(22, 0, 0, 10, b.vertex(rho, 0, 0));
  b.track(22, 0, 0, 10, b.vertex(30, 0, b.z1));                              // |z| = z1: not recorded
  // The closest double below z1. Rounded to float it would be z1 again and the track would be
  // dropped, so the cut has to compare in double.
  b.track(22, 0, 0, 10, b.vertex(30, 0, std::nextafter(double(b.z1), 0.)));  // just below: recorded
  // With no transverse momentum the muon runs along the field and keeps its radius of 50 despite
  // its charge.
  b.track(13, 0, 0, 10, b.vertex(50, 0, 0));                                 // muon: fbrem -1
  b.track(22, 0, 0, -10, b.vertex(30, 0, -1));                               // backward
  b.run();
  // Radii strictly between 25 and 160 give 2 and 160.1 gives 1, while 10, 25 and 160 give 0: both
  // edges are excluded.
  EXPECT_EQ(b.branch<IntVec>("genpart_reachedEE"), (IntVec{0, 2, 0, 1, 0, 2, 2, 2}));
  EXPECT_EQ(b.branch<FloatVec>("genpart_fbrem"), FloatVec(8, -1.f));
  EXPECT_EQ(b.branch<IntVec>("genpart_pid"), (IntVec{22, 22, 22, 22, 22, 22, 13, 22}));
  // The gap at 5 is the track starting at z1; the tracks after it keep their own index.
  EXPECT_EQ(b.branch<IntVec>("genpart_gen"), (IntVec{0, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(b.branch<std::vector<bool>>("genpart_fromBeamPipe"), std::vector<bool>(8, true));
  // A track without an end vertex gets its layer-1 crossing as its end point: here x = 25.1 at z1.
  EXPECT_EQ(b.branch<FloatVec>("genpart_dvx")[1], 25.1f);
  EXPECT_EQ(b.branch<FloatVec>("genpart_dvz")[1], b.z1);
  EXPECT_EQ(b.branch<FloatVec>("genpart_exx")[3], 160.1f);
  // pz < 0: the crossings are on the negative side, on every EE and HSi layer.
  const auto& posz = b.branch<std::vector<FloatVec>>("genpart_posz");
  ASSERT_EQ(posz.size(), 8u);
  ASSERT_EQ(posz[7].size(), b.tools.layers(ForwardEmpty));
  ASSERT_EQ(posz[7].size(), 8u);
  for (unsigned l = 1; l <= 8; ++l) {
    EXPECT_FLOAT_EQ(posz[7][l - 1], -b.tools.getLayerZ(l));
    EXPECT_FLOAT_EQ(posz[0][l - 1], b.tools.getLayerZ(l));
  }
  EXPECT_LT(b.branch<FloatVec>("genpart_dvz")[7], 0.f);
  EXPECT_EQ(b.branch<IntVec>("genpart_mother"), IntVec(8, -1));
}

TEST(VexelTriggerNtupleGen, EndVerticesElectronsAndMothers) {
  GenBench b;
  const int origin = b.vertex(0, 0, 0);
  // An electron that radiates a photon at 3 cm: treated as without an end vertex.
  const unsigned electron = b.track(11, 2, 0, 20, origin);
  b.track(22, 0.5, 0, 5, b.vertex(3, 0, 30, int(electron)));
  // A pion that ends at 50 cm in a pion: it keeps its end vertex.
  const unsigned pion = b.track(211, 5, 0, 10, origin);
  b.track(211, 4, 0, 10, b.vertex(50, 0, 100, int(pion)));
  // An electron without daughters that reaches the silicon: fbrem 0.
  b.track(11, 0.5, 0, 10, b.vertex(40, 0, 0));
  // A muon that radiates at 0.5 cm: that vertex ends it.
  const unsigned muon = b.track(13, 1, 0, 10, origin);
  // The radius is hypot(0.3, 0.4) = 0.5 cm. Unlike the electron's radiation vertex, this one
  // counts as the end of its parent.
  b.track(22, 0.2, 0, 2, b.vertex(0.3, 0.4, 1, int(muon)));
  b.run();
  EXPECT_EQ(b.branch<IntVec>("genpart_pid"), (IntVec{11, 22, 211, 211, 11, 13, 22}));
  const auto& reached = b.branch<IntVec>("genpart_reachedEE");
  const auto& fbrem = b.branch<FloatVec>("genpart_fbrem");
  EXPECT_EQ(reached[0], 2);
  // The photon takes 0.5 of 2 in px and 5 of 20 in pz, which is a quarter by pt and by energy
  // alike.
  EXPECT_FLOAT_EQ(fbrem[0], 0.25f);
  EXPECT_EQ(reached[4], 2);
  EXPECT_EQ(fbrem[4], 0.f);
  // The pion with its end vertex: reachedEE 0, fbrem -1, no layer crossings, yet its
  // layer-1 crossing.
  EXPECT_EQ(reached[2], 0);
  EXPECT_EQ(fbrem[2], -1.f);
  EXPECT_EQ(b.branch<FloatVec>("genpart_dvx")[2], 50.f);
  EXPECT_EQ(b.branch<FloatVec>("genpart_dvz")[2], 100.f);
  EXPECT_TRUE(b.branch<std::vector<FloatVec>>("genpart_posx")[2].empty());
  EXPECT_GT(b.branch<FloatVec>("genpart_exx")[2], 100.f);
  EXPECT_NE(b.branch<FloatVec>("genpart_exeta")[2], 0.f);
  EXPECT_EQ(reached[5], 0);  // the muon's end vertex at 0.5 cm
  EXPECT_EQ(b.branch<FloatVec>("genpart_dvz")[5], 1.f);
  // Mothers are given as indices, not track ids: the first photon's parent has id 1 and appears as
  // 0, the second pion's has id 3 and appears as 2.
  EXPECT_EQ(b.branch<IntVec>("genpart_mother"), (IntVec{-1, 0, -1, 2, -1, -1, 5}));
  EXPECT_EQ(b.branch<std::vector<FloatVec>>("genpart_posx")[0].size(), 8u);
}

TEST(VexelTriggerNtupleGen, PileupVertexAndGeneratorParticles) {
  GenBench b;
  // The arguments are the crossing, then the values for gen_PUNumInt and gen_TrueNumInt. Entries
  // for crossings -1 and 1 are passed over, and the last of the two for crossing 0 wins, giving 47
  // and 48.
  b.pileup = {PileupSummaryInfo(-1, 40, 49.f), PileupSummaryInfo(0, 51, 50.5f), PileupSummaryInfo(0, 47, 48.f),
              PileupSummaryInfo(1, 60, 55.f)};
  reco::GenParticle tau(-1, reco::Candidate::LorentzVector(3, 4, 12, 13.2), {}, 15, 2);
  tau.addDaughter(1);
  b.particles = {tau, reco::GenParticle(0, reco::Candidate::LorentzVector(0, 0, 0, 0), {}, 16, 1)};
  auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(1.5, -2.5, 40., 0.));
  v->add_particle_out(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 0, 1, 1), 22, 1));
  b.mc->hepmc3().add_vertex(v);
  b.run();
  EXPECT_EQ(b.branch<int>("gen_PUNumInt"), 47);  // the later crossing-0 entry
  EXPECT_EQ(b.branch<float>("gen_TrueNumInt"), 48.f);
  // The position is scaled by 0.1, so 1.5 becomes about 0.15. double(0.1f) is not the same number
  // as 0.1, and the exact comparison needs the same arithmetic as the writer.
  EXPECT_EQ(b.branch<float>("vtx_x"), float(1.5 * double(0.1f)));
  EXPECT_EQ(b.branch<float>("vtx_z"), float(40. * double(0.1f)));
  EXPECT_EQ(b.branch<int>("gen_n"), 2);
  EXPECT_EQ(b.branch<IntVec>("gen_pdgid"), (IntVec{15, 16}));
  EXPECT_EQ(b.branch<IntVec>("gen_charge"), (IntVec{-1, 0}));
  EXPECT_EQ(b.branch<IntVec>("gen_status"), (IntVec{2, 1}));
  EXPECT_EQ(b.branch<std::vector<IntVec>>("gen_daughters"), (std::vector<IntVec>{{1}, {}}));
  EXPECT_FLOAT_EQ(b.branch<FloatVec>("gen_pt")[0], 5.f);
  // No simulated tracks were added, and generator particles alone give no genpart rows.
  EXPECT_TRUE(b.branch<FloatVec>("genpart_eta").empty());
}

TEST(VexelTriggerNtupleGen, EmptyGeneratorEventKeepsTheVertexAtZero) {
  GenBench b;
  // Only crossing 1 is present, so both pileup numbers must be 0 and not 30.
  b.pileup = {PileupSummaryInfo(1, 30, 30.f)};
  b.particles = {reco::GenParticle(1, reco::Candidate::LorentzVector(1, 0, 1, 1.5), {}, 211, 1)};
  b.track(22, 0, 0, 10, b.vertex(0, 0, b.z1 + 1));  // behind layer 1
  b.run();
  EXPECT_EQ(b.branch<float>("vtx_x"), 0.f);
  EXPECT_EQ(b.branch<float>("vtx_y"), 0.f);
  EXPECT_EQ(b.branch<float>("vtx_z"), 0.f);
  EXPECT_EQ(b.branch<int>("gen_PUNumInt"), 0);  // no crossing-0 summary
  EXPECT_EQ(b.branch<float>("gen_TrueNumInt"), 0.f);
  EXPECT_EQ(b.branch<int>("gen_n"), 1);
  for (const char* name : {"genpart_eta", "genpart_phi", "genpart_dvx", "genpart_exx", "genpart_fbrem"})
    EXPECT_TRUE(b.branch<FloatVec>(name).empty()) << name;
  EXPECT_TRUE(b.branch<IntVec>("genpart_mother").empty());
  EXPECT_TRUE(b.branch<std::vector<FloatVec>>("genpart_posx").empty());
  // Branches are booked in create, so the count holds for an event without recorded tracks. Adding
  // a branch changes it, and one inserted ahead of vtx_x also shifts index 3.
  EXPECT_EQ(b.bench.branchNames().size(), 37u);
  EXPECT_EQ(b.bench.branchNames()[3], "vtx_x");
}
