/*
 * Runs the vertex generator in one-event jobs and checks how far it moves the signal or which
 * error stops it. Two small producers turn flat number lists from the job text into a generator
 * event and a vertex collection. A Scenario holds the pieces of that text, job() joins them into a
 * configuration, and shiftOf() runs it and measures the displacement of the first signal vertex.
 * The chosen vertex is added to the signal's positions, so the measured shift equals that vertex
 * itself, not its distance from the old position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixing/mixevtvtxgenerator/MixEvtVtxGenerator.h"
#include "mixing/testing/MixedEventSource.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/ExpectThrow.h"
#include "platform/testing/JobHarness.h"

namespace {

  // The signal generator event: "vertices" as x, y, z, t, incoming particles of each (flat), "signalVertex" the
  // index of the signal-process vertex (-1: none), "smeared" whether its vertex is already moved.
  class SignalGenSource : public edm::stream::EDProducer<> {
  public:
    explicit SignalGenSource(const edm::ParameterSet& ps)
        : vertices_(ps.getParameter<std::vector<double>>("vertices")),
          signalVertex_(ps.getParameter<int>("signalVertex")),
          smeared_(ps.getParameter<bool>("smeared")) {
      // The product has no instance label, so "signalLabel": "generator" in the job text is enough
      // to find it.
      produces<edm::HepMCProduct>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto evt = std::make_unique<HepMC::GenEvent>();
      // Five numbers make one vertex: 20 numbers give i = 0 to 3. An incomplete last group is
      // dropped, and an empty list gives an event without any vertex.
      for (std::size_t i = 0; 5 * i + 4 < vertices_.size(); ++i) {
        const double* d = &vertices_[5 * i];
        auto v = std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(d[0], d[1], d[2], d[3]));
        // The fifth number is a count stored as a double. These incoming particles are what the
        // vertex choice looks at when no signal-process vertex is set.
        for (int k = 0; k < int(d[4]); ++k)
          v->add_particle_in(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 0, 1, 1), 22, 2));
        v->add_particle_out(std::make_shared<HepMC3::GenParticle>(HepMC3::FourVector(0, 1, 0, 1), 22, 1));
        evt->hepmc3().add_vertex(v);
        // An index of -1 matches no vertex, so the event then has no signal-process vertex.
        if (int(i) == signalVertex_)
          evt->set_signal_process_vertex(v);
      }
      auto product = std::make_unique<edm::HepMCProduct>(std::move(evt));
      // A shift by zero marks the product as smeared and leaves the positions unchanged, which is
      // enough to trigger the refusal.
      if (smeared_) {
        const HepMC::FourVector zero(0, 0, 0, 0);
        product->applyVtxGen(&zero);
      }
      e.put(std::move(product));
    }

  private:
    std::vector<double> vertices_;
    int signalVertex_;
    bool smeared_;
  };

  // Supplies reconstructed vertices in cm. It puts a collection even when "positions" is empty, so
  // the generator meets an empty collection rather than a missing product.
  class RecVertexSource : public edm::stream::EDProducer<> {
  public:
    explicit RecVertexSource(const edm::ParameterSet& ps)
        : positions_(ps.getParameter<std::vector<double>>("positions")) {
      produces<std::vector<reco::Vertex>>();
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      auto out = std::make_unique<std::vector<reco::Vertex>>();
      // Three numbers make one vertex; one or two left over at the end are ignored.
      for (std::size_t i = 0; i + 2 < positions_.size(); i += 3)
        out->emplace_back(reco::Vertex::Point(positions_[i], positions_[i + 1], positions_[i + 2]));
      e.put(std::move(out));
    }

  private:
    std::vector<double> positions_;
  };

  // A test overrides just the fields it is about. The string fields are pasted unchanged into the
  // job text, so they must be valid JSON pieces; "generator" holds whole key-value pairs without
  // outer braces.
  struct Scenario {
    std::string vertices = "[0, 0, 0, 0, 1]";
    int signalVertex = -1;
    bool smeared = false;
    int pileups = 2;  // background generator events at crossing -1
    std::string generator = R"("useCF": true, "mixLabel": "mix:generatorSmeared")";
    std::string recVertices = "[0.02, 0.03, 1.5]";
  };

  // All sources run in every scenario, whichever vertex the generator takes, and they stand before
  // "matchVtx" in the path so that their products exist when it reads them. The pile-up list has
  // one count per crossing of the window -1 to 1.
  edm::test::JobHarness job(const Scenario& s) {
    auto j = edm::test::JobHarness(R"({ "process": "TEST", "maxEvents": 1,
      "modules": {
        "generator": { "@type": "SignalGenSource", "vertices": )" +
                                   s.vertices + R"(, "signalVertex": )" + std::to_string(s.signalVertex) +
                                   R"(, "smeared": )" + (s.smeared ? "true" : "false") + R"( },
        "mix": { "@type": "MixedEventSource", "window": [-1, 1], "signals": 1, "pileups": [)" +
                                   std::to_string(s.pileups) + R"(, 0, 0], "frames": ["generatorSmeared"] },
        "recVertices": { "@type": "RecVertexSource", "positions": )" +
                                   s.recVertices + R"( },
        "matchVtx": { "@type": "MixEvtVtxGenerator", "signalLabel": "generator", )" +
                                   s.generator + R"( } },
      "path": [ "generator", "mix", "recVertices", "matchVtx" ] })");
    // Recording keeps the product after the run, where shiftOf() reads it.
    j.record<edm::HepMCProduct>("matchVtx");
    return j;
  }

  // The vertex the signal was moved onto: the shift of its first vertex.
  std::vector<double> shiftOf(const Scenario& s) {
    const auto result = job(s).run();
    const auto& out = result.products.get<edm::HepMCProduct>(1, "matchVtx");
    EXPECT_TRUE(out.isVtxGenApplied());
    // Needs at least one signal vertex. The first vertex comes from the first group of five
    // numbers, so in[0] to in[3] are its coordinates before the move.
    const auto& moved = out.GetEvent()->hepmc3().vertices().front()->position();
    const auto in = edm::ParameterSet::fromJsonText("{ \"v\": " + s.vertices + " }")
                        .getParameter<std::vector<double>>("v");
    return {moved.x() - in[0], moved.y() - in[1], moved.z() - in[2], moved.t() - in[3]};
  }

  // The size assertion returns from this helper before a shorter vector could be read past its
  // end; the calling test goes on.
  void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-12) << "component " << i;
  }

}  // namespace

// The names registered here are the "@type" values in the job text. The mixed-event source lives
// in a namespace and therefore gets its plain name as a string.
EDM_REGISTER_MODULE(SignalGenSource);
EDM_REGISTER_MODULE(RecVertexSource);
EDM_REGISTER_MODULE_AS(mixtest::MixedEventSource, "MixedEventSource");

TEST(MixEvtVtxGenerator, RefusesSignalsAndBackgroundsItCannotEmbed) {
  Scenario smeared;
  smeared.smeared = true;
  EXPECT_THROW_CATEGORY(job(smeared).run(), "MatchVtx",
                        "Signal HepMCProduct is not compatible for embedding - it's vertex is already smeared.\n");
  // One signal plus no pile-up makes a single sub-event, so there is no background vertex to take.
  Scenario alone;
  alone.pileups = 0;
  EXPECT_THROW_CATEGORY(job(alone).run(), "MatchVtx", "Mixing has 1 sub-events, should have been at least 2\n");
}

// The signal's own vertex lies at the origin, so taking it by mistake would show up as a zero
// shift.
TEST(MixEvtVtxGenerator, VertexOfTheFirstBackgroundEvent) {
  // Background event 1 (the first pile-up) at crossing -1, event 0: vertex (1, 2, 3) moved by (0, 0.2, -1).
  expectNear(shiftOf(Scenario()), {1, 2.2, 2, 0});
}

TEST(MixEvtVtxGenerator, VertexOfTheSignalEventByIncomingParticles) {
  // First case: the third vertex is the first whose incoming count is not one (it has 2), and it
  // wins over the fourth with 0. Second case: all have one incoming particle, so the last is
  // taken. Third case: the signal-process vertex at index 1 wins although vertex 0 has two
  // incoming particles.
  struct Case {
    const char* vertices;
    int signalVertex;
    std::vector<double> want;
  } cases[] = {
      {"[1, 0, 0, 0, 1,  2, 0, 0, 0, 1,  3, 0, 0, 5, 2,  4, 0, 0, 0, 0]", -1, {3, 0, 0, 5}},
      {"[1, 0, 0, 0, 1,  2, 0, 0, 0, 1,  7, 1, 1, 0, 1]", -1, {7, 1, 1, 0}},
      {"[1, 0, 0, 0, 2,  9, 8, 7, 6, 1]", 1, {9, 8, 7, 6}},
  };
  for (const auto& c : cases) {
    Scenario s;
    s.vertices = c.vertices;
    s.signalVertex = c.signalVertex;
    // With neither "useCF" nor "useRecVertex" set, the generator falls back to the signal's own
    // vertex.
    s.generator = R"("mixLabel": "mix:generatorSmeared")";
    expectNear(shiftOf(s), c.want);
  }
}

TEST(MixEvtVtxGenerator, ReconstructedVertexPlusOffsetInMillimetres) {
  Scenario s;
  s.generator = R"("useRecVertex": true, "vertexLabel": "recVertices", "vtxOffset": [0.1, 0, -1])";
  // x: (0.02 + 0.1) * 10 = 1.2; y: (0.03 + 0) * 10 = 0.3; z: (1.5 - 1) * 10 = 5.
  expectNear(shiftOf(s), {1.2, 0.3, 5.0, 0});
}

TEST(MixEvtVtxGenerator, NoVertexToTakeIsAClearError) {
  Scenario none;
  none.vertices = "[]";
  none.generator = R"("mixLabel": "mix:generatorSmeared")";
  // Capturing has to start before the job runs, because the message checked below goes to standard
  // output in addition to the exception.
  testing::internal::CaptureStdout();
  EXPECT_THROW_CATEGORY(job(none).run(), "MatchVtx", "has no signal-process vertex and no vertex at all");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("End reached, No Gen Vertex!\n"), std::string::npos);

  Scenario empty;
  empty.recVertices = "[]";
  empty.generator = R"("useRecVertex": true, "vertexLabel": "recVertices")";
  EXPECT_THROW_CATEGORY(job(empty).run(), "MatchVtx", "the reconstructed vertex collection 'recVertices' is empty");

  Scenario shortOffset;
  shortOffset.generator = R"("useRecVertex": true, "vertexLabel": "recVertices", "vtxOffset": [0.1, 0])";
  // build() is enough here: the offset is checked when the module is constructed, before any
  // event.
  EXPECT_THROW_CATEGORY(job(shortOffset).build(), "MatchVtx", "\"vtxOffset\" has 2 entries; it needs three");
}
