#ifndef TRIGGER_TESTING_LAYER2TESTSETUP_H
#define TRIGGER_TESTING_LAYER2TESTSETUP_H

// What the 3D-clustering tests share: 2D clusters of one trigger cell each, placed at a chosen
// projected position (x/|z|, y/|z|) of either endcap, over the grid trigger geometry of the
// 2D-clustering tests (EE and HSi 4 layers each); parameter sets of the clusterings.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/dataformats/Ptr.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/testing/ClusteringTestSetup.h"

namespace l2test {

  using cluster_test::gridCell;
  using cluster_test::GridSetup;

  inline float layerZ(unsigned layerWithOffset) { return 320.f + 3.f * static_cast<float>(layerWithOffset); }

  // 2D clusters, each made of one trigger cell. Cells are made first and the clusters after, so
  // that the references into the cell collection stay valid.
  class ClusterEvent {
  public:
    struct Spec {
      std::uint32_t id;
      GlobalPoint position;
      double mip;
      int bx;
      double pt;                                              // < 0: mip / 10
      double phi = std::numeric_limits<double>::quiet_NaN();  // not a number: the position's
    };

    // A 2D cluster at projected (px, py) on `side`, in EE layer `layer` (em) or HSi layer
    // `layer` (hadronic, layer with offset 4 + layer); pt = mip / 10 unless given.
    std::uint32_t add(double px, double py, int side, double mip, bool em = true, unsigned layer = 1, int bx = 0,
                      double pt = -1.) {
      const unsigned n = count_[em ? 0 : 1][layer][side > 0 ? 1 : 0]++;
      const std::uint32_t id = gridCell(em ? 1 : 2, layer, side, n % 16, (n / 16) % 16);
      const float z = layerZ(em ? layer : 4 + layer);
      specs_.push_back({id, GlobalPoint(px * z, py * z, side > 0 ? z : -z), mip, bx, pt});
      return id;
    }
    // Gives the last cluster added this phi (in double precision) instead of its position's.
    void setLastPhi(double phi) { specs_.back().phi = phi; }
    // A 2D cluster with the given id at a given position.
    void addAt(std::uint32_t id, const GlobalPoint& position, double mip, int bx = 0, double pt = -1.) {
      specs_.push_back({id, position, mip, bx, pt});
    }

    const BXVector<l1t::VexelCluster>& build() {
      int first = 0, last = 0;
      for (const Spec& s : specs_) {
        first = std::min(first, s.bx);
        last = std::max(last, s.bx);
      }
      cells_ = BXVector<l1t::VexelTriggerCell>();
      clusters_ = BXVector<l1t::VexelCluster>(0, first, last);
      for (const Spec& s : specs_) {
        const double pt = s.pt < 0 ? s.mip / 10. : s.pt;
        l1t::VexelTriggerCell tc(
            reco::Candidate::PolarLorentzVector(pt, s.position.eta(), std::isnan(s.phi) ? s.position.phi() : s.phi, 0.),
            static_cast<int>(s.mip), 0, 0, 0, s.id);
        tc.setMipPt(s.mip);
        tc.setPosition(s.position);
        cells_.push_back(0, tc);
      }
      for (unsigned i = 0; i < specs_.size(); ++i)
        clusters_.push_back(specs_[i].bx, l1t::VexelCluster(edm::Ptr<l1t::VexelTriggerCell>(&cells_, i)));
      return clusters_;
    }

    edm::Handle<BXVector<l1t::VexelCluster>> handle() const {
      return edm::Handle<BXVector<l1t::VexelCluster>>(&clusters_, edm::ProductID(7));
    }
    std::vector<edm::Ptr<l1t::VexelCluster>> ptrs() const {
      std::vector<edm::Ptr<l1t::VexelCluster>> out;
      for (unsigned i = 0; i < clusters_.size(); ++i)
        out.emplace_back(handle(), i);
      return out;
    }
    const BXVector<l1t::VexelCluster>& clusters() const { return clusters_; }

  private:
    std::vector<Spec> specs_;
    unsigned count_[2][32][2] = {};
    BXVector<l1t::VexelTriggerCell> cells_;
    BXVector<l1t::VexelCluster> clusters_;
  };

