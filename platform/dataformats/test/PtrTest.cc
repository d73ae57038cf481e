// Persistent references: made from a handle and a key, followed, compared, and the errors of
// null, out-of-range and unavailable references.

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dataformats/Ptr.h"

namespace {
  struct Item {
    int value = 0;
  };
  using Items = std::vector<Item>;

  template <typename F>
  std::string categoryOf(F&& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.category();
    }
    return "no exception";
  }
}  // namespace

TEST(Ptr, FromHandleResolvesKeyAndProduct) {
  const Items items{{10}, {20}, {30}};
  const edm::Handle<Items> handle(&items, edm::ProductID(4));
  const edm::Ptr<Item> p(handle, 2);
  EXPECT_TRUE(p.isNonnull());
  EXPECT_TRUE(p.isAvailable());
  EXPECT_EQ(p.key(), 2u);
  EXPECT_EQ(p.id(), edm::ProductID(4));
  EXPECT_EQ(p->value, 30);
  EXPECT_EQ((*p).value, 30);
  EXPECT_EQ(p.get(), &items[2]);
}

TEST(Ptr, NullReference) {
  const edm::Ptr<Item> p;
  EXPECT_TRUE(p.isNull());
  EXPECT_FALSE(p);
  EXPECT_FALSE(p.isAvailable());
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(p.key(), edm::Ptr<Item>::invalidKey());
  EXPECT_FALSE(p.id().isValid());
  EXPECT_EQ(categoryOf([&] { (void)p->value; }), "InvalidReference");
}

TEST(Ptr, Errors) {
  const Items items{{1}, {2}};
  const edm::Handle<Items> handle(&items, edm::ProductID(1));
  // A key past the end of the product.
  EXPECT_EQ(categoryOf([&] { edm::Ptr<Item>(handle, 2); }), "InvalidReference");
  // A handle that found no product.
  const auto missing = edm::Handle<Items>::failed("no module of the job makes it");
  EXPECT_EQ(categoryOf([&] { edm::Ptr<Item>(missing, 0); }), "ProductNotFound");
  // A reference whose product is not available here.
  const edm::Ptr<Item> unavailable(edm::ProductID(7), 3);
  EXPECT_TRUE(unavailable.isNonnull());
  EXPECT_FALSE(unavailable.isAvailable());
  EXPECT_EQ(categoryOf([&] { (void)unavailable.get(); }), "ProductNotFound");
  EXPECT_EQ(categoryOf([&] { (void)unavailable->value; }), "ProductNotFound");
}

TEST(Ptr, EqualityAndOrder) {
  const Items a{{1}, {2}}, b{{1}, {2}};
  const edm::Handle<Items> ha(&a, edm::ProductID(1)), hb(&b, edm::ProductID(2));
  EXPECT_EQ(edm::Ptr<Item>(ha, 1), edm::Ptr<Item>(ha, 1));
  EXPECT_NE(edm::Ptr<Item>(ha, 0), edm::Ptr<Item>(ha, 1));
  EXPECT_NE(edm::Ptr<Item>(ha, 1), edm::Ptr<Item>(hb, 1));
  EXPECT_LT(edm::Ptr<Item>(ha, 1), edm::Ptr<Item>(hb, 0));
  EXPECT_LT(edm::Ptr<Item>(ha, 0), edm::Ptr<Item>(ha, 1));
  // Without a product id, two containers are told apart by the element.
  const edm::Ptr<Item> pa(&a, 0), pb(&b, 0);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(pa, edm::Ptr<Item>(&a, 0));
  std::set<edm::Ptr<Item>> s{pa, pb, edm::Ptr<Item>(&a, 0)};
  EXPECT_EQ(s.size(), 2u);
}
