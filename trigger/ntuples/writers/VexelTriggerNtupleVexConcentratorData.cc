// Concentrator-data ntuple: one row per encoded concentrator word of bunch crossing 0: the word's
// id and its decoded fields, its index within the module and the raw data word. Branches
// prefix + "_" + field, default prefix "econ".

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

// Copies the concentrator words of crossing 0, in collection order, into parallel vectors in which
// index i means the same word and whose common length is n_. initialize() sets the input token and
// books the vectors as branches, and must run before the first fill(). For an event, fill()
// refreshes the trigger tools, empties the buffers and walks the words once. Side and layer come
// from the trigger tools, while sub-detector, wafer and type are decoded from the same id by
// VexelTriggerDetId.
class VexelTriggerNtupleVexConcentratorData : public VexelTriggerNtupleBase {
public:
  using Words = BXVector<l1t::VexelConcentratorData>;

  explicit VexelTriggerNtupleVexConcentratorData(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "econ"); }

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override {
    wordsToken_ = collector.consumes<Words>(conf.getParameter<edm::InputTag>("ConcentratorData"));
    const auto p = branchPrefix(conf);
    bookScalar(tree, branchName(p, "n"), n_);
    bookVector(tree, branchName(p, "id"), id_);
    bookVector(tree, branchName(p, "subdet"), subdet_);
    bookVector(tree, branchName(p, "zside"), zside_);
    bookVector(tree, branchName(p, "layer"), layer_);
    bookVector(tree, branchName(p, "waferu"), waferu_);
    bookVector(tree, branchName(p, "waferv"), waferv_);
    bookVector(tree, branchName(p, "wafertype"), wafertype_);
    bookVector(tree, branchName(p, "index"), index_);
    bookVector(tree, branchName(p, "data"), data_);
  }

  void fill(const edm::Event& event, const edm::EventSetup& setup) override {
    const Words& words = event.get(wordsToken_);
    triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
    // Needed before the loop, which asks the tools for the side and layer of the words.
    triggerTools_.eventSetup(setup);
    // The loop only appends, so the rows of the previous event have to go first.
    clear();
    for (auto word = words.begin(0); word != words.end(0); ++word) {
      const std::uint32_t id = word->detId();
      // Wraps the raw 32-bit id so that its fields can be read through accessors instead of shifts
      // and masks.
      const VexelTriggerDetId tc(id);
      ++n_;
      id_.push_back(id);
      zside_.push_back(triggerTools_.zside(DetId(id)));
      layer_.push_back(static_cast<int>(triggerTools_.layerWithOffset(DetId(id))));
      subdet_.push_back(tc.subdet());
      waferu_.push_back(tc.waferU());
      waferv_.push_back(tc.waferV());
      wafertype_.push_back(tc.type());
      // The index counts within a module, so a reader needs the id beside it to place the word.
      index_.push_back(word->index());
      data_.push_back(word->data());
    }
  }

  void clear() override {
    n_ = 0;
    // Grouped by element type, because a braced list of pointers needs one common type. Between
    // them the two loops must name each vector that fill() appends to, or rows of different events
    // would mix.
    for (auto* v : {&id_, &index_, &data_})
      v->clear();
    for (auto* v : {&subdet_, &zside_, &layer_, &waferu_, &waferv_, &wafertype_})
      v->clear();
  }

private:
  VexelTriggerTools triggerTools_;
  edm::EDGetTokenT<Words> wordsToken_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  int n_ = 0;
  std::vector<unsigned> id_;
  std::vector<int> subdet_, zside_, layer_, waferu_, waferv_, wafertype_;
  std::vector<unsigned> index_, data_;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexConcentratorData,
                    "VexelTriggerNtupleVexConcentratorData");
