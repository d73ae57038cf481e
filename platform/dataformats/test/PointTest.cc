#include <cmath>

#include <gtest/gtest.h>

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/GlobalVector.h"

TEST(GlobalPoint, PolarAccessors) {
  GlobalPoint p(3.f, 4.f, 12.f);
  EXPECT_FLOAT_EQ(p.perp(), 5.f);
  EXPECT_FLOAT_EQ(p.mag(), 13.f);
  EXPECT_FLOAT_EQ(p.phi(), std::atan2(4.f, 3.f));
  EXPECT_FLOAT_EQ(p.eta(), std::asinh(12.f / 5.f));
  GlobalPoint neg(3.f, 4.f, -12.f);
  EXPECT_FLOAT_EQ(neg.eta(), -p.eta());
}

TEST(GlobalPoint, EtaOnAxisAndOrigin) {
  EXPECT_EQ(GlobalPoint().eta(), 0.f);
  EXPECT_TRUE(std::isinf(GlobalPoint(0, 0, 5).eta()));
  EXPECT_GT(GlobalPoint(0, 0, 5).eta(), 0.f);
  EXPECT_LT(GlobalPoint(0, 0, -5).eta(), 0.f);
}

TEST(GlobalPoint, Arithmetic) {
  GlobalPoint a(1, 2, 3), b(4, 6, 3);
  GlobalVector d = b - a;
  EXPECT_EQ(d, GlobalVector(3, 4, 0));
  EXPECT_FLOAT_EQ(d.mag(), 5.f);
  EXPECT_EQ(a + d, b);
  EXPECT_EQ(b - d, a);
  EXPECT_EQ(d * 2.f, GlobalVector(6, 8, 0));
  EXPECT_EQ(d / 2.f, GlobalVector(1.5f, 2, 0));
  EXPECT_FLOAT_EQ(d.dot(GlobalVector(1, 1, 1)), 7.f);
  EXPECT_EQ(GlobalVector(1, 0, 0).cross(GlobalVector(0, 1, 0)), GlobalVector(0, 0, 1));
  EXPECT_FLOAT_EQ(d.unit().mag(), 1.f);
}

TEST(DetId, Fields) {
  DetId id(DetId::Forward, ForwardSubdetector::Prow);
  EXPECT_EQ(id.det(), DetId::Forward);
  EXPECT_EQ(id.subdetId(), 6);
  EXPECT_EQ(id.rawId(), (6u << 28) | (6u << 25));
  EXPECT_TRUE(DetId().null());
  EXPECT_TRUE(DetId(5u) < DetId(6u));
  EXPECT_TRUE(DetId(7u) == 7u);
  EXPECT_EQ(std::hash<DetId>()(DetId(42u)), std::hash<uint32_t>()(42u));
}
