#ifndef TRIGGER_BACKEND_SHOWERSHAPE_VEXELSHOWERSHAPE_H
#define TRIGGER_BACKEND_SHOWERSHAPE_VEXELSHOWERSHAPE_H

// Shower shapes of a 3D trigger cluster, computed from its 2D clusters and their trigger cells
// and stored in the cluster by `fillShapes`: where the shower starts and ends, the length of its
// dense core, its spread in eta, phi, r/|z| and z, and the layers and trigger-cell counts at
// which given fractions of its pt are reached.
//
// An object (2D cluster or trigger cell) enters a shape when its MIP transverse energy is above
// "shape_threshold" and its projected position (x/|z|, y/|z|, z/|z|) is closer than
// "shape_distance" to the projected centre of the cluster the shape is taken of. Layers are the
// 2D clusters' layers with offset; the layer counts come from the trigger tools, which the owner
// refreshes with `eventSetup` at every event.
//
//   VexelShowerShape shape(conf);          // or default: threshold 0, distance 1
//   shape.eventSetup(es);                  // every event
//   shape.fillShapes(multicluster, triggerGeometry);

#include <utility>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelTriggerGeometryBase;

class VexelShowerShape {
public:
  VexelShowerShape() : threshold_(0.), distance_(1.) {}
  explicit VexelShowerShape(const edm::ParameterSet& conf);

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

  int firstLayer(const l1t::VexelMulticluster& c3d) const;
  int lastLayer(const l1t::VexelMulticluster& c3d) const;
  int maxLayer(const l1t::VexelMulticluster& c3d) const;
  int showerLength(const l1t::VexelMulticluster& c3d) const { return lastLayer(c3d) - firstLayer(c3d) + 1; }
  int coreShowerLength(const l1t::VexelMulticluster& c3d, const VexelTriggerGeometryBase& geometry) const;

  float eMax(const l1t::VexelMulticluster& c3d) const;
  float meanZ(const l1t::VexelMulticluster& c3d) const;
  float sigmaZZ(const l1t::VexelMulticluster& c3d) const;

  float sigmaEtaEtaTot(const l1t::VexelMulticluster& c3d) const;
  float sigmaEtaEtaTot(const l1t::VexelCluster& c2d) const;
  float sigmaEtaEtaMax(const l1t::VexelMulticluster& c3d) const;

  float sigmaPhiPhiTot(const l1t::VexelMulticluster& c3d) const;
  float sigmaPhiPhiTot(const l1t::VexelCluster& c2d) const;
  float sigmaPhiPhiMax(const l1t::VexelMulticluster& c3d) const;

  float sigmaRRTot(const l1t::VexelMulticluster& c3d) const;
  float sigmaRRTot(const l1t::VexelCluster& c2d) const;
  float sigmaRRMax(const l1t::VexelMulticluster& c3d) const;
  float sigmaRRMean(const l1t::VexelMulticluster& c3d, float radius = 5.f) const;

  float percentileLayer(const l1t::VexelMulticluster& c3d, const VexelTriggerGeometryBase& geometry,
                        float quantile = 0.5f) const;
  float percentileTriggerCells(const l1t::VexelMulticluster& c3d, float quantile = 0.5f) const;

  // Weighted mean of (weight, value) pairs, 0 when the weights do not sum above 0.
  float meanX(const std::vector<std::pair<float, float>>& energy_X_tc) const;

  void fillShapes(l1t::VexelMulticluster& c3d, const VexelTriggerGeometryBase& geometry) const;

  double threshold() const { return threshold_; }
  double distance() const { return distance_; }

  // What the shapes read of the cluster's objects, gathered once per cluster.
  struct Layer2D {
    unsigned id;
    int layer;  // layer with offset
    int group;  // index of the layer among the cluster's layers
    bool selected;
    double pt, energy;
    double px, py, pz, e;
  };
  struct Cell {
    unsigned id;
    int group;  // layer group of the 2D cluster holding the cell
    double pt, energy, eta, phi;
    float x, y, z;
    float rOverZ;        // sqrt(x^2 + y^2) / |z| in double precision, rounded
    float rOverZSingle;  // the same in single precision throughout
  };
  struct Objects;

private:
  bool selected(double mipPt, const GlobalPoint& position, const GlobalPoint& referenceProj) const;
  void collect(const l1t::VexelMulticluster& c3d, Objects& objects) const;
  void collect(const l1t::VexelCluster& c2d, Objects& objects) const;

  // The shapes on gathered objects; `o` also holds the scratch rows they work in.
  int firstLayer(Objects& o) const;
  int lastLayer(Objects& o) const;
  int maxLayer(Objects& o) const;
  int coreShowerLength(Objects& o, const VexelTriggerGeometryBase& geometry) const;
  float eMax(Objects& o) const;
  float meanZ(Objects& o) const;
  float sigmaZZ(Objects& o) const;
  float sigmaEtaEtaTot(Objects& o, float eta) const;
  float sigmaPhiPhiTot(Objects& o, float phi) const;
  float sigmaRRTot(Objects& o) const;
  float sigmaEtaEtaMax(Objects& o) const;
  float sigmaPhiPhiMax(Objects& o) const;
  float sigmaRRMax(Objects& o) const;
  float sigmaRRMean(Objects& o, float radius) const;
  // Cumulative pt over trigger layers, then the fractional layer of a quantile.
  void layerProfile(Objects& o, const VexelTriggerGeometryBase& geometry) const;
  float percentileLayer(const Objects& o, float quantile) const;
  // Distinct pt values of the selected cells from the largest down, then a quantile's count.
  void ptProfile(Objects& o) const;
  float percentileTriggerCells(const Objects& o, float quantile) const;

  VexelTriggerTools triggerTools_;
  double threshold_;
  double distance_;
};

#endif
