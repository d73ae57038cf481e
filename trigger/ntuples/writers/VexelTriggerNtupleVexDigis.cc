// Digi ntuple: one row per silicon digi (EE then front hadronic, "vexdigi_" branches) and per
// scintillator digi ("bhdigi_" branches): decoded id, position, and for each selected bunch
// crossing n the data bits and ADC-mode flag of sample n ("..._data_BXn", "..._isadc_BXn"); on
// request the summed simulated energy of the cell.
//
// A frame holding fewer samples than a selected crossing needs gives data 0 and isadc 0 for the
// missing samples, with one warning for the job ("VexelTriggerNtupleVexDigis").

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/framework/MessageLogger.h"
#include "trigger/ntuples/base/VexelTriggerNtupleBase.h"
#include "trigger/ntuples/writers/NtupleWriterTools.h"

namespace {

  // The buffers of one section's rows.
  struct DigiRows {
    // Set in fill() from the collection sizes, not counted up row by row, so each digi has to
    // yield exactly one row.
    int n = 0;
    // Silicon rows leave ieta and iphi empty, and scintillator rows leave the wafer and cell
    // vectors empty; bookSection() makes no branches for the unused ones.
    std::vector<int> id, subdet, zside, layer, wafertype, waferu, waferv, cellu, cellv, ieta, iphi;
    std::vector<float> eta, phi, z, simenergy;
    // The outer index k is the position in digiBXselect_, not the crossing number. The outer size
    // is set once in initialize().
    std::vector<std::vector<unsigned>> data;  // one inner vector per selected crossing
    std::vector<std::vector<int>> isadc;

    void clear() {
      n = 0;
      for (auto* v : {&id, &subdet, &zside, &layer, &wafertype, &waferu, &waferv, &cellu, &cellv, &ieta, &iphi})
        v->clear();
      for (auto* v : {&eta, &phi, &z, &simenergy})
        v->clear();
      // Empties the inner vectors but keeps the outer one: its elements are the buffers booked as
      // branches, and appendSamples() indexes them by k without resizing.
      for (auto& v : data)
        v.clear();
      for (auto& v : isadc)
        v.clear();
    }
    // Allocates ahead for the known number of rows, skipping the vectors the section does not use.
    // It changes capacity only, so the rows still come from push_back.
    void reserve(std::size_t rows, bool silicon) {
      for (auto* v : {&id, &subdet, &zside, &layer})
        v->reserve(rows);
      if (silicon) {
        for (auto* v : {&wafertype, &waferu, &waferv, &cellu, &cellv})
          v->reserve(rows);
      } else {
        ieta.reserve(rows);
        iphi.reserve(rows);
      }
      for (auto* v : {&eta, &phi, &z, &simenergy})
        v->reserve(rows);
      for (auto& v : data)
        v.reserve(rows);
      for (auto& v : isadc)
        v.reserve(rows);
    }
  };

}  // namespace

// Writes two independent sets of rows, one for both silicon sections and one for the scintillator.
// The constructor checks the crossing selection, initialize() sizes and books the buffers, and
// fill() appends each digi through appendCommon() and appendSamples(), plus the fields of its own
// section. The selection fixes both the number of sample buffers and their branch names, so it
// must not change after construction.
class VexelTriggerNtupleVexDigis : public VexelTriggerNtupleBase {
public:
  explicit VexelTriggerNtupleVexDigis(const edm::ParameterSet& conf);

  void initialize(TTree& tree, const edm::ParameterSet& conf, edm::ConsumesCollector&& collector) override;
  void fill(const edm::Event& event, const edm::EventSetup& setup) override;
  void clear() override;

private:
  static std::vector<unsigned> checkedSelection(std::vector<unsigned> bx);
  void bookSection(TTree& tree, const std::string& stem, DigiRows& rows, bool silicon);
  void appendCommon(DigiRows& rows, const VexDigiFrame& digi, const VexelGeometry& geometry);
  void appendSamples(DigiRows& rows, const VexDigiFrame& digi);
  void appendSilicon(const VexDigiFrame& digi, const VexelGeometry& geometry,
                     const vexel_ntuple::SimEnergyMaps::Map& sim);

