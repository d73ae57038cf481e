#ifndef TRIGGER_TESTING_GRIDTRIGGERGEOMETRY_H
#define TRIGGER_TESTING_GRIDTRIGGERGEOMETRY_H

// A trigger geometry for clustering tests, with a neighbour map: silicon trigger cells
// (detector 11) are neighbours when they differ by one in trigger-cell u or v (same wafer,
// layer, side and sub-detector), scintillator trigger cells (detector 10) when they differ by
// one in ring or phi (same layer, side and type). With `withNeighbourMap` false the neighbour
// query fails with "FeatureNotImplemented", as a geometry without such a map does.
//
// Test events place silicon cell (u, v) at x = 40 + 2u, y = 2v and scintillator tile
// (ring, phi) at x = 150 + 3 ring, y = 3 phi (cm); z = +-(300 + 5 layer). gridCell and
// gridTile make the ids; cellPosition gives those positions.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/framework/Exception.h"
#include "trigger/testing/TriggerGeometryStub.h"

namespace cluster_test {

  // Trigger-cell id: trigger sub-detector (1 EE, 2 HSi, 3 HSc-coded), layer, side, u, v.
  constexpr std::uint32_t gridCell(std::uint32_t subdet, std::uint32_t layer, int zside, std::uint32_t u,
                                   std::uint32_t v) {
    return (11u << 28) | (zside < 0 ? 1u << 27 : 0u) | (subdet << 25) | (layer << 18) | ((v & 0xF) << 4) | (u & 0xF);
  }
  // Scintillator trigger-cell id (detector 10): layer, side, ring, phi.
  constexpr std::uint32_t gridTile(std::uint32_t layer, int zside, std::uint32_t ring, std::uint32_t iphi) {
    return (10u << 28) | (zside < 0 ? 1u << 25 : 0u) | (1u << 22) | (layer << 17) | (ring << 9) | iphi;
  }
  // The same cell or tile in the other endcap.
  constexpr std::uint32_t mirrored(std::uint32_t id) {
    return ((id >> 28) & 0xF) == 11 ? id ^ (1u << 27) : id ^ (1u << 25);
  }

  inline GlobalPoint cellPosition(std::uint32_t id) {
    const std::uint32_t det = (id >> 28) & 0xF;
    if (det == 11) {
      const float u = id & 0xF, v = (id >> 4) & 0xF, layer = (id >> 18) & 0x1F;
      const float z = 300.f + 5.f * layer;
      return GlobalPoint(40.f + 2.f * u, 2.f * v, ((id >> 27) & 1) ? -z : z);
    }
    const float ring = (id >> 9) & 0xFF, phi = id & 0x1FF, layer = (id >> 17) & 0x1F;
    const float z = 300.f + 5.f * layer;
    return GlobalPoint(150.f + 3.f * ring, 3.f * phi, ((id >> 25) & 1) ? -z : z);
  }

  class GridTriggerGeometry : public vexel::test::TriggerGeometryStub {
  public:
    explicit GridTriggerGeometry(bool withNeighbourMap = true)
        : TriggerGeometryStub("GridTriggerGeometry"), withNeighbourMap_(withNeighbourMap) {}

    geom_set getNeighborsFromTriggerCell(unsigned id) const override {
      ++neighbourQueries;
      if (!withNeighbourMap_)
        throw vyr::Exception("FeatureNotImplemented") << "Neighbor search is not implemented in GridTriggerGeometry";
      geom_set out;
      const std::uint32_t det = (id >> 28) & 0xF;
      if (det == 11) {
        const int u = id & 0xF, v = (id >> 4) & 0xF;
        const std::uint32_t base = id & ~0xFFu;
        for (auto [du, dv] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nu = u + du, nv = v + dv;
          if (nu >= 0 && nu < 16 && nv >= 0 && nv < 16)
            out.insert(base | (static_cast<unsigned>(nv) << 4) | static_cast<unsigned>(nu));
        }
      } else if (det == 10) {
        const int ring = (id >> 9) & 0xFF, phi = id & 0x1FF;
        const std::uint32_t base = id & ~0x1FFFFu;
        for (auto [dr, dp] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nr = ring + dr, np = phi + dp;
          if (nr >= 0 && nr < 256 && np >= 0 && np < 512)
            out.insert(base | (static_cast<unsigned>(nr) << 9) | static_cast<unsigned>(np));
        }
      }
      return out;
    }

    GlobalPoint getTriggerCellPosition(unsigned id) const override { return cellPosition(id); }
    unsigned getTriggerCellFromCell(unsigned cell) const override { return cell; }
    geom_set getCellsFromTriggerCell(unsigned tc) const override { return {tc}; }
    unsigned lastTriggerLayer() const override { return 47; }

    mutable std::atomic<unsigned long> neighbourQueries{0};

  private:
    bool withNeighbourMap_;
  };

}  // namespace cluster_test

#endif
