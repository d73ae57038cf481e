// Moving a trigger cluster hands its constituent tables over: the moved-from cluster is empty and
// the move allocates nothing. Every allocation of this program is counted.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Handle.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelClusterArena.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/dataformats/VexelTower.h"
#include "trigger/dataformats/VexelTriggerSums.h"

namespace {
  std::atomic<long> gAllocations{0};
}  // namespace

// The replacements are kept out of line: once inlined, the compiler would see free() on a pointer
// a new-expression returned and report a mismatched deallocation. Plain and aligned forms are
// replaced in pairs; the array and no-throw forms of the library call these.
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t al) {
  ++gAllocations;
  const std::size_t a = static_cast<std::size_t>(al);
  if (void* p = std::aligned_alloc(a, n == 0 ? a : (n + a - 1) / a * a))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;

  struct Fixture {
    Cells cells;
    Fixture() {
      for (std::uint32_t k = 0; k < 40; ++k) {
        l1t::VexelTriggerCell c(reco::Candidate::PolarLorentzVector(1. + k, 2.0, 0.1 * k, 0.), 3, 0, 0, 0,
                                (11u << 28) | (1u << 25) | (5u << 18) | k);
        c.setMipPt(2. + k);
        c.setPosition(GlobalPoint(10.f + float(k), 20.f, 320.f));
        cells.push_back(0, c);
      }
    }
    edm::Handle<Cells> handle() const { return edm::Handle<Cells>(&cells, edm::ProductID(1)); }
    l1t::VexelCluster cluster() const {
      l1t::VexelCluster c(edm::Ptr<l1t::VexelTriggerCell>(handle(), 0));
      for (unsigned k = 1; k < cells.size(); ++k)
        c.addConstituent(edm::Ptr<l1t::VexelTriggerCell>(handle(), k));
      return c;
    }
  };

  TEST(ClusterMove, MovedFromClusterIsEmptyAndTheMoveDoesNotAllocate) {
    Fixture f;
    l1t::VexelCluster source = f.cluster();
    const l1t::VexelCluster copy = source;
    ASSERT_EQ(source.constituents().size(), 40u);

    const long before = gAllocations.load();
    l1t::VexelCluster moved(std::move(source));
    EXPECT_EQ(gAllocations.load(), before) << "move construction allocated";
    EXPECT_TRUE(source.constituents().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.constituentsFraction().empty());
    EXPECT_TRUE(moved == copy);

    l1t::VexelCluster assigned;
    const long beforeAssign = gAllocations.load();
    assigned = std::move(moved);
    EXPECT_EQ(gAllocations.load(), beforeAssign) << "move assignment allocated";
    EXPECT_TRUE(moved.constituents().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(assigned == copy);
  }

  TEST(ClusterMove, MulticlusterMovesItsTablesToo) {
    Fixture f;
    BXVector<l1t::VexelCluster> clusters;
    clusters.push_back(0, f.cluster());
    const edm::Handle<BXVector<l1t::VexelCluster>> h(&clusters, edm::ProductID(2));
    l1t::VexelMulticluster source(edm::Ptr<l1t::VexelCluster>(h, 0));
    source.saveEnergyInterpretation(l1t::VexelMulticluster::EM, 5.);
    const long before = gAllocations.load();
    l1t::VexelMulticluster moved(std::move(source));
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_TRUE(source.constituents().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.energyInterpretations().empty());
    EXPECT_EQ(moved.constituents().size(), 1u);
    EXPECT_TRUE(moved.hasEnergyInterpretation(l1t::VexelMulticluster::EM));
  }

  // Clusters made in an arena scope take their tables' memory in bulk: a few blocks, not an
  // allocation per constituent; moving them allocates nothing either.
  TEST(ClusterMove, ClustersInAnArenaScopeAllocateInBulk) {
    Fixture f;
    std::vector<l1t::VexelCluster> clusters;
    clusters.reserve(20);
    const long before = gAllocations.load();
    {
      l1t::VexelClusterArenaScope scope;
      for (unsigned k = 0; k < 10; ++k)
        clusters.push_back(f.cluster());
      // The arena itself and its blocks.
      EXPECT_LE(gAllocations.load() - before, 5) << "10 clusters of 40 constituents";
    }
    const long afterScope = gAllocations.load();
    for (unsigned k = 0; k < 10; ++k)
      clusters.push_back(std::move(clusters[k]));
    EXPECT_EQ(gAllocations.load(), afterScope);
    EXPECT_EQ(clusters.back().constituents().size(), 40u);
  }

  // Every trigger type moves without throwing, so that containers of them move rather than copy
  // when they grow.
  TEST(ClusterMove, TriggerTypesAreNothrowMovable) {
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<l1t::VexelCluster>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<l1t::VexelMulticluster>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<l1t::VexelTriggerCell>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<l1t::VexelTriggerSums>);
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<l1t::VexelTower>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<l1t::VexelCluster>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<l1t::VexelMulticluster>);
  }

}  // namespace