  edm::EDGetTokenT<VexFrameCollection> eeToken_, fhToken_, bhToken_;
  bool isSimhitComp_;
  // Declared and filled only when isSimhitComp_ is set; otherwise its maps stay empty and are not
  // looked up.
  vexel_ntuple::SimEnergyMaps simHits_;
  // Not empty, ascending, without duplicates and with values from 0 to 4, as checkedSelection()
  // ensures. Position k here goes with data[k] and isadc[k].
  std::vector<unsigned> digiBXselect_;
  VexelTriggerTools triggerTools_;
  DigiRows silicon_;
  DigiRows scintillator_;
  edm::ESHandle<VexelTriggerGeometryBase> triggerGeometry_;
  // clear() leaves this flag alone, so it lasts beyond the event and the warning is not repeated.
  bool warnedShortFrame_ = false;
};

// The selection is checked while the members are initialised, so a bad one throws before any
// branch is booked.
VexelTriggerNtupleVexDigis::VexelTriggerNtupleVexDigis(const edm::ParameterSet& conf)
    : isSimhitComp_(conf.getParameter<bool>("isSimhitComp")),
      digiBXselect_(checkedSelection(conf.getParameter<std::vector<unsigned>>("digiBXselect"))) {}

// Works on its own copy and returns it sorted: {3, 1} becomes {1, 3}, while {}, {5} and {2, 2}
// throw.
std::vector<unsigned> VexelTriggerNtupleVexDigis::checkedSelection(std::vector<unsigned> bx) {
  constexpr unsigned kSamples = 5;
  // Must come before the range check, because max_element returns the end iterator for an empty
  // vector and that may not be dereferenced.
  if (bx.empty())
    throw vyr::Exception("BadInitialization") << "digiBXselect vector is empty";
  if (*std::max_element(bx.begin(), bx.end()) > kSamples - 1)
    throw vyr::Exception("BadInitialization")
        << "digiBXselect vector requests a BX outside of maximum size of digis (" << kSamples << " BX)";
  // adjacent_find compares neighbours only, so equal values must first be brought together. The
  // sorted order also becomes the order of the sample branches.
  std::sort(bx.begin(), bx.end());
  if (std::adjacent_find(bx.begin(), bx.end()) != bx.end())
    throw vyr::Exception("BadInitialization") << "digiBXselect vector contains duplicate BX values";
  return bx;
}

void VexelTriggerNtupleVexDigis::initialize(TTree& tree, const edm::ParameterSet& conf,
                                            edm::ConsumesCollector&& collector) {
  eeToken_ = collector.consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("VexDigisEE"));
  fhToken_ = collector.consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("VexDigisFH"));
  bhToken_ = collector.consumes<VexFrameCollection>(conf.getParameter<edm::InputTag>("VexDigisBH"));
  // The sim-hit tags are read from the configuration only in this case, so a job without the
  // comparison need not give them.
  if (isSimhitComp_)
    simHits_.declare(conf, collector);
  // Has to precede the booking: bookSection() passes on the inner vectors by position, and a later
  // resize could move them.
  for (DigiRows* rows : {&silicon_, &scintillator_}) {
    rows->data.resize(digiBXselect_.size());
    rows->isadc.resize(digiBXselect_.size());
  }
  bookSection(tree, "vexdigi", silicon_, true);
  bookSection(tree, "bhdigi", scintillator_, false);
}

