/*
 * Runs small framework jobs in which a scripted source supplies one generator product per event
 * and the filter under test decides which events stay. A test fills the two tables gVertices and
 * gNoEvent, and run() then builds the job from JSON text and returns the numbers of the events
 * that came through. The tables are shared by the tests and read by the source while the job runs,
 * so a test has to set both before it calls run().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <HepMC3/GenVertex.h>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/testing/JobHarness.h"

namespace {
  // Vertex positions (cm) per event: event n gets gVertices[n - 1]; an empty list is an event
  // without vertices, and gNoEvent marks events whose product holds no generator event.
  std::vector<std::vector<std::pair<double, double>>> gVertices;
  // Looked up before gVertices, so a position listed for such an event is not read.
  std::set<unsigned long long> gNoEvent;

  // Puts exactly one product per event on either branch, so the filter sees a missing product only
  // when its label points elsewhere.
  class TestVertexSource : public edm::stream::EDProducer<> {
  public:
    explicit TestVertexSource(const edm::ParameterSet&) { produces<edm::HepMCProduct>(); }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      const auto n = e.id().event();
      if (gNoEvent.count(n)) {
        e.put(std::make_unique<edm::HepMCProduct>());
        return;
      }
      auto gen = std::make_unique<HepMC::GenEvent>();
      // The factor 10 turns the table's cm into mm: (6, 3) is stored as (60, 30). Running more
      // events than the table has entries makes at() throw.
      for (auto [x, y] : gVertices.at(n - 1))
        gen->hepmc3().add_vertex(std::make_shared<HepMC3::GenVertex>(HepMC3::FourVector(10 * x, 10 * y, 0, 0)));
      e.put(std::make_unique<edm::HepMCProduct>(std::move(gen)));
    }
  };

}  // namespace
EDM_REGISTER_MODULE(TestVertexSource);

namespace {
  // The events that pass the filter; without the source the filter's product label names nothing.
  std::set<unsigned long long> run(bool method2, std::size_t events, bool withSource = true) {
    // With withSource false the source still runs and its product is still recorded, but the
    // filter looks for "nothing" and finds no product.
    const std::string filter = std::string(R"("filter": { "@type": "VexelTBCheckGunPostion", "HepMCProductLabel": ")") +
                               (withSource ? "generator" : "nothing") + R"(", "Method2": )" +
                               (method2 ? "true" : "false") + "}";
    const auto result = edm::test::JobHarness(R"({ "maxEvents": )" + std::to_string(events) +
                                              R"(, "modules": { "generator": { "@type": "TestVertexSource" }, )" +
                                              filter + R"( }, "path": ["generator", "filter"] })")
                            .record<edm::HepMCProduct>("generator")
                            .run();
    const auto passed = result.products.events();
    return {passed.begin(), passed.end()};
  }

  // Each row holds the verdict expected in each mode. The two shapes differ: (0, 5) passes only
  // the hexagon and (6.2, 0) only Method2, while (6.185, 0) passes both. The NaN row must fail in
  // both modes.
  struct Point {
    double x, y;
    bool hexagon, method2;
  };
  // Inside the hexagon (default) and by the six edge conditions ("Method2"), cm.
  const Point kPoints[] = {
      {6, 3, true, true},      {6, 4, false, false},      {0, 7.1, true, false},
      {0, 7.15, false, false}, {6.2, 0, false, true},     {0, 5, true, false},
      {-20, 0, false, true},   {10, -1, false, true},     {1, 6.5, true, true},
      {1, 7.0, false, false},  {6.185, 0, true, true},    {-6.185, -3.5, true, true},
      {0, 0, true, true},      {-3, 6.0, false, false},   {-3, 5, true, true},
      {8, 2, false, true},     {12.4, 0.1, false, false}, {std::numeric_limits<double>::quiet_NaN(), 1, false, false},
  };
}  // namespace

TEST(VexelTBCheckGunPostion, PointTableForBothMethods) {
  // The points are appended below, so entries left by another test would shift every event number.
  gVertices.clear();
  gNoEvent.clear();
  for (const auto& p : kPoints)
    gVertices.push_back({{p.x, p.y}});
  for (bool method2 : {false, true}) {
    const auto passed = run(method2, std::size(kPoints));
    // Event numbers start at 1, so row i is event i + 1: row 2, (0, 7.1), is event 3 and passes
    // only with Method2 off.
    for (std::size_t i = 0; i < std::size(kPoints); ++i)
      EXPECT_EQ(passed.count(i + 1) == 1, method2 ? kPoints[i].method2 : kPoints[i].hexagon)
          << (method2 ? "Method2 " : "hexagon ") << kPoints[i].x << ", " << kPoints[i].y;
  }
}

TEST(VexelTBCheckGunPostion, MissingProductOrVerticesPassAndTheLastVertexDecides) {
  // Event 2 ends on (1, 1) and is kept, event 3 ends on (6, 4) and is dropped, event 1 has no
  // vertex to judge.
  gVertices = {{}, {{6, 4}, {1, 1}}, {{1, 1}, {6, 4}}, {{6, 4}}};
  // Event 4 lists (6, 4), which fails both methods; it passes because its product holds no
  // generator event.
  gNoEvent = {4};
  for (bool method2 : {false, true}) {
    EXPECT_EQ(run(method2, 4), (std::set<unsigned long long>{1, 2, 4})) << method2;
    // Event 3, dropped in the run above, passes here because the filter finds no product to judge.
    EXPECT_EQ(run(method2, 3, false), (std::set<unsigned long long>{1, 2, 3})) << method2;
  }
  // Method2 keeps (8, 2) and drops (0, 5): only the last vertex counts.
  gVertices = {{{0, 5}, {8, 2}}, {{8, 2}, {0, 5}}};
  gNoEvent.clear();
  EXPECT_EQ(run(true, 2), (std::set<unsigned long long>{1}));
}
