// Trigger-sum ntuple: one row per module sum of bunch crossing 0 with a positive transverse
// energy (the physical pt, not hwPt). Branches prefix + "_" + field, default prefix "ts".
//
// "ts_wafer" is the id field that names the sum's wafer within its layer and side: bits 0-9
// (module u, v and sector) of a silicon trigger-module id, bits 8-17 (wafer u and v with their
// signs) of a silicon trigger-cell id, and -999 for scintillator and any other ids, which have no
// wafer; it has one entry per written sum like every other vector.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/dataformats/VexelTriggerModuleDetId.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

class VexelTriggerNtupleVexTriggerSums : public VexelTriggerNtupleBase {
public:
  using Sums = BXVector<l1t::VexelTriggerSums>;

  explicit VexelTriggerNtupleVexTriggerSums(const edm::ParameterSet& conf) : VexelTriggerNtupleBase(conf) {}

  std::string branchPrefix(const edm::ParameterSet& conf) const override { return prefixParameter(conf, "ts"); }

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override {
    sumsToken_ = collector.consumes<Sums>(conf.getParameter<edm::InputTag>("TriggerSums"));
    const auto p = branchPrefix(conf);
    bookScalar(tree, branchName(p, "n"), n_);
    bookVector(tree, branchName(p, "id"), id_);
    bookVector(tree, branchName(p, "subdet"), subdet_);
    bookVector(tree, branchName(p, "zside"), zside_);
    bookVector(tree, branchName(p, "layer"), layer_);
    bookVector(tree, branchName(p, "wafer"), wafer_);
    bookVector(tree, branchName(p, "wafertype"), wafertype_);
    bookVector(tree, branchName(p, "data"), data_);
    bookVector(tree, branchName(p, "pt"), pt_);
    bookVector(tree, branchName(p, "mipPt"), mipPt_);
    bookVector(tree, branchName(p, "energy"), energy_);
    bookVector(tree, branchName(p, "eta"), eta_);
    bookVector(tree, branchName(p, "phi"), phi_);
    bookVector(tree, branchName(p, "x"), x_);
    bookVector(tree, branchName(p, "y"), y_);
    bookVector(tree, branchName(p, "z"), z_);
  }

  void fill(const edm::Event& event, const edm::EventSetup& setup) override {
    const Sums& sums = event.get(sumsToken_);
    triggerTools_.eventSetup(setup);
    clear();
    for (auto sum = sums.begin(0); sum != sums.end(0); ++sum)
      if (sum->pt() > 0)
        append(*sum);
  }

  void clear() override {
    n_ = 0;
    id_.clear();
    data_.clear();
    for (auto* v : {&subdet_, &zside_, &layer_, &wafer_, &wafertype_})
      v->clear();
    for (auto* v : {&pt_, &mipPt_, &energy_, &eta_, &phi_, &x_, &y_, &z_})
      v->clear();
  }

  // The wafer field of a sum's id (see the file comment).
  static int wafer(std::uint32_t id) {
    const int det = vexel_ntuple::detectorCode(id);
    if (det == DetId::VexelTrigger && VexelTriggerDetId(id).subdet() != VexelHScTrigger)
      return static_cast<int>((id >> 8) & 0x3FF);
    if (det == DetId::Forward && DetId(id).subdetId() == VexTrigger && !VexelTriggerModuleDetId(id).isHScintillator())
      return static_cast<int>(id & 0x3FF);
    return -999;
  }

private:
  void append(const l1t::VexelTriggerSums& sum) {
    const std::uint32_t id = sum.detId();
    ++n_;
    id_.push_back(id);
    zside_.push_back(triggerTools_.zside(DetId(id)));
    layer_.push_back(static_cast<int>(triggerTools_.layerWithOffset(DetId(id))));
    const int det = vexel_ntuple::detectorCode(id);
    if (det == DetId::VexelTrigger) {
      subdet_.push_back(VexelTriggerDetId(id).subdet());
      wafertype_.push_back(VexelTriggerDetId(id).type());
    } else if (det == DetId::VexelHSc) {
      subdet_.push_back(DetId::VexelHSc);
      wafertype_.push_back(VexScintillatorDetId(id).type());
    } else {
      subdet_.push_back(-999);
      wafertype_.push_back(-999);
    }
    wafer_.push_back(wafer(id));
    data_.push_back(static_cast<unsigned>(sum.hwPt()));
    pt_.push_back(static_cast<float>(sum.pt()));
    mipPt_.push_back(static_cast<float>(sum.mipPt()));
    energy_.push_back(static_cast<float>(sum.energy()));
    eta_.push_back(static_cast<float>(sum.eta()));
    phi_.push_back(static_cast<float>(sum.phi()));
    x_.push_back(sum.position().x());
    y_.push_back(sum.position().y());
    z_.push_back(sum.position().z());
  }

  VexelTriggerTools triggerTools_;
  edm::EDGetTokenT<Sums> sumsToken_;
  int n_ = 0;
  std::vector<unsigned> id_;
  std::vector<int> subdet_, zside_, layer_, wafer_, wafertype_;
  std::vector<unsigned> data_;
  std::vector<float> pt_, mipPt_, energy_, eta_, phi_, x_, y_, z_;
};

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexTriggerSums, "VexelTriggerNtupleVexTriggerSums");
