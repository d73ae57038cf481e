/*
 * Scores 3D clusters with one BDT per (pt, abs(eta)) category and turns the score into a pass or
 * fail. `initialize` must succeed first: it checks the parameters, loads the weight files and
 * gives the object a fresh configuration number. `value` and `decision` then look up the category
 * of the cluster and call `score`, which fills a per-thread input map through `clusterVariable`
 * and hands it to the evaluator of that category. The configuration number ties an object to its
 * map, since objects on a thread share the same small cache.
 */
#include "trigger/backend/identification/VexelTriggerClusterIdentificationBDT.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/MessageLogger.h"
#include "platform/mva/TMVAEvaluator.h"
#include "trigger/dataformats/VexelMulticluster.h"

namespace {

  constexpr const char* kBadInitialization = "VexelTriggerClusterIdentificationBDT|BadInitialization";

  // Starts at 1 because 0 marks both an unused cache entry and an object that was never
  // configured.
  std::atomic<std::uint64_t> nextConfigurationId{1};

  // The input map handed to the evaluators, kept per thread and refilled in place: its keys are
  // the configured input names, so after the first call of a configuration on a thread no
  // evaluation allocates. `slots[i]` is the map entry of input i (repeated names share one).
  struct InputMap {
    std::uint64_t configuration = 0;
    std::map<std::string, float> values;
    // These point into `values`, so the two must be cleared and refilled together.
    std::vector<float*> slots;
  };
  // A few configurations per thread (a clustering and an ntuple writer may alternate on one).
  constexpr std::size_t kCachedConfigurations = 4;
  struct ThreadInputs {
    std::array<InputMap, kCachedConfigurations> maps;
    // Advances round-robin: with four entries filled, a fifth configuration takes entry 0, a sixth
    // entry 1.
    std::size_t next = 0;  // the entry replaced next when a new configuration comes
  };
  // Being per thread, the maps can be refilled from the const `score` without a lock.
  thread_local ThreadInputs threadInputs;

}  // namespace

const std::array<std::string_view, VexelTriggerClusterIdentificationBDT::kNVariables>&
VexelTriggerClusterIdentificationBDT::inputNames() {
  // The order must match the `ClusterVariable` enumerators, because `initialize` casts a position
  // in this array to the enum: "cl3d_szz" is found at index 8, which is `cl3d_szz`.
  static const std::array<std::string_view, kNVariables> names = {
      "cl3d_showerlength", "cl3d_coreshowerlength", "cl3d_firstlayer", "cl3d_maxlayer", "cl3d_seetot", "cl3d_seemax",
      "cl3d_spptot",       "cl3d_sppmax",           "cl3d_szz",        "cl3d_srrtot",   "cl3d_srrmax", "cl3d_srrmean"};
  return names;
}

// Half-open ranges let adjacent categories share a bound: with pt ranges 10 to 20 and 20 to 50, pt
// 20 belongs only to the second. A NaN pt or eta fails the comparisons and so falls in no
// category.
bool VexelTriggerClusterIdentificationBDT::Category::contains(float pt, float eta) const {
  const float abseta = std::abs(eta);
  return ptMin <= pt && pt < ptMax && etaMin <= abseta && abseta < etaMax;
}

// Defined here rather than in the header, where `TMVAEvaluator` is only declared: destroying the
// `unique_ptr` members needs the complete type.
VexelTriggerClusterIdentificationBDT::VexelTriggerClusterIdentificationBDT() = default;
VexelTriggerClusterIdentificationBDT::~VexelTriggerClusterIdentificationBDT() = default;