void VexelTriggerNtupleVexDigis::bookSection(TTree& tree, const std::string& stem, DigiRows& rows, bool silicon) {
  bookScalar(tree, branchName(stem, "n"), rows.n);
  bookVector(tree, branchName(stem, "id"), rows.id);
  bookVector(tree, branchName(stem, "subdet"), rows.subdet);
  bookVector(tree, branchName(stem, "zside"), rows.zside);
  bookVector(tree, branchName(stem, "layer"), rows.layer);
  if (silicon) {
    bookVector(tree, branchName(stem, "wafertype"), rows.wafertype);
  } else {
    bookVector(tree, branchName(stem, "ieta"), rows.ieta);
    bookVector(tree, branchName(stem, "iphi"), rows.iphi);
  }
  bookVector(tree, branchName(stem, "eta"), rows.eta);
  bookVector(tree, branchName(stem, "phi"), rows.phi);
  bookVector(tree, branchName(stem, "z"), rows.z);
  // The branch is named after the crossing and the buffer is chosen by position. A selection of
  // {1, 3} books data_BX1 on data[0] and data_BX3 on data[1].
  for (std::size_t k = 0; k < digiBXselect_.size(); ++k) {
    const std::string bx = std::to_string(digiBXselect_[k]);
    bookVector(tree, branchName(stem, "data_BX" + bx), rows.data[k]);
    bookVector(tree, branchName(stem, "isadc_BX" + bx), rows.isadc[k]);
  }
  if (silicon) {
    bookVector(tree, branchName(stem, "waferu"), rows.waferu);
    bookVector(tree, branchName(stem, "waferv"), rows.waferv);
    bookVector(tree, branchName(stem, "cellu"), rows.cellu);
    bookVector(tree, branchName(stem, "cellv"), rows.cellv);
  }
  if (isSimhitComp_)
    bookVector(tree, branchName(stem, "simenergy"), rows.simenergy);
}

void VexelTriggerNtupleVexDigis::fill(const edm::Event& event, const edm::EventSetup& setup) {
  static constexpr const char* kName = "VexelTriggerNtupleVexDigis";
  triggerGeometry_ = vexel_ntuple::triggerGeometry(setup);
  const auto& ee = event.get(eeToken_);
  const auto& fh = event.get(fhToken_);
  const auto& bh = event.get(bhToken_);
  triggerTools_.eventSetup(setup);
  // Comes after the tools' eventSetup(), since the mapping from simulated to reconstructed ids
  // uses them.
  if (isSimhitComp_)
    simHits_.fill(event, triggerTools_, *triggerGeometry_, kName);
  // Also sets both row counts to 0, so it has to run before they are assigned below.
  clear();
  // EE and front hadronic digis share one set of rows, so the count is their sum. With 3 EE and 2
  // front hadronic digis, rows 0-2 are EE and rows 3-4 front hadronic.
  silicon_.n = static_cast<int>(ee.size() + fh.size());
  silicon_.reserve(ee.size() + fh.size(), true);
  scintillator_.n = static_cast<int>(bh.size());
  scintillator_.reserve(bh.size(), false);
  using vexel_ntuple::Section;
  // The section geometry is fetched outside the loop, so one that is missing throws even when the
  // section has no digis.
  const auto& eeGeometry = vexel_ntuple::sectionGeometry(*triggerGeometry_, Section::EE, kName);
  for (const auto& digi : ee)
    appendSilicon(digi, eeGeometry, simHits_.ee());
  const auto& hsiGeometry = vexel_ntuple::sectionGeometry(*triggerGeometry_, Section::HSi, kName);
  for (const auto& digi : fh)
    appendSilicon(digi, hsiGeometry, simHits_.fh());
  const auto& hscGeometry = vexel_ntuple::sectionGeometry(*triggerGeometry_, Section::HSc, kName);
  for (const auto& digi : bh) {
    appendCommon(scintillator_, digi, hscGeometry);
    appendSamples(scintillator_, digi);
    const VexScintillatorDetId tile(digi.id());
    scintillator_.ieta.push_back(tile.ring());
    scintillator_.iphi.push_back(tile.iphi());
    // simenergy is pushed under the same condition as its branch is booked. A tile without
    // simulated hits gets 0, which keeps the rows aligned.
    if (isSimhitComp_)
      scintillator_.simenergy.push_back(
          static_cast<float>(vexel_ntuple::SimEnergyMaps::find(simHits_.bh(), digi.id().rawId())));
  }
}

