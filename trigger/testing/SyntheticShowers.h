#ifndef TRIGGER_TESTING_SYNTHETICSHOWERS_H
#define TRIGGER_TESTING_SYNTHETICSHOWERS_H

// Synthetic electromagnetic showers as trigger cells, for the end-to-end tests and the benchmark
// of the back end.
//
// The model: a shower of energy E along (eta, phi) from the origin deposits all of E in the 8
// layers with offset of the test detector (EE 1-4, HSi 1-4, at z = 320 + 3 L cm), shared by a
// gamma longitudinal profile normalised over those layers. The energy comes in "spots" of equal
// transverse energy kSpotMipT MIP (so every cell a spot lands in passes the clustering
// thresholds); each spot's distance to the axis follows the radial density exp(-r / R) with
// R = kMoliere cm (r ~ Gamma(2, R)), at a uniform angle. Cells are 1 cm squares, 16 x 16 per
// layer centred within half a cell of the axis, so every cell is at least 7.5 cm from the axis
// on the grid's edge: the expected energy outside is P(r > 7.5) = (1 + 7.5 / R) exp(-7.5 / R).
// Transverse energy converts to MIP transverse energy at kMipPerGeV.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/testing/GridTriggerGeometry.h"

namespace l2test {

  constexpr double kMipPerGeV = 400.;
  constexpr double kSpotMipT = 2.5;
  constexpr double kMoliere = 0.7;
  constexpr double kCellPitch = 1.;
  constexpr int kLayers = 8;

  inline double layerZPosition(int layerWithOffset) { return 320. + 3. * layerWithOffset; }

  // The trigger-cell id of layer with offset L (EE 1-4, HSi 1-4) and grid cell (u, v).
  inline std::uint32_t showerCellId(int layerWithOffset, int side, unsigned u, unsigned v) {
    const bool ee = layerWithOffset <= 4;
    return cluster_test::gridCell(ee ? 1 : 2, ee ? layerWithOffset : layerWithOffset - 4, side, u, v);
  }

  // The grid geometry with trigger layers = layers with offset, as the energy interpretation and
  // the shower shapes read them.
  class LayeredGridGeometry : public cluster_test::GridTriggerGeometry {
  public:
    unsigned triggerLayer(unsigned id) const override {
      if (((id >> 28) & 0xF) != 11)
        return 0;
      const unsigned layer = (id >> 18) & 0x1F;
      return ((id >> 25) & 0x3) == 2 ? layer + 4 : layer;
    }
    unsigned lastTriggerLayer() const override { return kLayers; }
  };

  struct Shower {
    double energy, eta, phi;
    int side;
  };

  // Expected fraction of a shower's energy outside its cell grid.
  inline double expectedLossOutsideGrid() {
    const double r = 7.5 / kMoliere;
    return (1. + r) * std::exp(-r);
  }

  // Adds the trigger cells of one shower; returns the energy that landed in cells.
  inline double addShower(const Shower& s, std::mt19937_64& rng, BXVector<l1t::VexelTriggerCell>& cells) {
    // Longitudinal profile t^(a-1) exp(-t / b), t = layer, normalised over the layers.
    std::array<double, kLayers + 1> cumulative{};
    for (int l = 1; l <= kLayers; ++l)
      cumulative[l] = cumulative[l - 1] + std::pow(l, 2.5) * std::exp(-l / 1.6);
    const double et = s.energy / std::cosh(s.eta);
    const unsigned spots = static_cast<unsigned>(et * kMipPerGeV / kSpotMipT);
    const double spotEnergy = s.energy / spots;
    std::uniform_real_distribution<double> flat(0., 1.);
    std::map<std::uint32_t, std::pair<GlobalPoint, double>> cellEnergy;
    double inCells = 0.;
    for (unsigned k = 0; k < spots; ++k) {
      const double pick = flat(rng) * cumulative[kLayers];
      int layer = 1;
      while (layer < kLayers && cumulative[layer] < pick)
        ++layer;
      const double z = layerZPosition(layer);
      const double r0 = z / std::sinh(s.eta);
      const double x0 = r0 * std::cos(s.phi), y0 = r0 * std::sin(s.phi);
      const double r = -kMoliere * std::log((1. - flat(rng)) * (1. - flat(rng)));
      const double a = 2. * M_PI * flat(rng);
      const double x = x0 + r * std::cos(a), y = y0 + r * std::sin(a);
      // Cells of pitch 1 with integer centres; the grid covers the axis's cell +-7 (and +8).
      const long cx0 = std::lround(x0), cy0 = std::lround(y0);
      const long u = std::lround(x) - cx0 + 7, v = std::lround(y) - cy0 + 7;
      if (u < 0 || u > 15 || v < 0 || v > 15)
        continue;
      const std::uint32_t id = showerCellId(layer, s.side, static_cast<unsigned>(u), static_cast<unsigned>(v));
      auto& cell = cellEnergy[id];
      cell.first = GlobalPoint(static_cast<float>(cx0 + u - 7), static_cast<float>(cy0 + v - 7),
                               static_cast<float>(s.side > 0 ? z : -z));
      cell.second += spotEnergy;
      inCells += spotEnergy;
    }
    for (const auto& [id, cell] : cellEnergy) {
      const GlobalPoint& p = cell.first;
      const double pt = cell.second / std::cosh(p.eta());
      l1t::VexelTriggerCell tc(reco::Candidate::PolarLorentzVector(pt, p.eta(), p.phi(), 0.),
                               static_cast<int>(pt * kMipPerGeV), 0, 0, 0, id);
      tc.setMipPt(pt * kMipPerGeV);
      tc.setPosition(p);
      cells.push_back(0, tc);
    }
    return inCells;
  }

}  // namespace l2test

#endif
