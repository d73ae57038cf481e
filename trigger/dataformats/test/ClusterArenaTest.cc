// The cluster tables' arena: tables made in a scope take their memory from its arena, keep the
// iteration order of a plain std::unordered_map, outlive the scope, are copied into the copying
// scope's arena (or plain memory), move with their arena, and fall back to plain memory where the
// arena may not be bumped (after the scope, on other threads).

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/Handle.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelClusterArena.h"
#include "trigger/dataformats/VexelMulticluster.h"

namespace {

  using Cells = BXVector<l1t::VexelTriggerCell>;
  using Fractions = l1t::VexelCluster::FractionMap;

  struct Fixture {
    Cells cells;
    explicit Fixture(unsigned n = 60) {
      for (std::uint32_t k = 0; k < n; ++k) {
        // Spread ids, so that they fall into many buckets in a scrambled order.
        const std::uint32_t id = (11u << 28) | (1u << 25) | (5u << 18) | ((k * 7919u) % 262144u);
        l1t::VexelTriggerCell c(reco::Candidate::PolarLorentzVector(1. + k, 2.0, 0.01 * k, 0.), 3, 0, 0, 0, id);
        c.setMipPt(2. + k);
        c.setPosition(GlobalPoint(10.f + float(k), 20.f, 320.f));
        cells.push_back(0, c);
      }
    }
    edm::Handle<Cells> handle() const { return edm::Handle<Cells>(&cells, edm::ProductID(1)); }
    edm::Ptr<l1t::VexelTriggerCell> ptr(unsigned k) const { return edm::Ptr<l1t::VexelTriggerCell>(handle(), k); }
    l1t::VexelCluster cluster(unsigned from = 0) const {
      l1t::VexelCluster c(ptr(from));
      for (unsigned k = from + 1; k < cells.size(); ++k)
        c.addConstituent(ptr(k), true, 0.25f + 0.01f * float(k));
      return c;
    }
  };

  template <class Map>
  std::vector<std::pair<std::uint32_t, double>> inOrder(const Map& m) {
    std::vector<std::pair<std::uint32_t, double>> v;
    for (const auto& [k, x] : m)
      v.emplace_back(k, x);
    return v;
  }
  std::vector<std::uint32_t> keysInOrder(const l1t::VexelCluster& c) {
    std::vector<std::uint32_t> v;
    for (const auto& entry : c.constituents())
      v.push_back(entry.first);
    return v;
  }

  l1t::VexelClusterArena* arenaOf(const l1t::VexelCluster& c) {
    EXPECT_EQ(c.constituents().get_allocator().arena(), c.constituentsFraction().get_allocator().arena());
    return c.constituents().get_allocator().arena();
  }

}  // namespace

// The same insertions and erasures, in a scope or not, give a plain map's iteration order.
TEST(ClusterArena, IterationOrderIsAPlainMapsForTheSameInsertions) {
  for (const unsigned n : {1u, 2u, 13u, 14u, 100u, 3000u}) {
    std::mt19937 rng(n);
    std::vector<std::pair<std::uint32_t, double>> ops;
    for (unsigned i = 0; i < n; ++i)
      ops.emplace_back(static_cast<std::uint32_t>(rng()), double(i));
    std::unordered_map<std::uint32_t, double> plain;
    Fractions none;
    l1t::VexelClusterArenaScope scope;
    Fractions arena;
    for (unsigned i = 0; i < n; ++i) {
      plain.emplace(ops[i].first, ops[i].second);
      none.emplace(ops[i].first, ops[i].second);
      arena.emplace(ops[i].first, ops[i].second);
      if (i % 5 == 4) {  // and some erasures
        plain.erase(ops[i / 2].first);
        none.erase(ops[i / 2].first);
        arena.erase(ops[i / 2].first);
      }
    }
    EXPECT_EQ(arena.get_allocator().arena(), &scope.arena());
    EXPECT_EQ(none.get_allocator().arena(), nullptr);  // made before the scope
    EXPECT_EQ(inOrder(arena), inOrder(plain)) << n;
    EXPECT_EQ(arena.bucket_count(), plain.bucket_count());
    const Fractions copy = arena;
    EXPECT_EQ(inOrder(copy), inOrder(plain));
  }
}