void VexelTriggerClusterIdentificationBDT::initialize(const edm::ParameterSet& conf) {
  // Once BDTs are loaded, a further call changes nothing and the first configuration stays in
  // force.
  if (!bdts_.empty()) {
    edm::LogWarning("VexelTriggerClusterIdentificationBDT|Initialization") << "BDTs already initialized.";
    return;
  }
  auto inputNamesConf = conf.getParameter<std::vector<std::string>>("Inputs");
  const auto weights = conf.getParameter<std::vector<std::string>>("Weights");
  const auto etaMin = conf.getParameter<std::vector<double>>("CategoriesEtaMin");
  const auto etaMax = conf.getParameter<std::vector<double>>("CategoriesEtaMax");
  const auto ptMin = conf.getParameter<std::vector<double>>("CategoriesPtMin");
  const auto ptMax = conf.getParameter<std::vector<double>>("CategoriesPtMax");
  auto workingPoints = conf.getParameter<std::vector<double>>("WorkingPoints");

  const std::size_t n = etaMin.size();
  // Category i is described by entry i of all six lists, so their lengths must agree before
  // anything is indexed.
  if (weights.size() != n || etaMax.size() != n || ptMin.size() != n || ptMax.size() != n || workingPoints.size() != n)
    throw vyr::Exception(kBadInitialization)
        << "Inconsistent numbers of categories, BDT weight files and working points";

  // Every input must be one of the known shape fields: the inputs are paired with the BDT
  // variables by position, so an unknown name would leave a variable without a value.
  std::vector<ClusterVariable> variables;
  variables.reserve(inputNamesConf.size());
  for (std::size_t i = 0; i < inputNamesConf.size(); ++i) {
    const auto& names = inputNames();
    const auto it = std::find(names.begin(), names.end(), inputNamesConf[i]);
    if (it == names.end()) {
      vyr::Exception e(kBadInitialization);
      e << "unknown BDT input '" << inputNamesConf[i] << "' (entry " << i << " of \"Inputs\" in "
        << (conf.path().empty() ? std::string("the identification parameters") : conf.path())
        << "); the known inputs are";
      for (const auto& known : names)
        e << ' ' << known;
      throw e;
    }
    variables.push_back(static_cast<ClusterVariable>(it - names.begin()));
  }

  std::vector<Category> categories;
  categories.reserve(n);
  // The bounds are narrowed to float to be compared with float pt and eta. The braces follow the
  // member order of `Category`, pt before eta.
  for (std::size_t i = 0; i < n; ++i)
    categories.push_back({static_cast<float>(ptMin[i]), static_cast<float>(ptMax[i]), static_cast<float>(etaMin[i]),
                          static_cast<float>(etaMax[i])});

  // Everything is built aside and kept only when all weight files load, so that a failure leaves
  // the plug-in unconfigured rather than half configured.
  std::vector<std::unique_ptr<TMVAEvaluator>> bdts;
  bdts.reserve(n);
  for (const auto& weight : weights) {
    auto bdt = std::make_unique<TMVAEvaluator>();
    const edm::FileInPath file(weight, conf.baseDir());
    // The evaluator receives the names in configured order; the same strings later become the keys
    // of the map that `score` passes to it.
    bdt->initialize("!Color:Silent:!Error", "BDT::bdt", file.fullPath(), inputNamesConf, {}, false, false);
    bdts.push_back(std::move(bdt));
  }

  // Only vector moves and a counter increment remain from here, so no exception can leave the
  // members out of step.
  categories_ = std::move(categories);
  bdts_ = std::move(bdts);
  working_points_ = std::move(workingPoints);
  input_names_ = std::move(inputNamesConf);
  input_variables_ = std::move(variables);
  // Relaxed ordering is enough, as the number only has to be unique and publishes no other data.
  configurationId_ = nextConfigurationId.fetch_add(1, std::memory_order_relaxed);
}

// Where categories overlap, the order decides: with pt ranges 5 to 20 and 10 to 100 and the same
// eta range, pt 15 gives 0.
int VexelTriggerClusterIdentificationBDT::category(float pt, float eta) const {
  for (std::size_t i = 0; i < categories_.size(); ++i)
    if (categories_[i].contains(pt, eta))
      return static_cast<int>(i);
  return -1;
}

