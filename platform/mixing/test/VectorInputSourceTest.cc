#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/mixing/InMemoryVectorSource.h"
#include "platform/testing/ExpectThrow.h"

namespace {

  std::shared_ptr<edm::InMemoryVectorSource> twoEvents(unsigned& ints) {
    auto source = std::make_shared<edm::InMemoryVectorSource>();
    ints = source->declare<std::vector<int>>("sim", "hits");
    for (int e = 0; e < 2; ++e)
      source->put(source->addEvent(edm::EventID(1, 1, 10 + e)), ints, std::vector<int>{e, e + 1});
    return source;
  }

  TEST(InMemoryVectorSource, ReadsEventsByIndexIntoAPrincipal) {
    unsigned ints = 0;
    auto source = twoEvents(ints);
    edm::EventPrincipal principal(&source->registry(), edm::StreamID(0));
    source->readEvent(1, principal);
    EXPECT_EQ(principal.id(), edm::EventID(1, 1, 11));
    const auto* w = static_cast<const edm::detail::Wrapper<std::vector<int>>*>(principal.slot(ints));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(*w->product, (std::vector<int>{1, 2}));
    EXPECT_EQ(source->registry().find(typeid(std::vector<int>), edm::InputTag("sim", "hits")), int(ints));
  }

  TEST(InMemoryVectorSource, RefusesForeignPrincipalsAndIndicesOutOfRange) {
    unsigned ints = 0;
    auto source = twoEvents(ints);
    edm::ProductRegistry other;
    edm::EventPrincipal foreign(&other, edm::StreamID(0));
    EXPECT_THROW_CATEGORY(source->readEvent(0, foreign), "LogicError", "not built on this source's registry");
    edm::EventPrincipal principal(&source->registry(), edm::StreamID(0));
    EXPECT_THROW_CATEGORY(source->readEvent(2, principal), "LogicError", "event index 2 out of range (2 events)");
  }

  TEST(VectorInputSource, FactoryMakesPublishedSourcesByName) {
    unsigned ints = 0;
    edm::InMemoryVectorSource::publish("minbias", twoEvents(ints));
    auto made = edm::makeVectorInputSource(
        edm::ParameterSet::fromJsonText(R"({ "type": "InMemoryVectorSource", "name": "minbias" })", "job.json"));
    EXPECT_EQ(made->size(), 2u);
    EXPECT_THROW_CATEGORY(edm::makeVectorInputSource(edm::ParameterSet::fromJsonText(
                              R"({ "type": "InMemoryVectorSource", "name": "nothing" })", "job.json")),
                          "Configuration", "no in-memory pile-up source published as 'nothing'");
    EXPECT_THROW_CATEGORY(
        edm::makeVectorInputSource(edm::ParameterSet::fromJsonText(R"({ "type": "NoSuchSource" })", "job.json")),
        "Configuration", "no pile-up input of type 'NoSuchSource'");
    edm::InMemoryVectorSource::withdraw("minbias");
  }

}  // namespace