// A cluster made outside any scope uses plain memory; the same cluster made in a scope has the
// same entries in the same order, and its memory came from the arena.
TEST(ClusterArena, ClustersInAScopeEqualPlainOnesAndOutliveTheScope) {
  const Fixture f;
  const l1t::VexelCluster plain = f.cluster();
  EXPECT_EQ(arenaOf(plain), nullptr);
  l1t::VexelCluster kept;
  {
    l1t::VexelClusterArenaScope scope;
    l1t::VexelCluster inScope = f.cluster();
    EXPECT_EQ(arenaOf(inScope), &scope.arena());
    EXPECT_GE(scope.arena().bytesAllocated(), f.cells.size() * 2 * sizeof(void*));
    EXPECT_EQ(scope.arena().blockCount(), 1u);
    EXPECT_TRUE(inScope == plain);
    EXPECT_EQ(keysInOrder(inScope), keysInOrder(plain));
    EXPECT_EQ(inOrder(inScope.constituentsFraction()), inOrder(plain.constituentsFraction()));
    kept = std::move(inScope);
    EXPECT_TRUE(inScope.constituents().empty());  // NOLINT(bugprone-use-after-move)
  }
  // The arena lives on with its clusters; changing them now takes plain memory.
  ASSERT_NE(arenaOf(kept), nullptr);
  const std::size_t bytes = arenaOf(kept)->bytesAllocated();
  EXPECT_TRUE(kept == plain);
  EXPECT_TRUE(kept.removeConstituent(f.cells[3].detId()));
  EXPECT_FALSE(kept == plain);
  kept.addConstituent(f.ptr(3), true, 0.25f + 0.03f);
  kept.addConstituentEntries(12345u, f.ptr(4));
  EXPECT_EQ(arenaOf(kept)->bytesAllocated(), bytes);
  EXPECT_EQ(kept.constituents().size(), plain.constituents().size() + 1);
}

// Copies take the copying scope's arena, or plain memory with no scope; copy assignment keeps
// the target's; moves keep the source's and leave it empty.
TEST(ClusterArena, CopiesTakeTheCopyingScopesArenaMovesKeepTheirs) {
  const Fixture f;
  std::vector<l1t::VexelCluster> clusters;
  l1t::VexelClusterArena* first = nullptr;
  {
    l1t::VexelClusterArenaScope scope;
    first = &scope.arena();
    clusters.push_back(f.cluster());
    clusters.push_back(f.cluster(10));
    clusters.reserve(16);  // moves the two
    EXPECT_EQ(arenaOf(clusters[0]), first);
  }
  const l1t::VexelCluster plainCopy = clusters[0];
  EXPECT_EQ(arenaOf(plainCopy), nullptr);
  EXPECT_TRUE(plainCopy == clusters[0]);
  EXPECT_EQ(keysInOrder(plainCopy), keysInOrder(clusters[0]));
  {
    l1t::VexelClusterArenaScope scope;
    l1t::VexelCluster copy = clusters[0];
    EXPECT_EQ(arenaOf(copy), &scope.arena());
    EXPECT_EQ(keysInOrder(copy), keysInOrder(clusters[0]));
    l1t::VexelCluster assigned;
    assigned = clusters[1];
    EXPECT_EQ(arenaOf(assigned), &scope.arena());
    EXPECT_TRUE(assigned == clusters[1]);
    l1t::VexelCluster moved(std::move(clusters[1]));
    EXPECT_EQ(arenaOf(moved), first);
    EXPECT_TRUE(moved == assigned);
    {
      l1t::VexelClusterArenaScope inner;
      l1t::VexelCluster innerCopy = copy;
      EXPECT_EQ(arenaOf(innerCopy), &inner.arena());
      l1t::VexelCluster other = f.cluster(30);
      EXPECT_EQ(arenaOf(other), &inner.arena());
    }
    EXPECT_EQ(l1t::VexelClusterArena::current(), &scope.arena());
    clusters.push_back(std::move(copy));
  }
  EXPECT_EQ(l1t::VexelClusterArena::current(), nullptr);
  clusters.clear();  // the last users of both arenas (ASan checks the rest)
}

