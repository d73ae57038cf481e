// The k-d tree's box search against a brute-force scan, on random points and boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "reconstruction/local/layerclusters/KDTreeLinkerAlgo.h"

namespace {

  // The test numbers its points from 0, so an id of -1 would reveal a record that was not filled
  // from a point.
  struct Rec {
    int id = -1;
  };
  using Node = KDTreeNodeInfo<Rec, 2>;

  // The reference for the tree: bounds are included on all four sides, and ids are sorted because
  // the tree may report hits in another order.
  std::vector<int> brute(const std::vector<Node>& pts, const KDTreeBox<2>& b) {
    std::vector<int> out;
    for (const auto& p : pts)
      if (p.dims[0] >= b.dim1min && p.dims[0] <= b.dim1max && p.dims[1] >= b.dim2min && p.dims[1] <= b.dim2max)
        out.push_back(p.data.id);
    std::sort(out.begin(), out.end());
    return out;
  }

  TEST(KDTree, BoxSearchEqualsBruteForceOnRandomBoxes) {
    std::mt19937 rng(22);
    // The smallest sizes cover trees with hardly anything to split, the larger ones deep trees.
    for (int n : {1, 2, 3, 7, 100, 2000}) {
      std::uniform_real_distribution<float> u(-50.f, 50.f);
      std::vector<Node> pts;
      for (int i = 0; i < n; ++i) {
        // Coarse grid values give many equal coordinates, the hard case for median selection.
        const float x = (i % 3 == 0) ? std::round(u(rng)) : u(rng);
        pts.emplace_back(Rec{i}, x, u(rng));
      }
      // Copied before build, which reorders pts; the reference scan and the single-point box below
      // use this untouched list.
      const std::vector<Node> original = pts;
      KDTreeLinkerAlgo<Rec, 2> tree;
      tree.build(pts);
      // The list is reordered, not changed.
      auto ids = [](const std::vector<Node>& v) {
        std::vector<int> r;
        for (const auto& p : v)
          r.push_back(p.data.id);
        std::sort(r.begin(), r.end());
        return r;
      };
      ASSERT_EQ(ids(pts), ids(original));
      for (int b = 0; b < 300; ++b) {
        // Half-widths reach 12.5, so boxes range from nearly empty slivers to 25 wide, and those
        // centred near the edge extend past the points.
        const float x0 = u(rng), y0 = u(rng), hx = std::abs(u(rng)) / 4, hy = std::abs(u(rng)) / 4;
        const KDTreeBox<2> box(x0 - hx, x0 + hx, y0 - hy, y0 + hy);
        std::vector<Rec> found;
        tree.search(box, found);
        std::vector<int> got;
        for (const auto& r : found)
          got.push_back(r.id);
        std::sort(got.begin(), got.end());
        // Sorted lists are compared rather than sets, so a point reported twice fails as well as a
        // missing one.
        ASSERT_EQ(got, brute(original, box)) << "n = " << n << ", box " << b;
      }
      // Bounds are included: a box that is a single point finds the point.
      std::vector<Rec> exact;
      // With minimum equal to maximum on both axes, a strict comparison at either end would lose
      // the point.
      tree.search(KDTreeBox<2>(original[0].dims[0], original[0].dims[0], original[0].dims[1], original[0].dims[1]),
                  exact);
      EXPECT_FALSE(exact.empty());
    }
  }

  TEST(KDTree, EmptyAndClearedTreesFindNothing) {
    KDTreeLinkerAlgo<Rec, 2> tree;
    std::vector<Rec> found;
    // Searches a tree that was never built; the box is far larger than the points used below, so
    // whatever the tree held would be reported.
    tree.search(KDTreeBox<2>(-1e9f, 1e9f, -1e9f, 1e9f), found);
    EXPECT_TRUE(found.empty());
    std::vector<Node> pts{Node(Rec{1}, 0.f, 0.f), Node(Rec{2}, 1.f, 1.f)};
    tree.build(pts);
    tree.search(KDTreeBox<2>(-1e9f, 1e9f, -1e9f, 1e9f), found);
    EXPECT_EQ(found.size(), 2u);
    tree.clear();
    // found still holds the two records of the previous search, so it has to be emptied for the
    // last check to say anything about the cleared tree.
    found.clear();
    tree.search(KDTreeBox<2>(-1e9f, 1e9f, -1e9f, 1e9f), found);
    EXPECT_TRUE(found.empty());
  }

}  // namespace
