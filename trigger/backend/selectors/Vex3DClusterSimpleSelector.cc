// Keeps the 3D trigger clusters that pass one string cut. One instance for the job; the cut
// is evaluated concurrently for several events.

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "trigger/backend/selectors/VexelMulticlusterExpressions.h"

namespace l1t {

  class Vex3DClusterSimpleSelector : public edm::global::EDProducer<> {
  public:
    explicit Vex3DClusterSimpleSelector(const edm::ParameterSet& conf)
        : src_(consumes<BXVector<VexelMulticluster>>(conf.getParameter<edm::InputTag>("src"))),
          cut_(conf.getParameter<std::string>("cut")) {
      produces<BXVector<VexelMulticluster>>();
    }

    void produce(edm::StreamID, edm::Event& event, const edm::EventSetup&) const override {
      const auto& input = event.get(src_);
      auto output = std::make_unique<BXVector<VexelMulticluster>>(emptyLike(input));
      for (int bx = input.getFirstBX(); bx <= input.getLastBX(); ++bx)
        for (auto it = input.begin(bx); it != input.end(bx); ++it)
          if (cut_(*it))
            output->push_back(bx, *it);
      event.put(std::move(output));
    }

  private:
    const edm::EDGetTokenT<BXVector<VexelMulticluster>> src_;
    const StringCutObjectSelector<VexelMulticluster> cut_;
  };

}  // namespace l1t

EDM_REGISTER_MODULE_AS(l1t::Vex3DClusterSimpleSelector, "Vex3DClusterSimpleSelector");
