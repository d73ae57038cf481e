#ifndef TRIGGER_BACKEND_IDENTIFICATION_VEXELTRIGGERCLUSTERIDENTIFICATIONBDT_H
#define TRIGGER_BACKEND_IDENTIFICATION_VEXELTRIGGERCLUSTERIDENTIFICATIONBDT_H

// Electron/photon identification with one boosted decision tree per (pt, abs(eta)) category.
// Each category has its own weight file and working point; the BDT inputs are shower shapes of
// the 3D cluster, named in "Inputs" in the order the weight files expect them.
//
// Configuration ("EGIdentification" of the 3D clusterings):
//   "Inputs"            names of the inputs, each one of the twelve of `inputNames()`
//   "Weights"           one weight file (file-in-path name) per category
//   "CategoriesEtaMin", "CategoriesEtaMax", "CategoriesPtMin", "CategoriesPtMax"
//                       abs(eta) and pt range of each category, min included and max excluded
//   "WorkingPoints"     score threshold of each category
//
// A cluster in no category scores -999 and passes. Otherwise it passes when its score is strictly
// above the working point of the first category (in configuration order) that holds it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trigger/backend/identification/VexelTriggerClusterIdentificationBase.h"

class TMVAEvaluator;

class VexelTriggerClusterIdentificationBDT : public VexelTriggerClusterIdentificationBase {
public:
  enum class ClusterVariable {
    cl3d_showerlength = 0,
    cl3d_coreshowerlength,
    cl3d_firstlayer,
    cl3d_maxlayer,
    cl3d_seetot,
    cl3d_seemax,
    cl3d_spptot,
    cl3d_sppmax,
    cl3d_szz,
    cl3d_srrtot,
    cl3d_srrmax,
    cl3d_srrmean
  };
  static constexpr std::size_t kNVariables = 12;
  // The recognised input names, indexed by ClusterVariable.
  static const std::array<std::string_view, kNVariables>& inputNames();

  struct Category {
    float ptMin, ptMax, etaMin, etaMax;
    bool contains(float pt, float eta) const;
  };

  VexelTriggerClusterIdentificationBDT();
  ~VexelTriggerClusterIdentificationBDT() override;

  void initialize(const edm::ParameterSet& conf) override;
  float value(const l1t::VexelMulticluster& cluster) const override;
  bool decision(const l1t::VexelMulticluster& cluster) const override;

  // Index of the first category holding (pt, abs(eta)), -1 for none.
  int category(float pt, float eta) const;
  // The shape field an input reads, as float; 0 for a value outside the enumeration.
  float clusterVariable(ClusterVariable variable, const l1t::VexelMulticluster& cluster) const;

  const std::vector<Category>& categories() const { return categories_; }
  const std::vector<double>& workingPoints() const { return working_points_; }
  const std::vector<std::string>& inputs() const { return input_names_; }

private:
  // The score of BDT `cat` for the cluster's inputs.
  float score(int cat, const l1t::VexelMulticluster& cluster) const;

  std::vector<Category> categories_;
  std::vector<std::unique_ptr<TMVAEvaluator>> bdts_;
  std::vector<double> working_points_;
  std::vector<std::string> input_names_;
  std::vector<ClusterVariable> input_variables_;
  // Identifies this configuration to the per-thread input map that `score` reuses.
  std::uint64_t configurationId_ = 0;
};

#endif
