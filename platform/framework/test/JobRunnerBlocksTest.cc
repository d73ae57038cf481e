// Luminosity blocks do not stop the streams: events of the next block start while the last ones
// of a block run, and every module still sees its transitions in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/JobRunner.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"

namespace {

  std::mutex gMutex;
  // Transitions and events seen by each stream instance, and by the serial analyzer.
  std::map<unsigned, std::vector<std::string>> gStreamLog;
  std::vector<std::string> gSerialLog;

  std::atomic<bool> gWaitForNextBlock{false};
  std::atomic<bool> gSecondBlockStarted{false};
  std::atomic<bool> gFirstBlockOverlapped{false};

  class BlockStreamRecorder : public edm::stream::EDProducer<> {
  public:
    explicit BlockStreamRecorder(const edm::ParameterSet&) {}
    void beginStream(edm::StreamID s) override { stream_ = s.value(); }
    void beginLuminosityBlock(const edm::LuminosityBlock& l, const edm::EventSetup&) override {
      log("begin " + std::to_string(l.luminosityBlock()));
    }
    void produce(edm::Event& e, const edm::EventSetup&) override {
      log("event " + std::to_string(e.luminosityBlock()));
      if (e.luminosityBlock() == 2)
        gSecondBlockStarted = true;
      // The only event of block 1 waits (up to a few seconds) for an event of block 2 to start:
      // with a barrier between blocks it would wait in vain.
      if (gWaitForNextBlock && e.luminosityBlock() == 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!gSecondBlockStarted && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gFirstBlockOverlapped = gSecondBlockStarted.load();
      }
    }
    void endLuminosityBlock(const edm::LuminosityBlock& l, const edm::EventSetup&) override {
      log("end " + std::to_string(l.luminosityBlock()));
    }

  private:
    void log(std::string s) {
      std::lock_guard<std::mutex> lock(gMutex);
      gStreamLog[stream_].push_back(std::move(s));
    }
    unsigned stream_ = 0;
  };

  class BlockSerialRecorder : public edm::EDAnalyzer {
  public:
    explicit BlockSerialRecorder(const edm::ParameterSet&) {}
    void beginLuminosityBlock(const edm::LuminosityBlock& l, const edm::EventSetup&) override {
      log("begin " + std::to_string(l.luminosityBlock()));
    }
    void analyze(const edm::Event& e, const edm::EventSetup&) override {
      log("event " + std::to_string(e.luminosityBlock()));
    }
    void endLuminosityBlock(const edm::LuminosityBlock& l, const edm::EventSetup&) override {
      log("end " + std::to_string(l.luminosityBlock()));
    }

  private:
    static void log(std::string s) {
      std::lock_guard<std::mutex> lock(gMutex);
      gSerialLog.push_back(std::move(s));
    }
  };

}  // namespace

EDM_REGISTER_MODULE(BlockStreamRecorder);
EDM_REGISTER_MODULE(BlockSerialRecorder);

namespace {

  void runJob(int events, int perBlock, int streams, bool withSerial) {
    gStreamLog.clear();
    gSerialLog.clear();
    gSecondBlockStarted = false;
    gFirstBlockOverlapped = false;
    const std::string modules = std::string(R"("rec": { "@type": "BlockStreamRecorder" })") +
                                (withSerial ? R"(, "serial": { "@type": "BlockSerialRecorder" })" : "");
    const std::string path = withSerial ? R"("rec", "serial")" : R"("rec")";
    auto job = edm::ParameterSet::fromJsonText(
        R"({ "process": "TEST", "maxEvents": )" + std::to_string(events) +
        R"(, "source": { "@type": "EmptySource", "numberEventsInLuminosityBlock": )" + std::to_string(perBlock) +
        R"( }, "modules": { )" + modules + R"( }, "path": [ )" + path + " ] }");
    edm::JobOptions o;
    o.loadPlugins = false;
    o.showProgress = false;
    o.printSummary = false;
    o.streams = streams;
    edm::JobRunner(job, o).run();
  }

  // Checks that a log is: begin 1, events of 1, end 1, begin 2, ... end n, every block once.
  void expectBlocksInOrder(const std::vector<std::string>& log, int blocks, const std::string& who) {
    int open = 0, last = 0;
    for (const auto& entry : log) {
      const auto space = entry.find(' ');
      const std::string what = entry.substr(0, space);
      const int block = std::stoi(entry.substr(space + 1));
      if (what == "begin") {
        ASSERT_EQ(open, 0) << who << ": block " << block << " begins inside block " << open;
        ASSERT_EQ(block, last + 1) << who;
        open = block;
      } else if (what == "end") {
        ASSERT_EQ(block, open) << who;
        last = block;
        open = 0;
      } else {
        ASSERT_EQ(block, open) << who << ": event of block " << block << " outside it";
      }
    }
    EXPECT_EQ(open, 0) << who;
    EXPECT_EQ(last, blocks) << who;
  }

  TEST(JobRunnerBlocks, NextBlockStartsBeforeTheLastEventOfABlockEnds) {
    // One event per block: event 1 can only finish once event 2 (block 2) has started.
    gWaitForNextBlock = true;
    runJob(8, 1, 2, false);
    gWaitForNextBlock = false;
    EXPECT_TRUE(gFirstBlockOverlapped.load());
  }

  TEST(JobRunnerBlocks, EveryStreamInstanceSeesEveryBlockInOrder) {
    for (int perBlock : {1, 3, 50}) {
      runJob(120, perBlock, 8, true);
      const int blocks = (120 + perBlock - 1) / perBlock;
      ASSERT_EQ(gStreamLog.size(), 8u);
      std::size_t events = 0;
      for (const auto& [stream, log] : gStreamLog) {
        expectBlocksInOrder(log, blocks, "stream " + std::to_string(stream));
        for (const auto& entry : log)
          events += entry.rfind("event", 0) == 0;
      }
      EXPECT_EQ(events, 120u);
      // The single-instance analyzer gets its blocks in order too, with every event inside its block.
      expectBlocksInOrder(gSerialLog, blocks, "serial analyzer, " + std::to_string(perBlock) + " per block");
    }
  }

}  // namespace