void VexelTriggerNtupleVexDigis::appendCommon(DigiRows& rows, const VexDigiFrame& digi, const VexelGeometry& geometry) {
  const DetId id = digi.id();
  // The branch is signed, so an id with bit 31 set, that is a detector code of 8 or more, shows as
  // a negative number. Converting it back to 32-bit unsigned gives the raw id again.
  rows.id.push_back(static_cast<int>(id.rawId()));
  rows.subdet.push_back(vexel_ntuple::detectorCode(id.rawId()));
  rows.zside.push_back(triggerTools_.zside(id));
  rows.layer.push_back(static_cast<int>(triggerTools_.layerWithOffset(id)));
  const GlobalPoint position = geometry.getPosition(id);
  rows.eta.push_back(vexel_ntuple::positionEta(position));
  rows.phi.push_back(vexel_ntuple::positionPhi(position));
  rows.z.push_back(position.z());
}

// Adds one element to data[k] and isadc[k] for each selected crossing, whether or not the frame
// has that sample. For a selection of {2, 4} and a frame of 3 samples, k = 0 reads sample 2 and k
// = 1 takes the short-frame branch.
void VexelTriggerNtupleVexDigis::appendSamples(DigiRows& rows, const VexDigiFrame& digi) {
  for (std::size_t k = 0; k < digiBXselect_.size(); ++k) {
    const int n = static_cast<int>(digiBXselect_[k]);
    if (n >= digi.size()) {
      if (!warnedShortFrame_) {
        warnedShortFrame_ = true;
        edm::LogWarning("VexelTriggerNtupleVexDigis")
            << "digi 0x" << std::hex << digi.id().rawId() << std::dec << " has " << digi.size()
            << " samples, no sample " << n << ": written as data 0, isadc 0 (further short frames are not reported)";
      }
      // The zeros hold the place of the missing sample; without them later digis would move up a
      // row in this crossing's vectors.
      rows.data[k].push_back(0);
      rows.isadc[k].push_back(0);
      continue;
    }
    const std::uint32_t word = digi[n].raw();
    // The low 12 bits are the data, 0 to 4095. Bit 30 is the inverse of the flag written:
    // 0x00000123 gives data 291 with isadc 1, and 0x40000123 gives data 291 with isadc 0.
    rows.data[k].push_back(word & 0xFFF);
    rows.isadc[k].push_back(((word >> 30) & 1) ? 0 : 1);
  }
}

// Adds the common and sample columns first, then the wafer and cell fields cut straight from the
// raw id. The caller must pass the geometry and energy map of the digi's own section.
void VexelTriggerNtupleVexDigis::appendSilicon(const VexDigiFrame& digi, const VexelGeometry& geometry,
                                               const vexel_ntuple::SimEnergyMaps::Map& sim) {
  appendCommon(silicon_, digi, geometry);
  appendSamples(silicon_, digi);
  const std::uint32_t id = digi.id().rawId();
  silicon_.wafertype.push_back(static_cast<int>((id >> 26) & 0x3));
  // Bits 10-13 are the magnitude and bit 14 the sign, so bits 14-10 reading 10011 give -3. waferv
  // is laid out the same way five bits higher.
  silicon_.waferu.push_back(vexel_ntuple::signedField(id, 10, 14));
  silicon_.waferv.push_back(vexel_ntuple::signedField(id, 15, 19));
  // Two unsigned five-bit fields, 0 to 31 each. If the low ten bits of the id are 0x0A3, cellu is
  // 3 and cellv is 5.
  silicon_.cellu.push_back(static_cast<int>(id & 0x1F));
  silicon_.cellv.push_back(static_cast<int>((id >> 5) & 0x1F));
  if (isSimhitComp_)
    silicon_.simenergy.push_back(static_cast<float>(vexel_ntuple::SimEnergyMaps::find(sim, id)));
}

// Resets the rows of both sections but keeps the selection and the number of sample buffers, so
// the writer is ready for the next event.
void VexelTriggerNtupleVexDigis::clear() {
  silicon_.clear();
  scintillator_.clear();
}

EDM_REGISTER_PLUGIN(VexelTriggerNtupleFactory, VexelTriggerNtupleVexDigis, "VexelTriggerNtupleVexDigis");
