#ifndef RECONSTRUCTION_PARTICLEFLOW_BASE_TEST_PFTESTFIXTURES_H
#define RECONSTRUCTION_PARTICLEFLOW_BASE_TEST_PFTESTFIXTURES_H

// Small hit collections for the particle-flow tests: hits placed at (η, φ) on a cylinder, linked
// to their 4- and 8-neighbours on a regular η–φ grid of given steps (φ wraps), and handles and
// parameter sets built in code.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/framework/Handle.h"
#include "platform/framework/ModuleBase.h"
#include "platform/framework/ParameterSet.h"
#include "platform/particleflow/PFCluster.h"

namespace pftest {

  inline edm::ParameterSet pset(const std::string& json) { return edm::ParameterSet::fromJsonText(json); }

  // A consumes collector for plug-ins built outside a module (declarations go to a dummy module).
  inline edm::ConsumesCollector& collector() {
    static edm::ModuleBase module;
    static edm::ConsumesCollector cc(&module);
    return cc;
  }

  inline edm::Handle<reco::PFRecHitCollection> handle(const reco::PFRecHitCollection& hits) {
    return edm::Handle<reco::PFRecHitCollection>(&hits, edm::ProductID(1));
  }

  inline CaloCellGeometry cellAt(double eta, double phi, double radius = 129.) {
    return CaloCellGeometry(
        GlobalPoint(float(radius * std::cos(phi)), float(radius * std::sin(phi)), float(radius * std::sinh(eta))));
  }

  class HitGrid {
  public:
    HitGrid(double dEta, double dPhi) : dEta_(dEta), dPhi_(dPhi) {}

    unsigned add(PFLayer::Layer layer, float energy, double eta, double phi, int depth = 1, float time = 0.f,
                 double radius = 129.) {
      hits.emplace_back(nextId_++, layer, energy, cellAt(eta, phi, radius), depth, time);
      eta_.push_back(eta);
      phi_.push_back(phi);
      return unsigned(hits.size() - 1);
    }
    // Hit at grid cell (i, j).
    unsigned addCell(PFLayer::Layer layer, float energy, int i, int j, int depth = 1, float time = 0.f) {
      return add(layer, energy, (i + 0.5) * dEta_, (j + 0.5) * dPhi_, depth, time);
    }

    // Links every hit to the hits of the same layer and depth one step away: 4-neighbours first
    // (η−, η+, φ−, φ+), then corners.
    void link() {
      static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
      for (unsigned a = 0; a < hits.size(); ++a) {
        std::vector<unsigned> list;
        unsigned n4 = 0;
        for (int k = 0; k < 8; ++k) {
          for (unsigned b = 0; b < hits.size(); ++b)
            if (b != a && hits[b].layer() == hits[a].layer() && hits[b].depth() == hits[a].depth() &&
                near(eta_[b] - eta_[a], kSteps[k][0] * dEta_) && near(dphi(phi_[b], phi_[a]), kSteps[k][1] * dPhi_))
              list.push_back(b);
          if (k == 3)
            n4 = unsigned(list.size());
        }
        hits[a].setNeighbours(list, n4, unsigned(list.size()));
      }
    }

    reco::PFRecHitCollection hits;

  private:
    static bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }
    static double dphi(double a, double b) { return std::remainder(a - b, 2 * std::numbers::pi); }
    double dEta_, dPhi_;
    std::vector<double> eta_, phi_;
    uint32_t nextId_ = 1;
  };

}  // namespace pftest

#endif
