/*
 * Checks that accumulators are created by name, that the trace output follows the debug level,
 * that failures surface as exceptions, and that the base class defaults leave a derived
 * accumulator untouched. Two makers are registered during static initialisation:
 * CountingAccumulator, which works, and EmptyAccumulator, which returns null. make() wraps a
 * factory call, because the debug level and the captured stderr are process-wide and have to be
 * put back before the next test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mixing/digiaccumulator/DigiAccumulatorMixModFactory.h"
#include "platform/framework/DebugMacros.h"
#include "platform/framework/Exception.h"

namespace {

  // Overrides only the four required operations and counts them.
  class CountingAccumulator : public DigiAccumulatorMixMod {
  public:
    CountingAccumulator(const edm::ParameterSet& ps, edm::ProducesCollector producer, edm::ConsumesCollector&)
        : label_(ps.getParameter<std::string>("label")) {
      // Registering a product lets a test see that the collector passed through the factory
      // belongs to the module: the label turns up in its producedProducts().
      producer.produces<int>(label_);
    }
    void initializeEvent(const edm::Event&, const edm::EventSetup&) override { ++calls; }
    void accumulate(const edm::Event&, const edm::EventSetup&) override { ++calls; }
    void accumulate(const edm::PileUpEventPrincipal&, const edm::EventSetup&, const edm::StreamID&) override {
      ++calls;
    }
    void finalizeEvent(edm::Event&, const edm::EventSetup&) override { ++calls; }
    // One counter for all four operations; a test that finds it at 0 knows that no default
    // forwarded to a required one.
    int calls = 0;

  private:
    std::string label_;
  };
  EDM_REGISTER_PLUGIN(DigiAccumulatorMixModPluginFactory, CountingAccumulator, "CountingAccumulator");

  struct Module : edm::ModuleBase {};

  struct Registration {
    Registration() {
      // Registered by hand, since this maker has to return an empty pointer instead of an object
      // to reach the NoSourceModule branch.
      DigiAccumulatorMixModPluginFactory::get()->registerMaker(
          "EmptyAccumulator", [](const edm::ParameterSet&, edm::ProducesCollector, edm::ConsumesCollector&) {
            return std::unique_ptr<DigiAccumulatorMixMod>();
          });
    }
  } gRegistration;

  edm::ParameterSet config(const std::string& type) {
    return edm::ParameterSet::fromJsonText(R"({ "accumulatorType": ")" + type + R"(", "label": "digis" })");
  }

  struct Made {
    std::unique_ptr<DigiAccumulatorMixMod> accumulator;
    std::string trace;
  };

  Made make(Module& module, const std::string& type, int debug) {
    edm::setDebugLevel(debug);
    // The factory takes this collector by non-const reference, so it needs a named object; the
    // other one is passed by value as a temporary.
    auto consumes = module.consumesCollector();
    testing::internal::CaptureStderr();
    Made m;
    // Capture and debug level are undone on both ways out, and the exception is rethrown
    // unchanged. A capture left open would break the next CaptureStderr(), and a level left at 1
    // would add trace lines to later tests.
    try {
      m.accumulator = edm::DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(
          config(type), module.producesCollector(), consumes);
    } catch (...) {
      m.trace = testing::internal::GetCapturedStderr();
      edm::setDebugLevel(0);
      throw;
    }
    m.trace = testing::internal::GetCapturedStderr();
    edm::setDebugLevel(0);
    return m;
  }

  TEST(DigiAccumulatorMixModFactory, CreatesByNameWithTraceLinesOnlyWhenDebugging) {
    EXPECT_EQ(edm::DigiAccumulatorMixModFactory::get(), edm::DigiAccumulatorMixModFactory::get());
    Module quiet;
    const auto a = make(quiet, "CountingAccumulator", 0);
    ASSERT_TRUE(a.accumulator);
    EXPECT_EQ(a.trace, "");
    ASSERT_EQ(quiet.producedProducts().size(), 1u);
    EXPECT_EQ(quiet.producedProducts()[0].instance, "digis");

    Module loud;
    const auto b = make(loud, "CountingAccumulator", 1);
    EXPECT_EQ(b.trace,
              "DigiAccumulatorMixModFactory: digi_accumulator_type = CountingAccumulator\n"
              "DigiAccumulatorMixModFactory: created a Digi Accumulator CountingAccumulator\n");
  }

  TEST(DigiAccumulatorMixModFactory, MakerYieldingNothingIsNoSourceModule) {
    // Level 2 shows that tracing needs a level above 0, not exactly 1.
    for (int debug : {0, 2}) {
      Module module;
      edm::setDebugLevel(debug);
      auto consumes = module.consumesCollector();
      testing::internal::CaptureStderr();
      // Done without make(), because the trace is compared after the exception and make() loses
      // its text when it throws.
      try {
        edm::DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(config("EmptyAccumulator"),
                                                                      module.producesCollector(), consumes);
        ADD_FAILURE() << "no exception";
      } catch (const edm::Exception& e) {
        EXPECT_EQ(e.categoryCode(), edm::errors::Configuration);
        EXPECT_EQ(int(e.categoryCode()), 8009);
        // The category text runs straight into the message, with no separator after
        // "NoSourceModule".
        EXPECT_EQ(e.message(),
                  "NoSourceModule"
                  "DigiAccumulator Factory:\n"
                  "Cannot find dig type from ParameterSet: EmptyAccumulator\n"
                  "Perhaps your source type is misspelled or is not an EDM Plugin?\n"
                  "Try running EdmPluginDump to obtain a list of available Plugins.");
      }
      const std::string trace = testing::internal::GetCapturedStderr();
      edm::setDebugLevel(0);
      // Only the first trace line is expected, as the second is written after a non-null result.
      EXPECT_EQ(trace, debug > 0 ? "DigiAccumulatorMixModFactory: digi_accumulator_type = EmptyAccumulator\n" : "");
    }
  }

  TEST(DigiAccumulatorMixModFactory, MissingTypeAndUnknownNamesFailBeforeAnyAccumulator) {
    Module module;
    auto consumes = module.consumesCollector();
    EXPECT_THROW(edm::DigiAccumulatorMixModFactory::get()->makeDigiAccumulator(edm::ParameterSet::fromJsonText("{}"),
                                                                               module.producesCollector(), consumes),
                 edm::Exception);
    EXPECT_ANY_THROW(make(module, "NoSuchAccumulator", 0));
  }

  TEST(DigiAccumulatorMixMod, DefaultsAcceptEveryOtherCall) {
    Module module;
    auto made = make(module, "CountingAccumulator", 0);
    auto& acc = *made.accumulator;
    const edm::Run run(1);
    const edm::LuminosityBlock lumi(1, 1);
    // A null setup is enough here because the defaults do not touch their arguments.
    const edm::EventSetup setup(nullptr);
    acc.beginRun(run, setup);
    acc.beginLuminosityBlock(lumi, setup);
    acc.endLuminosityBlock(lumi, setup);
    acc.endRun(run, setup);
    std::vector<int> n{1}, bx{0};
    std::vector<float> trueN{1.f};
    std::vector<edm::EventID> ids{edm::EventID(1, 1, 1)};
    acc.StorePileupInformation(n, bx, trueN, ids, 25);
    EXPECT_EQ(static_cast<CountingAccumulator&>(acc).calls, 0);

    // The second pass shows that the notice is printed on every call, not just the first. The
    // unique_ptr takes over the raw pointer, so each record is freed.
    for (int k = 0; k < 2; ++k) {
      testing::internal::CaptureStdout();
      std::unique_ptr<MixedPileupRecord> record(acc.getEventPileupInfo());
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                " You must override the virtual functions in DigiAccumulatorMixMod in"
                "order to access PileupInformation.  Returning empty object.\n");
      ASSERT_TRUE(record);
      EXPECT_TRUE(record->empty());
      EXPECT_EQ(record->bunchSpacing, 0);
    }
  }

}  // namespace
