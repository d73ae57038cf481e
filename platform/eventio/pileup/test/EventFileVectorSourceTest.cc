// Pile-up events from event files: one index space over several files, each event the one the
// file holds, the same from eight threads reading at random as from one reading in order.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/eventio/EventFile.h"
#include "platform/eventio/test/Samples.h"
#include "platform/mixing/VectorInputSource.h"
#include "platform/testing/ExpectThrow.h"

using namespace edm::eventio;
using namespace eventio_test;

namespace {

  // Events first..first+count-1 of the samples, id (1, 1, n + 1).
  void writeSamples(const std::string& path, int first, int count) {
    const auto registry = sampleRegistry();
    std::vector<StoredProductDescription> stored;
    for (const auto& p : registry.products())
      stored.push_back({ProductSerializerRegistry::instance().find(p.type), p.moduleLabel, p.instance, p.process});
    EventFileWriter writer(path, Compression::Zstd, 3);
    writer.writeRegistry(stored);
    edm::EventPrincipal p(&registry, edm::StreamID(0));
    for (int n = first; n < first + count; ++n) {
      p.reset(edm::EventID(1, 1, unsigned(n + 1)));
      fillSample(p, n, 20);
      writer.writeEvent(p, {0, 1, 2, 3, 4, 5, 6});
    }
    writer.close();
  }

  std::unique_ptr<edm::VectorInputSource> source(const std::string& names) {
    return edm::makeVectorInputSource(
        edm::ParameterSet::fromJsonText(R"({ "type": "EventFileVectorSource", "fileNames": )" + names + " }"));
  }

}  // namespace

TEST(EventFileVectorSource, ReadsTheEventsOfSeveralFilesByIndexFromManyThreads) {
  writeSamples("pileup-a.vxe", 0, 6);
  writeSamples("pileup-b.vxe", 6, 4);
  const auto pileup = source(R"([ "pileup-a.vxe", "pileup-b.vxe" ])");
  ASSERT_EQ(pileup->size(), 10u);
  EXPECT_NE(pileup->description().find("pileup-b.vxe"), std::string::npos);
  const auto registry = sampleRegistry();
  for (int n = 0; n < 10; ++n) {
    edm::EventPrincipal read(&pileup->registry(), edm::StreamID(0)), expected(&registry, edm::StreamID(0));
    pileup->readEvent(std::size_t(n), read);
    expected.reset(edm::EventID(1, 1, unsigned(n + 1)));
    fillSample(expected, n, 20);
    EXPECT_TRUE(samePrincipals(read, expected)) << "event " << n;
  }
  // Eight threads, each its own principal, reading at random: every read is the event asked for.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      edm::EventPrincipal p(&pileup->registry(), edm::StreamID(t));
      for (int k = 0; k < 200; ++k) {
        const std::size_t i = random() % 10;
        pileup->readEvent(i, p);
        const auto& hits = slotProduct<std::vector<PCaloHit>>(p, kCaloHits);
        wrong[t] += !(p.id().event() == i + 1 && hits.size() == 20 && hits[0].id() == 0x20000000u + i);
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  edm::EventPrincipal p(&pileup->registry(), edm::StreamID(0));
  EXPECT_THROW_CATEGORY(pileup->readEvent(10, p), "LogicError", "pileup-a.vxe", "out of range");
  EXPECT_THROW_CATEGORY(source("[]"), "Configuration", "fileNames");
}
