// Splits 3D trigger clusters by a multivariate classifier: clusters passing the preselection
// whose classifier output is above the working point go to the main product, the others that
// passed the preselection to "fail".

#include <memory>
#include <vector>

#include "platform/framework/FileInPath.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "platform/mva/LoadTMVAWeights.h"
#include "platform/mva/Reader.h"
#include "trigger/backend/selectors/VexelMulticlusterExpressions.h"

namespace l1t {

  // The classifier inputs live in the module itself: produce() overwrites them for each cluster
  // and the reader picks them up by address. An instance can therefore work on only one event at a
  // time, which a stream module guarantees.
  class Vex3DClusterTMVASelector : public edm::stream::EDProducer<> {
  public:
    explicit Vex3DClusterTMVASelector(const edm::ParameterSet& conf)
        : src_(consumes<BXVector<VexelMulticluster>>(conf.getParameter<edm::InputTag>("src"))),
          preselection_(conf.getParameter<std::string>("preselection")),
          method_(conf.getParameter<std::string>("method")),
          weightsFile_(conf.getParameter<std::string>("weightsFile")),
          reader_(std::make_unique<TMVA::Reader>("", false)),
          workingPoint_(conf.getParameter<std::string>("wp")) {
      const auto variables = conf.getParameter<std::vector<edm::ParameterSet>>("variables");
      variables_.reserve(variables.size());  // the reader keeps the addresses of the values
      for (const auto& v : variables)
        variables_.push_back({v.getParameter<std::string>("name"),
                              StringObjectFunction<VexelMulticluster>(v.getParameter<std::string>("value")), 0.f});
      // Addresses are handed over only after the vector is completely filled. The order of
      // "variables" in the configuration becomes the order of the reader's inputs.
      for (auto& v : variables_)
        reader_->AddVariable(v.name, &v.value);
      // Names starting with "." or "/" are used as written; others are data files of the project.
      if (weightsFile_.empty() || (weightsFile_[0] != '.' && weightsFile_[0] != '/'))
        weightsFile_ = edm::FileInPath(weightsFile_, conf.baseDir()).fullPath();
      // The method is booked after its variables are declared, under the same name that produce()
      // later passes to EvaluateMVA.
      reco::details::loadTMVAWeights(reader_.get(), method_, weightsFile_, false);
      produces<BXVector<VexelMulticluster>>();
      produces<BXVector<VexelMulticluster>>("fail");
    }

    void produce(edm::Event& event, const edm::EventSetup&) override {
      const auto& input = event.get(src_);
      auto pass = std::make_unique<BXVector<VexelMulticluster>>(emptyLike(input));
      auto fail = std::make_unique<BXVector<VexelMulticluster>>(emptyLike(input));
      for (int bx = input.getFirstBX(); bx <= input.getLastBX(); ++bx) {
        for (auto it = input.begin(bx); it != input.end(bx); ++it) {
          // A cluster that fails here goes to neither product, so the two outputs together can
          // hold fewer clusters than the input.
          if (!preselection_(*it))
            continue;
          // All inputs must be refreshed before the evaluation below; one left out would still
          // hold the previous cluster's value.
          for (auto& v : variables_)
            v.value = static_cast<float>(v.formula(*it));
          const float mva = static_cast<float>(reader_->EvaluateMVA(method_, 0.));
          // The working point is an expression of the cluster, so the cut can vary from one
          // cluster to the next. An output equal to the cut fails: 0.5 against 0.5 goes to "fail".
          const double cut = workingPoint_(*it);
          (static_cast<double>(mva) > cut ? pass : fail)->push_back(bx, *it);
        }
      }
      event.put(std::move(pass));
      event.put(std::move(fail), "fail");
    }

  private:
    struct Variable {
      std::string name;
      StringObjectFunction<VexelMulticluster> formula;
      float value;
    };

    const edm::EDGetTokenT<BXVector<VexelMulticluster>> src_;
    const StringCutObjectSelector<VexelMulticluster> preselection_;
    // Must not grow or be reassigned after construction, since the reader holds pointers to the
    // value fields.
    std::vector<Variable> variables_;
    const std::string method_;
    // Not const because the constructor replaces a project file name by its full path.
    std::string weightsFile_;
    // Declared after variables_ and so destroyed before it, which keeps the registered addresses
    // valid for the reader's whole life.
    std::unique_ptr<TMVA::Reader> reader_;
    const StringObjectFunction<VexelMulticluster> workingPoint_;
  };

}  // namespace l1t

// Registered without the namespace, so configurations use the plain class name.
EDM_REGISTER_MODULE_AS(l1t::Vex3DClusterTMVASelector, "Vex3DClusterTMVASelector");