// A 3D cluster's table of 2D clusters uses the arena too.
TEST(ClusterArena, MulticlustersUseTheArena) {
  const Fixture f;
  l1t::VexelClusterArenaScope scope;
  BXVector<l1t::VexelCluster> clusters;
  for (unsigned k = 0; k < 5; ++k)
    clusters.push_back(0, f.cluster(10 * k));
  const edm::Handle<BXVector<l1t::VexelCluster>> h(&clusters, edm::ProductID(2));
  l1t::VexelMulticluster m(edm::Ptr<l1t::VexelCluster>(h, 0));
  for (unsigned k = 1; k < 5; ++k)
    m.addConstituent(edm::Ptr<l1t::VexelCluster>(h, k));
  EXPECT_EQ(m.constituents().get_allocator().arena(), &scope.arena());
  EXPECT_EQ(m.constituents().size(), 5u);
}

// Clusters of one arena changed and destroyed on other threads while the scope's thread goes on
// making clusters in it: the other threads take plain memory, and the last user frees the arena.
TEST(ClusterArena, OtherThreadsTakePlainMemoryAndMayDropTheLastUser) {
  const Fixture f(200);
  std::vector<l1t::VexelCluster> handedOver;
  auto scope = std::make_unique<l1t::VexelClusterArenaScope>();
  for (unsigned k = 0; k < 4; ++k)
    handedOver.push_back(f.cluster(40 * k));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t)
    threads.emplace_back([&f, c = std::move(handedOver[t])]() mutable {
      EXPECT_FALSE(l1t::VexelClusterArena::current());
      for (unsigned round = 0; round < 20; ++round)
        for (unsigned k = 0; k < 20; ++k) {
          c.removeConstituent(f.cells[k].detId());
          c.addConstituent(f.ptr(k));
        }
      const l1t::VexelCluster copy = c;
      EXPECT_EQ(arenaOf(copy), nullptr);
    });
  for (unsigned k = 0; k < 50; ++k)
    handedOver.push_back(f.cluster(k));
  scope.reset();
  handedOver.clear();
  for (auto& t : threads)
    t.join();
}

// References to the arena are counted apart on the owner thread while the scope is open; ones
// given back on another thread meanwhile, and the scope's end, must leave the arena alive for the
// clusters still holding it (the address sanitizer sees an early free, its leak checker a late one).
TEST(ClusterArena, ReferencesGivenBackOnOtherThreadsDuringTheScopeKeepTheArena) {
  const Fixture f(60);
  auto scope = std::make_unique<l1t::VexelClusterArenaScope>();
  l1t::VexelCluster kept = f.cluster(0);
  std::vector<l1t::VexelCluster> away;
  for (unsigned k = 0; k < 8; ++k)
    away.push_back(f.cluster(k));
  std::thread([&f, v = std::move(away)]() mutable {
    for (auto& c : v)
      for (unsigned k = 0; k < 20; ++k) {
        c.removeConstituent(f.cells[k].detId());
        c.addConstituent(f.ptr(k));
      }
    v.clear();
  }).join();
  const auto keys = keysInOrder(kept);
  scope.reset();
  EXPECT_GT(arenaOf(kept)->blockCount(), 0u);
  const l1t::VexelCluster copy = kept;  // reads every entry of the arena's tables
  EXPECT_EQ(keysInOrder(copy), keys);
  EXPECT_EQ(keys.size(), 60u);
}

#ifdef VEXEL_CLUSTER_ARENA_ASAN
// The address sanitizer sees a table entry used after its cluster, the arena's last user, died,
// and an entry used after it was erased while the arena lives on.
TEST(ClusterArenaDeathTest, UseAfterTheClustersDieOrAfterAnEraseIsSeen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Fixture f;
  const auto readAfterDeath = [&f] {
    const volatile double* p = nullptr;
    {
      l1t::VexelClusterArenaScope scope;
      const l1t::VexelCluster c = f.cluster();
      p = &c.constituentsFraction().begin()->second;
    }
    return *p;
  };
  EXPECT_DEATH(readAfterDeath(), "heap-use-after-free");
  const auto readAfterErase = [&f] {
    l1t::VexelClusterArenaScope scope;
    l1t::VexelCluster c = f.cluster();
    const auto it = c.constituentsFraction().begin();
    const volatile double* p = &it->second;
    c.removeConstituent(it->first);
    return *p;
  };
  EXPECT_DEATH(readAfterErase(), "use-after-poison");
}
#endif
