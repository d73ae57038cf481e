#ifndef TRIGGER_TESTING_TOWERTESTFIXTURES_H
#define TRIGGER_TESTING_TOWERTESTFIXTURES_H

// Shared pieces of the tower tests: the trigger geometry of the built-in detector (26 EE layers,
// 21 silicon hadronic layers, 8 Prow layers), tower configurations, and hand-made module sums and
// trigger cells at a chosen direction.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace towertest {

  constexpr double kPi = 3.14159265358979323846;
  constexpr unsigned kEELayers = 26;
  constexpr unsigned kTotalLayers = 47;
  constexpr unsigned kProwLayers = 8;

  // The trigger geometry over the built-in detector, built once for the test program.
  inline const VexelTriggerGeometryBase& triggerGeometry() {
    static const auto detector = vexel::test::defaultDetector();
    static const auto geometry = [] {
      vexel::test::TriggerGeometryOptions o;
      o.modules = vexel::test::sourcePath(vexel::test::kModulesMapping);
      o.links = vexel::test::sourcePath(vexel::test::kLinksMapping);
      return vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(o));
    }();
    return *geometry;
  }

  struct TowerGrid {
    bool doProw = false;
    int nBinsEta = 18, nBinsPhi = 72;
    double minEta = 1.5, maxEta = 3.0;
    std::string mapping;  // read when not empty
  };

  inline edm::ParameterSet towerConfig(const TowerGrid& g = {}) {
    edm::ParameterSet p;
    p.addParameter<bool>("doProw", g.doProw);
    p.addParameter<double>("minEta", g.minEta);
    p.addParameter<double>("maxEta", g.maxEta);
    p.addParameter<double>("minPhi", -kPi);
    p.addParameter<double>("maxPhi", kPi);
    p.addParameter<int>("nBinsEta", g.nBinsEta);
    p.addParameter<int>("nBinsPhi", g.nBinsPhi);
    p.addParameter<std::vector<double>>("binsEta", {});
    p.addParameter<std::vector<double>>("binsPhi", {});
    p.addParameter<bool>("readMappingFile", !g.mapping.empty());
    if (!g.mapping.empty())
      p.addParameter<edm::FileInPath>("L1TTriggerTowerMapping", edm::FileInPath(g.mapping));
    return p;
  }

  inline edm::ParameterSet towerMapConfig(const TowerGrid& g = {}, bool useLayerWeights = false,
                                          std::vector<double> weights = std::vector<double>(kTotalLayers + 1, 1.)) {
    edm::ParameterSet p;
    p.addParameter<bool>("useLayerWeights", useLayerWeights);
    p.addParameter<std::vector<double>>("layerWeights", weights);
    p.addParameter<edm::ParameterSet>("L1TTriggerTowerConfig", towerConfig(g));
    return p;
  }

  // A position in direction (eta, phi) at |z| = 350 cm.
  inline GlobalPoint pointAt(double eta, double phi) {
    const double z = std::copysign(350., eta);
    const double r = std::fabs(z) / std::sinh(std::fabs(eta));
    return GlobalPoint(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
  }

  // Id of a module of a layer with offset (EE layers first), on the side of eta.
  inline std::uint32_t moduleId(unsigned layerWithOffset, double eta, int module = 1) {
    const int zp = eta < 0 ? -1 : 1;
    if (layerWithOffset <= kEELayers)
      return VexelTriggerModuleDetId(VexelEETrigger, zp, 0, int(layerWithOffset), 0, module & 0xF, module >> 4).rawId();
    return VexelTriggerModuleDetId(VexelHSiTrigger, zp, 1, int(layerWithOffset - kEELayers), 0, module & 0xF,
                                   module >> 4)
        .rawId();
  }

  // Id of a trigger cell of a layer with offset, on the side of eta; Prow trigger cells with `prow`.
  inline std::uint32_t cellId(unsigned layerWithOffset, double eta, int cell = 0, bool prow = false) {
    const int zp = eta < 0 ? -1 : 1;
    if (prow)
      return VexelTriggerDetId(ProwTrigger, zp, 0, int(layerWithOffset), 1, 1, cell & 0xF, (cell >> 4) & 0xF).rawId();
    if (layerWithOffset <= kEELayers)
      return VexelTriggerDetId(VexelEETrigger, zp, 0, int(layerWithOffset), 1, 1, cell & 0xF, (cell >> 4) & 0xF)
          .rawId();
    return VexelTriggerDetId(VexelHSiTrigger, zp, 1, int(layerWithOffset - kEELayers), 1, 1, cell & 0xF,
                             (cell >> 4) & 0xF)
        .rawId();
  }

  template <class T>
  T primitive(std::uint32_t id, double pt, double mipPt, double eta, double phi) {
    T p(typename T::PolarLorentzVector(pt, eta, phi, 0.), 0, 0, 0, 0, id);
    p.setPosition(pointAt(eta, phi));
    p.setMipPt(mipPt);
    return p;
  }

  inline l1t::VexelTriggerSums sumAt(unsigned layer, double pt, double eta, double phi, double mipPt = 0.) {
    return primitive<l1t::VexelTriggerSums>(moduleId(layer, eta), pt, mipPt, eta, phi);
  }
  inline l1t::VexelTriggerCell cellAt(unsigned layer, double pt, double eta, double phi, double mipPt = 0.,
                                      int cell = 0, bool prow = false) {
    return primitive<l1t::VexelTriggerCell>(cellId(layer, eta, cell, prow), pt, mipPt, eta, phi);
  }

  // References to every element of a collection, in storage order.
  template <class T, class C>
  std::vector<edm::Ptr<T>> ptrsTo(const C& collection) {
    std::vector<edm::Ptr<T>> ptrs;
    for (std::size_t i = 0; i < collection.size(); ++i)
      ptrs.emplace_back(&collection, i);
    return ptrs;
  }

}  // namespace towertest

#endif
