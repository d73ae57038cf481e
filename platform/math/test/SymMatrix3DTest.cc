/*
 * Checks that a new matrix is zero, that writing (0, 2) shows at (2, 0), and that an index of 3
 * throws.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/math/SymMatrix3D.h"

TEST(SymMatrix3D, SymmetricStorageAndBounds) {
  math::SymMatrix3D m;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j)
      EXPECT_EQ(m(i, j), 0);
  m(0, 2) = 4.5;
  m(1, 1) = 2;
  EXPECT_EQ(m(2, 0), 4.5);
  EXPECT_EQ(m(1, 1), 2);
  EXPECT_EQ(m(1, 2), 0);
  EXPECT_THROW(m(3, 0), std::out_of_range);
  EXPECT_THROW(m(0, 3), std::out_of_range);
}