// `cat` indexes `bdts_` unchecked, so callers must rule out the -1 of `category` first.
float VexelTriggerClusterIdentificationBDT::score(int cat, const l1t::VexelMulticluster& cluster) const {
  ThreadInputs& cache = threadInputs;
  InputMap* found = nullptr;
  for (auto& m : cache.maps)
    if (m.configuration == configurationId_)
      found = &m;
  if (found == nullptr) {
    found = &cache.maps[cache.next];
    cache.next = (cache.next + 1) % kCachedConfigurations;
  }
  InputMap& inputs = *found;
  // True only for an entry just taken over; a cache hit goes straight to refilling the values.
  if (inputs.configuration != configurationId_) {
    inputs.values.clear();
    inputs.slots.clear();
    // Inserting into a `std::map` never moves existing elements, so pointers taken earlier in this
    // loop stay valid.
    for (const auto& name : input_names_)
      inputs.slots.push_back(&inputs.values[name]);
    inputs.configuration = configurationId_;
  }
  // In input order, so that a repeated name keeps the value of its last occurrence.
  for (std::size_t i = 0; i < input_variables_.size(); ++i)
    *inputs.slots[i] = clusterVariable(input_variables_[i], cluster);
  return bdts_[cat]->evaluate(inputs.values, false);
}

float VexelTriggerClusterIdentificationBDT::value(const l1t::VexelMulticluster& cluster) const {
  const int cat = category(static_cast<float>(cluster.pt()), static_cast<float>(cluster.eta()));
  return cat == -1 ? -999.f : score(cat, cluster);
}

// Works from the category rather than from `value`, since it needs the index for the working point
// and must pass clusters that have none.
bool VexelTriggerClusterIdentificationBDT::decision(const l1t::VexelMulticluster& cluster) const {
  const int cat = category(static_cast<float>(cluster.pt()), static_cast<float>(cluster.eta()));
  if (cat == -1)
    return true;
  // Compared in double, without rounding the working point: a float score of 0.1 widens to about
  // 0.1000000015 and so passes a working point of 0.1.
  return static_cast<double>(score(cat, cluster)) > working_points_[cat];
}

float VexelTriggerClusterIdentificationBDT::clusterVariable(ClusterVariable variable,
                                                            const l1t::VexelMulticluster& cluster) const {
  // With no default case, compilers can warn when a new enumerator is not handled here.
  switch (variable) {
    case ClusterVariable::cl3d_showerlength:
      return static_cast<float>(cluster.showerLength());
    case ClusterVariable::cl3d_coreshowerlength:
      return static_cast<float>(cluster.coreShowerLength());
    case ClusterVariable::cl3d_firstlayer:
      return static_cast<float>(cluster.firstLayer());
    case ClusterVariable::cl3d_maxlayer:
      return static_cast<float>(cluster.maxLayer());
    case ClusterVariable::cl3d_seetot:
      return cluster.sigmaEtaEtaTot();
    case ClusterVariable::cl3d_seemax:
      return cluster.sigmaEtaEtaMax();
    case ClusterVariable::cl3d_spptot:
      return cluster.sigmaPhiPhiTot();
    case ClusterVariable::cl3d_sppmax:
      return cluster.sigmaPhiPhiMax();
    case ClusterVariable::cl3d_szz:
      return cluster.sigmaZZ();
    case ClusterVariable::cl3d_srrtot:
      return cluster.sigmaRRTot();
    case ClusterVariable::cl3d_srrmax:
      return cluster.sigmaRRMax();
    case ClusterVariable::cl3d_srrmean:
      return cluster.sigmaRRMean();
  }
  return 0.f;
}

EDM_REGISTER_PLUGIN(VexelTriggerClusterIdentificationFactory, VexelTriggerClusterIdentificationBDT,
                    "VexelTriggerClusterIdentificationBDT");