  // An identification that passes every cluster (no categories).
  inline edm::ParameterSet emptyIdentification() {
    edm::ParameterSet p;
    p.addParameter<std::vector<std::string>>("Inputs", {});
    p.addParameter<std::vector<std::string>>("Weights", {});
    for (const char* name :
         {"CategoriesEtaMin", "CategoriesEtaMax", "CategoriesPtMin", "CategoriesPtMax", "WorkingPoints"})
      p.addParameter<std::vector<double>>(name, {});
    return p;
  }

  // The electron/photon BDT with the project's weight files.
  inline edm::ParameterSet bdtIdentification() {
    edm::ParameterSet p;
    p.addParameter<std::vector<std::string>>(
        "Inputs",
        {"cl3d_showerlength", "cl3d_coreshowerlength", "cl3d_firstlayer", "cl3d_maxlayer", "cl3d_seetot", "cl3d_seemax",
         "cl3d_spptot", "cl3d_sppmax", "cl3d_szz", "cl3d_srrtot", "cl3d_srrmax", "cl3d_srrmean"});
    p.addParameter<std::vector<std::string>>(
        "Weights", {"platform/mva/data/egid_bdt_eta1p5to2p1.xml", "platform/mva/data/egid_bdt_eta2p1to2p7.xml",
                    "platform/mva/data/egid_bdt_eta2p7to3p0.xml"});
    p.addParameter<std::vector<double>>("CategoriesEtaMin", {1.5, 2.1, 2.7});
    p.addParameter<std::vector<double>>("CategoriesEtaMax", {2.1, 2.7, 3.0});
    p.addParameter<std::vector<double>>("CategoriesPtMin", {0., 0., 0.});
    p.addParameter<std::vector<double>>("CategoriesPtMax", {1e6, 1e6, 1e6});
    p.addParameter<std::vector<double>>("WorkingPoints", {0., 0., 0.});
    return p;
  }

  inline edm::ParameterSet seedingParameters(const std::string& algo = "HistoMaxC3d", const std::string& space = "RPhi",
                                             unsigned bins1 = 10, unsigned bins2 = 72) {
    edm::ParameterSet p;
    p.addParameter<std::string>("type_histoalgo", algo);
    p.addParameter<unsigned>("nBins_X1_histo_multicluster", bins1);
    p.addParameter<unsigned>("nBins_X2_histo_multicluster", bins2);
    p.addParameter<std::vector<unsigned>>("binSumsHisto", std::vector<unsigned>(bins1, 1));
    p.addParameter<double>("threshold_histo_multicluster", 5.);
    p.addParameter<std::vector<double>>("neighbour_weights", {0, 0.25, 0, 0.25, 0, 0.25, 0, 0.25, 0});
    p.addParameter<std::vector<double>>("seed_smoothing_ecal", {1.});
    p.addParameter<std::vector<double>>("seed_smoothing_hcal", {1.});
    p.addParameter<double>("kROverZMin", 0.1);
    p.addParameter<double>("kROverZMax", 0.6);
    p.addParameter<std::string>("seed_position", "BinCentre");
    p.addParameter<std::string>("seeding_space", space);
    return p;
  }

  inline edm::ParameterSet histoClusteringParameters(const std::string& association = "NearestNeighbour",
                                                     double dr = 0.03, double minPt = 0.) {
    edm::ParameterSet p;
    p.addParameter<double>("dR_multicluster", dr);
    p.addParameter<double>("minPt_multicluster", minPt);
    p.addParameter<std::string>("cluster_association", association);
    p.addParameter<edm::ParameterSet>("EGIdentification", emptyIdentification());
    p.addParameter<double>("shape_threshold", 0.);
    p.addParameter<double>("shape_distance", 1.);
    return p;
  }

  inline edm::ParameterSet multiclusteringParameters(const std::string& type = "dRC3d", double dr = 0.01,
                                                     double minPt = 0., double distDbscan = 0.005, unsigned minN = 3) {
    edm::ParameterSet p;
    p.addParameter<double>("dR_multicluster", dr);
    p.addParameter<double>("minPt_multicluster", minPt);
    p.addParameter<std::string>("type_multicluster", type);
    p.addParameter<double>("dist_dbscan_multicluster", distDbscan);
    p.addParameter<unsigned>("minN_dbscan_multicluster", minN);
    p.addParameter<edm::ParameterSet>("EGIdentification", emptyIdentification());
    return p;
  }

}  // namespace l2test

#endif
