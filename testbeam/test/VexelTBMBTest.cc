/*
 * Sends track starts, steps and track ends through the registry to the material-budget watcher,
 * then checks its running sums and the histograms it books. Radiation lengths, interaction lengths
 * and step lengths are summed per track, with one slot for each listed volume and a last one for
 * the total. The file service has to be in scope before a Watcher is built, and postEndJob() has
 * to run before the file is read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/framework/Exception.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/simulation/SimWatcherFactory.h"
#include "platform/simulation/test/HandSteps.h"
#include "platform/testing/ServiceScope.h"
#include "testbeam/mb/VexelTBMB.h"

namespace {
  // The order of names fixes the indices of the sums and histograms. A track is stopped inside the
  // volume called stop or beyond zmax.
  edm::ParameterSet config(std::vector<std::string> names, const std::string& stop = "Stop", double zmax = 100.) {
    edm::ParameterSet mb;
    mb.addParameter<std::vector<std::string>>("DetectorNames", names);
    mb.addParameter<std::string>("StopName", stop);
    mb.addParameter<double>("MaximumZ", zmax);
    edm::ParameterSet p;
    p.addParameter<edm::ParameterSet>("VexelTBMB", mb);
    return p;
  }

  struct Watcher {
    SimActivityRegistry registry;
    std::shared_ptr<SimWatcher> watcher;
    std::shared_ptr<SimProducer> producer;
    explicit Watcher(const edm::ParameterSet& p) {
      SimWatcherFactory::get()->create("VexelTBMB")->make(p, registry, watcher, producer);
    }
    // The reference cast throws if the factory delivered another type, so a wrong plugin fails
    // here and not at a later call.
    VexelTBMB& mb() { return dynamic_cast<VexelTBMB&>(*watcher); }
    // The signal carries no track, so only the fact that a track begins can reset the sums.
    void beginTrack() {
      const BeginOfTrack b(nullptr);
      registry.beginOfTrackSignal_(&b);
    }
    void endTrack() {
      const EndOfTrack e(nullptr);
      registry.endOfTrackSignal_(&e);
    }
  };

  std::shared_ptr<TFileService> fileService(const std::string& name) {
    std::unique_ptr<edm::ServiceBase> base(edm::ServiceFactory::get()->create(
        "TFileService", edm::ParameterSet::fromJsonText(R"({"fileName": ")" + name + R"("})")));
    // release() gives up the base pointer so that the shared pointer of the concrete type becomes
    // the owner.
    return std::shared_ptr<TFileService>(dynamic_cast<TFileService*>(base.release()));
  }
}  // namespace

TEST(VexelTBMB, SumsPerInnermostVolumeAndTotalWithOneFillPerTrack) {
  // Declared before the services, so the directory outlives the file service that writes into it.
  rootio::test::ScratchDir dir;
  const std::string file = dir.file("mb.root");
  edm::test::ServiceScope services;
  auto& fs = services.add(fileService(file));
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  // SiLayer inside Module inside World: the innermost listed volume is SiLayer.
  auto inLayer = v.touchable({{"L", "SiLayer", 1}, {"M", "Module", 1}, {"W", "World", 0}});
  // Gap is not listed, so its length goes to the nearest listed volume around it, Module.
  auto inModule = v.touchable({{"G", "Gap", 1}, {"M", "Module", 1}, {"W", "World", 0}});
  // World is not listed either, so this step counts only in the total.
  auto inWorld = v.touchable({{"W", "World", 0}});
  Watcher w(config({"Module", "SiLayer"}));
  EXPECT_EQ(w.registry.connections(), (std::vector<std::string>{"BeginOfTrack", "Step", "EndOfTrack"}));

  // Radiation and interaction length of silicon in mm; the expected sums are the step length
  // divided by these.
  const double x0 = 93.7, l0 = 465.2;
  // The second track must give the same sums as the first, which shows that a track start clears
  // them.
  for (int track = 0; track < 2; ++track) {
    w.beginTrack();
    for (auto [t, len] : {std::pair{inLayer.get(), 2.}, {inModule.get(), 3.}, {inWorld.get(), 5.}}) {
      simtest::HandStep s;
      s.in(t, si.get()).deposit(0., len);
      // Below the limit of 100 on z, so no step stops the track.
      s.post().SetPosition(G4ThreeVector(0, 0, 10));
      w.registry.g4StepSignal_(&s.step());
      EXPECT_EQ(s.track().GetTrackStatus(), fAlive);
    }
    const auto& step = w.mb().stepLengths();
    // Module gets 3 and not 5, because the 2 mm inside SiLayer count only for the innermost listed
    // volume. The last slot is 2 + 3 + 5 = 10.
    EXPECT_EQ(step, (std::vector<double>{3., 2., 10.}));
    EXPECT_NEAR(w.mb().radiationLengths()[1], 2. / x0, 1e-12);
    EXPECT_NEAR(w.mb().radiationLengths()[2], 10. / x0, 1e-12);
    EXPECT_NEAR(w.mb().interactionLengths()[0], 3. / l0, 1e-12);
    w.endTrack();
  }
  // Writes the histograms, so the file can be read only after this.
  fs.postEndJob();

  auto got = rootio::test::readBack(file);
  struct Expected {
    std::string name, title;
    // Upper end of the axis and the sum that each of the two tracks fills.
    double max, value;
  } expected[] = {
      {"RadL0", "MB(X0) for (Module)", 100, 3. / x0},  {"IntL0", "MB(L0) for (Module)", 10, 3. / l0},
      {"StepL0", "MB(Step) for (Module)", 50000, 3.},  {"RadL1", "MB(X0) for (SiLayer)", 100, 2. / x0},
      {"StepL1", "MB(Step) for (SiLayer)", 50000, 2.}, {"RadL2", "MB(X0) for (Total)", 100, 10. / x0},
      {"IntL2", "MB(L0) for (Total)", 10, 10. / l0},   {"StepL2", "MB(Step) for (Total)", 50000, 10.},
  };
  // Three quantities for two listed volumes and the total.
  EXPECT_EQ(got["histograms"].size(), 9u);
  for (const auto& e : expected) {
    const auto& h = got["histograms"][e.name + ";1"];
    ASSERT_FALSE(h.is_null()) << e.name;
    EXPECT_EQ(h["type"], "TH1D");
    EXPECT_EQ(h["title"], e.title);
    EXPECT_EQ(h["x"]["nbins"], 100000);
    EXPECT_DOUBLE_EQ(h["x"]["max"].get<double>(), e.max);
    EXPECT_DOUBLE_EQ(h["entries"].get<double>(), 2.);  // one fill per track
    // Bin 0 holds the underflow, hence the + 1. For StepL0 the bin width is 50000 / 100000 = 0.5,
    // so the value 3 falls into bin 7.
    const int bin = int(std::floor(e.value / (e.max / 100000))) + 1;
    EXPECT_DOUBLE_EQ(h["array"][bin].get<double>(), 2.) << e.name;
    EXPECT_DOUBLE_EQ(h["sumw2"][bin].get<double>(), 2.) << e.name;  // errors kept per bin
    // Sum of the filled values themselves, 2 * 3 = 6 for StepL0, which is finer than the bin
    // content can show.
    EXPECT_NEAR(h["tsumwx"].get<double>(), 2 * e.value, 1e-9);
  }
}

TEST(VexelTBMB, StopRules) {
  edm::test::ServiceScope services;
  rootio::test::ScratchDir dir;
  auto& fs = services.add(fileService(dir.file("stop.root")));
  auto si = simtest::material("Silicon");
  simtest::Volumes v(si.get());
  auto inWorld = v.touchable({{"W", "World", 0}});
  auto inStop = v.touchable({{"D", "Daughter", 1}, {"S", "Stop", 1}, {"W", "World", 0}});
  Watcher w(config({}));
  struct Case {
    // The limit itself does not stop a track: z = 100 goes on and 100.001 stops. The step in
    // Daughter stops at z = -50 because a volume around it is named Stop.
    const G4VTouchable* where;
    double postZ;
    bool withPost, stops;
  } cases[] = {{inWorld.get(), 100., true, false},
               {inWorld.get(), 100.001, true, true},
               {inStop.get(), -50., true, true},
               {inWorld.get(), 100.5, false, false},
               {inWorld.get(), -1., true, false}};
  {
    // A step and a track end without a track start: the sums start with that step.
    simtest::HandStep s;
    s.in(inWorld.get(), si.get()).deposit(0., 2.);
    w.registry.g4StepSignal_(&s.step());
    EXPECT_EQ(w.mb().stepLengths(), (std::vector<double>{2.}));
    // This track end fills the histograms too, which gives the sixth entry counted at the end.
    w.endTrack();
  }
  for (const auto& c : cases) {
    w.beginTrack();
    simtest::HandStep s(13, c.withPost);
    s.in(c.where, si.get()).deposit(0., 1.);
    s.post().SetPosition(G4ThreeVector(0, 0, c.postZ));
    // In the case without a post-step point the z of 100.5 has no effect, and 99 lies below the
    // limit, so the track goes on.
    s.pre().SetPosition(G4ThreeVector(0, 0, 99.));  // without a post-step point the pre-step z decides
    w.registry.g4StepSignal_(&s.step());
    EXPECT_EQ(s.track().GetTrackStatus() == fStopAndKill, c.stops) << c.postZ;
    EXPECT_EQ(w.mb().stepLengths(), (std::vector<double>{1.}));  // the stopping step still counts
    w.endTrack();
  }
  // No listed volumes: only the three histograms of the total, index 0.
  fs.postEndJob();
  auto got = rootio::test::readBack(dir.file("stop.root"));
  ASSERT_EQ(got["histograms"].size(), 3u);
  EXPECT_EQ(got["histograms"]["RadL0;1"]["title"], "MB(X0) for (Total)");
  EXPECT_EQ(got["histograms"]["IntL0;1"]["title"], "MB(L0) for (Total)");
  // Five cases and the track without a start, one fill each.
  EXPECT_EQ(got["histograms"]["StepL0;1"]["entries"], 6.);
}

TEST(VexelTBMB, ConfigurationAndFileService) {
  // The VexelTBMB block is mandatory.
  EXPECT_THROW(Watcher(edm::ParameterSet()), edm::Exception);
  try {
    // No service scope is open in this test, so building the watcher has to fail with a message
    // that names the missing service.
    Watcher w(config({"A"}));
    FAIL() << "no error without the file service";
  } catch (const vyr::Exception& e) {
    EXPECT_EQ(e.category(), "BadConfig");
    EXPECT_EQ(e.message(), "TFileService unavailable: please add it to config file");
  }
}
