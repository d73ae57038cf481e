/*
 * Translates raw ids between cells, trigger cells and modules by bit arithmetic and two mapping
 * files, and averages cell positions. Initialisation has a fixed order: layer counts first, since
 * the file checks and packed keys need them, then the wafer, module and link tables, then the
 * scintillator slots, whose construction already runs the tile-to-module lookup. Upward lookups
 * compose ids directly; downward ones share two templates that visit the members of a trigger cell
 * or module. Some const methods still write, to the missing-wafer cache and the position caches.
 */
#include "trigger/frontend/geometry/VexelTriggerGeometryV9Imp2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/ProwTriggerDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/dataformats/VexelDetId.h"
#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"

namespace {
  constexpr unsigned kDetEE = DetId::VexelEE;
  constexpr unsigned kDetHSi = DetId::VexelHSi;
  constexpr unsigned kDetHSc = DetId::VexelHSc;
  constexpr unsigned kDetForward = DetId::Forward;
  constexpr unsigned kDetTrigger = DetId::VexelTrigger;

  constexpr unsigned detOf(unsigned id) { return id >> 28; }
  constexpr unsigned subdetOf(unsigned id) { return (id >> 25) & 0x7; }         // forward ids
  // Trigger-cell ids use two bits here where forward ids use three, so the detector number has to
  // be checked before either function is applied, as the two predicates below do.
  constexpr unsigned triggerSubdetOf(unsigned id) { return (id >> 25) & 0x3; }  // trigger-cell ids
  constexpr bool isProwCellOrModule(unsigned id) { return detOf(id) == kDetForward && subdetOf(id) == Prow; }
  constexpr bool isProwTriggerCell(unsigned id) {
    return detOf(id) == kDetTrigger && triggerSubdetOf(id) == ProwTrigger;
  }
  // Bits 8 to 17, the same place where packLayerModuleId puts the module number, so the two must
  // change together.
  constexpr unsigned moduleNumberOf(unsigned id) { return (id >> 8) & 0x3FF; }

  // Trigger-cell coordinates of cell (u, v) of a wafer with fold divisor d and N cells a side.
  inline std::pair<int, int> fold(int u, int v, int d, int n) {
    int tu = u / d, tv = v / d;
    if (u < n && u <= v)
      tv = tu + (v - u) / d;
    else if (u < n || v < n)  // u < N and u > v, or u >= N and v < N
      tu = (u - v % d - 1) / d + 1;
    return {tu, tv};
  }

  // The pointer is dereferenced without a check, so callers must first make sure that the section
  // exists.
  const VexelBlueprintConstants& constantsOf(const VexelGeometry* g) { return g->topology().dddConstants(); }

  // Reads records of signed 16-bit integers, white space separated, from a mapping file.
  class MappingReader {
  public:
    // A directory is refused before opening, because on some platforms a stream opens on one
    // without complaint and fails only at the first read. It then ends up in the same exception as
    // a file that cannot be opened.
    MappingReader(const std::string& path, const char* fileKind) : path_(path), kind_(fileKind) {
      if (!std::filesystem::is_directory(path))
        in_.open(path);
      if (!in_.is_open())
        throw vyr::Exception("MissingDataFile") << "Cannot open VexelTriggerGeometry " << kind_ << " file\n";
    }

    // Fills the n variables of the next record. False at the end of the stream, also when the
    // last record is incomplete. A token that is not a 16-bit integer throws "BadGeometryFile";
    // the variable it was meant for then holds 0 (not a number) or the nearest 16-bit bound.
    bool next(int* vars, int n) {
      for (int i = 0; i < n; ++i) {
        // Running out of input ends the loop of the caller normally; a stream that stopped for
        // another reason is reported, so a read error cannot pass for a shorter file.
        if (!(in_ >> token_)) {
          if (in_.bad() || !in_.eof())
            fail(vars, n, "the file cannot be read");
          return false;
        }
        const char* begin = token_.data();
        const char* end = begin + token_.size();
        // std::from_chars does not accept a leading plus sign, so it is skipped here. A lone plus
        // leaves nothing to parse and is reported as not an integer.
        if (begin != end && *begin == '+')
          ++begin;
        int16_t value = 0;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc::result_out_of_range) {
          // The variable is set before fail is called because fail prints all the variables. The
          // first character of the token tells which bound was passed: 40000 is shown as 32767 and
          // -40000 as -32768.
          vars[i] = token_[0] == '-' ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int16_t>::max();
          fail(vars, n, "value '" + token_ + "' is outside the 16-bit range");
        }
        // Checking that parsing stopped at the end of the token rejects text such as 12ab, which
        // would otherwise be read as 12.
        if (ec != std::errc() || ptr != end) {
          vars[i] = 0;
          fail(vars, n, "'" + token_ + "' is not an integer");
        }
        vars[i] = value;
      }
      ++records_;
      return true;
    }

    // Variables behind the one that failed still hold what the caller had in them, usually the
    // values of the previous record, and are printed with the rest.
    [[noreturn]] void fail(const int* vars, int n, const std::string& why) const {
      vyr::Exception e("BadGeometryFile");
      e << "Error reading " << kind_ << " '";
      for (int i = 0; i < n; ++i)
        e << (i ? " " : "") << vars[i];
      e << "' \n";
      e.addContext("in '" + path_ + "', record " + std::to_string(records_ + 1) + ": " + why);
      throw e;
    }

  private:
    std::string path_;
    const char* kind_;
    std::ifstream in_;
    std::string token_;
    unsigned long records_ = 0;
  };
}  // namespace

VexelTriggerGeometryV9Imp2::VexelTriggerGeometryV9Imp2(const edm::ParameterSet& conf)
    : VexelTriggerGeometryBase(conf),
      hSc_triggercell_size_(conf.getParameter<unsigned>("ScintillatorTriggerCellSize")),
      hSc_module_size_(conf.getParameter<unsigned>("ScintillatorModuleSize")),
      hSc_links_per_module_(conf.getParameter<unsigned>("ScintillatorLinksPerModule")),
      l1tModulesMapping_(conf.getParameter<edm::FileInPath>("L1TModulesMapping")),
      l1tLinksMapping_(conf.getParameter<edm::FileInPath>("L1TLinksMapping")) {
  // A size of 0 would divide by zero in every scintillator lookup. A trigger cell holds at most
  // as many tile rings as a ring index can count, and a module at most as many tiles in phi as
  // a phi index can count: larger sizes describe nothing the geometry can hold, and would make
  // the cell loops of a module or trigger cell run for ages.
  const unsigned long long tilesPerModule = (unsigned long long)hSc_triggercell_size_ * hSc_module_size_;
  // The product was formed in 64 bits: in 32 bits two sizes of 65536 would wrap to 0 and pass the
  // last comparison. Later code relies on these limits and divides by both sizes without checking.
  if (hSc_triggercell_size_ == 0 || hSc_module_size_ == 0 ||
      hSc_triggercell_size_ > unsigned(VexScintillatorDetId::kRingMask) ||
      hSc_module_size_ > unsigned(VexScintillatorDetId::kRingMask) ||
      tilesPerModule > unsigned(VexScintillatorDetId::kPhiMask))
    throw vyr::Exception("BadConfiguration")
        << "VexelTriggerGeometryV9Imp2: \"ScintillatorTriggerCellSize\" (" << hSc_triggercell_size_
        << ") and \"ScintillatorModuleSize\" (" << hSc_module_size_ << ") must be from 1 to "
        << VexScintillatorDetId::kRingMask << ", with a product of at most " << VexScintillatorDetId::kPhiMask
        << " tiles";
  // Wafer equivalent of a scintillator module: the ceiling of M^2 / 48.
  const unsigned m2 = hSc_module_size_ * hSc_module_size_;
  // Rounding may go either way, so the next line adds one when the rounded value is too small. For
  // M = 10, 100 / 48 rounds to 2, and 100 > 96 makes it 3; for M = 12, 144 / 48 is exactly 3 and
  // stays.
  const unsigned x = unsigned(std::round(float(m2) / 48.f));
  hSc_wafers_per_module_ = m2 > 48 * x ? x + 1 : x;
  for (unsigned m : conf.getParameter<std::vector<unsigned>>("DisconnectedModules"))
    disconnected_modules_.insert(m);
  for (unsigned l : conf.getParameter<std::vector<unsigned>>("DisconnectedLayers"))
    disconnected_layers_.insert(l);
}

// The section pointers are stored as given and used by later lookups, so the sections must outlive
// this object. The scintillator section may be null, in which case its ids lead to no module; the
// other two are required.
void VexelTriggerGeometryV9Imp2::initialize(const VexelGeometry* ee, const VexelGeometry* hsi,
                                            const VexelGeometry* hsc) {
  eeGeometry_ = ee;
  hsiGeometry_ = hsi;
  hscGeometry_ = hsc;
  prowGeometry_ = nullptr;
  setWithProw(false);
  prowLayers_ = 0;
  // A table holding just entry 0 makes triggerLayer answer 0 for any Prow trigger cell.
  prow_trigger_layers_.assign(1, 0);
  buildTriggerLayers();
  fillMaps();
  buildScintillatorModuleRows();
}

// A null Prow section is accepted and leaves the flag off and the layer count at 0. The Prow steps
// can come last because the tables built before them do not use the Prow layer count.
void VexelTriggerGeometryV9Imp2::initialize(const VexelGeometry* ee, const VexelGeometry* hsi, const VexelGeometry* hsc,
                                            const VexelGeometry* prow) {
  eeGeometry_ = ee;
  hsiGeometry_ = hsi;
  hscGeometry_ = hsc;
  prowGeometry_ = prow;
  // The Prow flag tells the trigger tools to count the Prow layers; without it every Prow
  // primitive downstream would meet a zero layer count.
  setWithProw(prow != nullptr);
  buildTriggerLayers();
  fillMaps();
  buildScintillatorModuleRows();
  prowLayers_ = prow ? constantsOf(prow).layers(true) : 0;
  prow_trigger_layers_.resize(prowLayers_ + 1);
  // Prow layers are numbered as they are, without the gaps that DisconnectedLayers makes in the
  // main table.
  for (unsigned i = 0; i <= prowLayers_; ++i)
    prow_trigger_layers_[i] = i;
}

// Layers are counted through both silicon sections, EE first, and the connected ones are numbered
// without gaps. With five layers of which the second is disconnected, layers 1 to 5 become 1, 0,
// 2, 3, 4 and the last trigger layer is 4. Entry 0 stays 0, so an id without a layer maps to none.
void VexelTriggerGeometryV9Imp2::buildTriggerLayers() {
  if (!eeGeometry_ || !hsiGeometry_)
    throw vyr::Exception("VexelTriggerGeometry")
        << "VexelTriggerGeometryV9Imp2::initialize needs the EE and the silicon hadronic section geometries";
  eeLayers_ = constantsOf(eeGeometry_).layers(true);
  totalLayers_ = eeLayers_ + constantsOf(hsiGeometry_).layers(true);
  trigger_layers_.assign(totalLayers_ + 1, 0);
  unsigned next = 1;
  for (unsigned layer = 1; layer <= totalLayers_; ++layer)
    trigger_layers_[layer] = disconnected_layers_.count(layer) ? 0 : next++;
  lastTriggerLayer_ = next - 1;
}

// Reads the wafer-to-module file and then the link file. The order matters, because the link loop
// asks module_to_wafers_ whether a module has any wafers.
void VexelTriggerGeometryV9Imp2::fillMaps() {
  int vars[4] = {0, 0, 0, 0};  // layer, wafer u, wafer v, module
  // Each entry starts as kNoModule, since 0 is a legal module number and could not mark a missing
  // wafer.
  wafer_to_module_dense_.assign(1u << 16, kNoModule);
  {
    MappingReader reader(l1tModulesMapping_.fullPath(), "L1TModulesMapping");
    while (reader.next(vars, 4)) {
      const int layer = vars[0], u = vars[1], v = vars[2], module = vars[3];
      if (layer < 1 || unsigned(layer) > totalLayers_)
        reader.fail(vars, 4, "layer " + std::to_string(layer) + " is outside 1.." + std::to_string(totalLayers_));
      // The packed key keeps four bits for each magnitude, so coordinates have to be checked
      // before packing; a value that is too large would silently turn into another wafer.
      if (std::abs(u) > VexSiliconDetId::kMaxWafer || std::abs(v) > VexSiliconDetId::kMaxWafer)
        reader.fail(vars, 4, "wafer coordinates beyond +-" + std::to_string(VexSiliconDetId::kMaxWafer));
      if (module < 0)
        reader.fail(vars, 4, "negative module number");
      if (module > int(kMaxModule))
        reader.fail(vars, 4,
                    "module number " + std::to_string(module) + " is above " + std::to_string(kMaxModule) +
                        " (the module key holds 10 bits)");
      const unsigned waferKey = packLayerWaferId(layer, u, v);
      // The first record of a wafer wins: emplace does not overwrite, and the dense table is
      // written only when the map took the entry, so the two agree when a wafer is listed twice.
      if (wafer_to_module_.emplace(waferKey, unsigned(module)).second)
        wafer_to_module_dense_[denseWaferIndex(waferKey)] = unsigned(module);
      module_to_wafers_.emplace(packLayerModuleId(layer, module), packWaferId(u, v));
    }
  }
  // The starting values matter only for the text of an error raised while the first record is
  // still being read, since fail prints all three variables.
  int links[3] = {vars[0], vars[3], 0};  // layer, module, links
  MappingReader reader(l1tLinksMapping_.fullPath(), "L1TLinksMapping");
  while (reader.next(links, 3)) {
    const int layer = links[0], module = links[1];
    if (layer < 1 || unsigned(layer) > totalLayers_)
      reader.fail(links, 3, "layer " + std::to_string(layer) + " is outside 1.." + std::to_string(totalLayers_));
    // Negative numbers are stopped here because both values are converted to unsigned further
    // down, where -1 would become a huge link count.
    if (module < 0 || links[2] < 0)
      reader.fail(links, 3, "negative module number or link count");
    if (module > int(kMaxModule))
      reader.fail(links, 3,
                  "module number " + std::to_string(module) + " is above " + std::to_string(kMaxModule) +
                      " (the module key holds 10 bits)");
    const unsigned key = packLayerModuleId(layer, module);
    if (module_to_wafers_.find(key) == module_to_wafers_.end())
      links[2] = 0;  // a module without wafers has no links
    // One module number above 127 anywhere in the file widens the mask for the whole geometry, and
    // getLinksInModule then applies it to each lookup.
    if (module > 127)
      sector0_mask_ = 0xff;
    links_per_module_.emplace(key, unsigned(links[2]));
  }
}

// Needed before initialising again, because fillMaps adds to the wafer maps without clearing them,
// and wafers still in wafer_to_module_ would not be written to the dense table. Containers are
// cleared and slots are reset with relaxed stores, so no other thread may be using the geometry
// meanwhile.
void VexelTriggerGeometryV9Imp2::reset() {
  wafer_to_module_.clear();
  wafer_to_module_dense_.clear();
  module_to_wafers_.clear();
  cache_missing_wafers_.clear();
  cache_module_positions_.clear();
  for (std::size_t i = 0; i < kSiliconModuleSlots; ++i)
    silicon_module_positions_[i].state.store(ModulePositionSlot::kEmpty, std::memory_order_relaxed);
  for (std::size_t i = 0; i < scintillatorModuleSlots_; ++i)
    scintillator_module_positions_[i].state.store(ModulePositionSlot::kEmpty, std::memory_order_relaxed);
}

// Finds, for each side and layer, the largest module ring and phi index that a valid tile leads
// to, and reserves a block of rings x phis position slots for it. The mapping must already work at
// this point, since each tile goes through the same lookups that callers use.
void VexelTriggerGeometryV9Imp2::buildScintillatorModuleRows() {
  // The module of every tile gives the module rings and phi indices of each side and layer.
  scintillator_module_rows_.assign(2 * (VexScintillatorDetId::kLayerMask + 1), ScintillatorModuleRow{});
  scintillator_module_positions_.reset();
  scintillatorModuleSlots_ = 0;
  if (!hscGeometry_)
    return;
  std::vector<bool> mixed(scintillator_module_rows_.size(), false);
  for (const DetId& id : hscGeometry_->getValidDetIds()) {
    const unsigned module = getModuleFromTriggerCell(getTriggerCellFromCell(id.rawId()));
    // A tile without a module yields id 0, which fails this test and adds nothing to the table.
    if (detOf(module) != kDetHSc)
      continue;
    const VexScintillatorDetId m(module);
    // Rows of the positive side come first and those of the negative side follow after kLayerMask
    // + 1 entries; scintillatorModuleSlot computes the same index.
    const std::size_t r = std::size_t(m.zside() < 0) * (VexScintillatorDetId::kLayerMask + 1) + unsigned(m.layer());
    ScintillatorModuleRow& row = scintillator_module_rows_[r];
    if (row.type >= 0 && row.type != m.type())
      mixed[r] = true;
    row.type = m.type();
    row.rings = std::max(row.rings, unsigned(m.ring()));
    row.phis = std::max(row.phis, unsigned(m.iphi()));
  }
  for (std::size_t r = 0; r < scintillator_module_rows_.size(); ++r) {
    ScintillatorModuleRow& row = scintillator_module_rows_[r];
    // A row keeps a single tile type, so two modules that differ only in type would share a slot.
    // A row with mixed types is therefore emptied, and its modules use the concurrent map instead.
    if (mixed[r])
      row = ScintillatorModuleRow{};
    // Blocks lie one after the other: a row of 2 rings and 24 phis starting at 100 covers slots
    // 100 to 147, and the next row starts at 148.
    row.first = unsigned(scintillatorModuleSlots_);
    scintillatorModuleSlots_ += std::size_t(row.rings) * row.phis;
  }
  scintillator_module_positions_.reset(new ModulePositionSlot[scintillatorModuleSlots_]);
}

int VexelTriggerGeometryV9Imp2::scintillatorModuleSlot(unsigned module) const {
  // Module ids as getModuleFromTriggerCell makes them: no trigger, SiPM or spare flag.
  if (detOf(module) != kDetHSc || (module & 0x01C00000u) != 0 || scintillator_module_rows_.empty())
    return -1;
  const VexScintillatorDetId m(module);
  const ScintillatorModuleRow& row =
      scintillator_module_rows_[std::size_t(m.zside() < 0) * (VexScintillatorDetId::kLayerMask + 1) +
                                unsigned(m.layer())];
  const unsigned ring = unsigned(m.ring()), phi = unsigned(m.iphi());
  // Anything outside the block of its row gets -1, which sends getModulePosition to the concurrent
  // map; without this check the formula below could land in the block of another row.
  if (row.type != m.type() || ring < 1 || ring > row.rings || phi < 1 || phi > row.phis)
    return -1;
  // For first = 100 and 24 phis, ring 2 and phi 3 give 100 + 24 + 2 = 126.
  return int(row.first + (ring - 1) * row.phis + (phi - 1));
}

// Stores magnitudes and signs separately: u in bits 10 to 13 with its sign in bit 14, v in bits 15
// to 18 with its sign in bit 19. Wafer (-3, 5) becomes 3072 + 16384 + 163840 = 183296, and
// unpackWaferId turns that back into (-3, 5). Magnitudes above 15 do not fit.
unsigned VexelTriggerGeometryV9Imp2::packWaferId(int waferU, int waferV) {
  const unsigned au = unsigned(std::abs(waferU)) & 0xF, av = unsigned(std::abs(waferV)) & 0xF;
  return (au << 10) | (unsigned(waferU < 0) << 14) | (av << 15) | (unsigned(waferV < 0) << 19);
}

std::pair<int, int> VexelTriggerGeometryV9Imp2::unpackWaferId(unsigned wafer) {
  const int au = (wafer >> 10) & 0xF, av = (wafer >> 15) & 0xF;
  return {((wafer >> 14) & 1) ? -au : au, ((wafer >> 19) & 1) ? -av : av};
}

// Takes a layer counted through both silicon sections and splits it: if EE had 26 layers, layer 30
// would become layer 4 of the hadronic section. The result is a key for the wafer tables, not a
// detector id.
unsigned VexelTriggerGeometryV9Imp2::packLayerWaferId(unsigned layer, int waferU, int waferV) const {
  const bool ee = layer <= eeLayers_;
  const unsigned section = ee ? VexEE : VexHEF;
  const unsigned sectionLayer = ee ? layer : layer - eeLayers_;
  return (section << 25) | ((sectionLayer & 0x1F) << 20) | packWaferId(waferU, waferV);
}

// The layer sits one bit lower than in packLayerWaferId, so keys of the two kinds must not be
// mixed. Building and looking up module_to_wafers_ and links_per_module_ both go through this
// function.
unsigned VexelTriggerGeometryV9Imp2::packLayerModuleId(unsigned layer, unsigned module) const {
  const bool ee = layer <= eeLayers_;
  const unsigned section = ee ? VexEE : VexHEF;
  const unsigned sectionLayer = ee ? layer : layer - eeLayers_;
  return (section << 25) | ((sectionLayer & 0x1F) << 19) | ((module & 0x3FF) << 8);
}

// Gives the layer counted through both silicon sections, the numbering that the mapping files and
// DisconnectedLayers use. Each kind of id keeps its layer at a different bit position. Silicon
// cell ids are not handled and give 0; convert them to a trigger cell or module first.
unsigned VexelTriggerGeometryV9Imp2::layerWithOffset(unsigned id) const {
  switch (detOf(id)) {
    case kDetTrigger: {
      const unsigned layer = (id >> 18) & 0x1F;
      switch (triggerSubdetOf(id)) {
        case ProwTrigger:
        case VexelEETrigger:
          return layer;
        case VexelHSiTrigger:
          return eeLayers_ + layer;
        default:
          return 0;
      }
    }
    case kDetHSc:
      return eeLayers_ + ((id >> 17) & 0x1F);
    case kDetForward: {
      const unsigned sub = subdetOf(id);
      if (sub == VexEE)
        return (id >> 19) & 0x1F;
      if (sub == VexHEF || sub == VexHEB)
        return eeLayers_ + ((id >> 19) & 0x1F);
      // Prow ids store the layer counted from 0 in three bits, so one is added; no EE offset
      // applies.
      if (sub == Prow)
        return ((id >> 20) & 0x7) + 1;
      return 0;
    }
    default:
      return 0;
  }
}

const VexelGeometry* VexelTriggerGeometryV9Imp2::sectionOfDetector(unsigned det) const {
  switch (det) {
    case kDetEE:
      return eeGeometry_;
    case kDetHSi:
      return hsiGeometry_;
    case kDetHSc:
      return hscGeometry_;
    case kDetForward:
      return prowGeometry_;
    default:
      return nullptr;
  }
}

// A section that was not supplied makes its cells invalid instead of causing a null access, which
// is what lets the geometry run without scintillator or Prow.
bool VexelTriggerGeometryV9Imp2::validCellId(unsigned det, unsigned cell) const {
  const VexelGeometry* g = sectionOfDetector(det);
  return g && g->topology().valid(DetId(cell));
}

bool VexelTriggerGeometryV9Imp2::validCell(unsigned cell) const { return validCellId(detOf(cell), cell); }

// Falls back to type 0 when there is no silicon section to ask. A negative result means that the
// layer has no such wafer, and callers must test for it before using the type.
int VexelTriggerGeometryV9Imp2::detIdWaferType(unsigned det, int layer, int waferU, int waferV) const {
  const VexelGeometry* g = (det == kDetEE || det == kDetHSi) ? sectionOfDetector(det) : nullptr;
  return g ? constantsOf(g).getTypeHex(layer, waferU, waferV) : 0;
}

// Pure arithmetic on the id: nothing checks that the cell exists, so callers that need this must
// ask validCell. Ids of other kinds give 0.
unsigned VexelTriggerGeometryV9Imp2::getTriggerCellFromCell(unsigned cell) const {
  const unsigned det = detOf(cell);
  if (det == kDetHSc) {
    const VexScintillatorDetId tile(cell);
    const unsigned ring = tile.ring(), phi = tile.iphi();
    if (ring == 0 || phi == 0)  // not a tile: rings and phi bins count from 1
      return 0;
    // Rings and phi bins count from 1, hence the shift before and after dividing. With a
    // trigger-cell size of 3, rings 7 to 9 all give trigger-cell ring 3. The side travels as the
    // sign of the ring.
    const int tcRing = int((ring - 1) / hSc_triggercell_size_ + 1);
    const int tcPhi = int((phi - 1) / hSc_triggercell_size_ + 1);
    return VexScintillatorDetId(tile.type(), tile.layer(), tile.zside() < 0 ? -tcRing : tcRing, tcPhi).rawId();
  }
  if (det == kDetEE || det == kDetHSi) {
    const VexSiliconDetId si(cell);
    const int type = si.type();
    // Type 0 wafers have 12 cells a side grouped by 3 and the other types 8 grouped by 2, so both
    // end up with 4 trigger cells a side.
    const auto [tu, tv] = type == 0 ? fold(si.cellU(), si.cellV(), 3, 12) : fold(si.cellU(), si.cellV(), 2, 8);
    return VexelTriggerDetId(det == kDetEE ? VexelEETrigger : VexelHSiTrigger, si.zside(), type, si.layer(),
                             si.waferU(), si.waferV(), tu, tv)
        .rawId();
  }
  if (isProwCellOrModule(cell)) {
    const ProwDetId p(cell);
    const int type = p.type();
    const auto [tu, tv] = type == 0 ? fold(p.cellU(), p.cellV(), 3, 12) : fold(p.cellU(), p.cellV(), 2, 8);
    return ProwTriggerDetId(p.zside(), type, p.layer(), p.waferU(), p.waferV(), tu, tv).rawId();
  }
  return 0;
}

unsigned VexelTriggerGeometryV9Imp2::getModuleFromCell(unsigned cell) const {
  return getModuleFromTriggerCell(getTriggerCellFromCell(cell));
}

unsigned VexelTriggerGeometryV9Imp2::getModuleFromTriggerCell(unsigned triggerCell) const {
  const unsigned det = detOf(triggerCell);
  if (det == kDetHSc) {
    if (!hscGeometry_)
      return 0;
    const VexScintillatorDetId tc(triggerCell);
    const int first = constantsOf(hscGeometry_).getREtaRange(tc.layer()).first;
    const unsigned ring = tc.ring(), phi = tc.iphi();
    if (first < 1 || phi == 0)  // a layer without tiles, or not a trigger cell
      return 0;
    // Module rings count from the first trigger-cell ring of the layer. If the first tile ring is
    // 10 and the trigger-cell size is 3, the offset is 9 / 3 + 1 = 4; trigger-cell ring 7 with a
    // module size of 2 then falls in module ring 3 / 2 + 1 = 2.
    const unsigned offset = unsigned(first - 1) / hSc_triggercell_size_ + 1;
    // The subtraction below is unsigned, so a smaller ring would wrap around to an enormous module
    // ring.
    if (ring < offset)  // below the first trigger-cell ring of the layer: no module
      return 0;
    const int moduleRing = int((ring - offset) / hSc_module_size_ + 1);
    const int modulePhi = int((phi - 1) / hSc_module_size_ + 1);
    return VexScintillatorDetId(tc.type(), tc.layer(), tc.zside() < 0 ? -moduleRing : moduleRing, modulePhi).rawId();
  }
  // Only trigger-cell ids (detector 11) are decoded further; the "none" id 0 and ids of other
  // kinds have no module.
  if (det != kDetTrigger)
    return 0;
  const VexelTriggerDetId tc(triggerCell);
  const int subdet = tc.subdet();
  if (subdet == ProwTrigger)
    return ProwDetId(tc.zside(), tc.type(), tc.layer(), tc.waferU(), tc.waferV(), 0, 0).rawId();
  unsigned module = 0;
  if (subdet == VexelEETrigger || subdet == VexelHSiTrigger) {
    const unsigned layer = layerWithOffset(triggerCell);
    const int u = tc.waferU(), v = tc.waferV();
    const unsigned key = packLayerWaferId(layer, u, v);
    // The table is empty before initialisation and after reset, and then each wafer counts as
    // missing. A missing wafer does not give id 0: the module id is still composed, with module
    // number 0, and a warning is logged the first time that wafer is met.
    const unsigned found = wafer_to_module_dense_.empty() ? kNoModule : wafer_to_module_dense_[denseWaferIndex(key)];
    if (found != kNoModule) {
      module = found;
    } else if (cache_missing_wafers_.insert(key).second) {
      edm::LogWarning("VexelTriggerGeometry")
          << "Found missing wafer (layer=" << layer << " u=" << u << " v=" << v << ") in trigger modules mapping";
    }
  }
  // VexelDetId(section, side, layer, wafer type 1, module, cell 255), composed in place.
  const unsigned section = subdet == VexelEETrigger ? VexEE : VexHEF;
  return (kDetForward << 28) | (section << 25) | (unsigned(tc.zside() > 0) << VexelDetId::kZsideOffset) |
         (unsigned(tc.layer() & VexelDetId::kLayerMask) << VexelDetId::kLayerOffset) |
         (1u << VexelDetId::kWaferTypeOffset) | ((module & VexelDetId::kWaferMask) << VexelDetId::kWaferOffset) | 255u;
}

// Calls f with each cell of a trigger cell. Tiles are checked for validity here, while silicon and
// Prow cells are passed on unchecked, so a caller that needs existing cells must test them.
// Unknown ids call nothing.
template <typename F>
void VexelTriggerGeometryV9Imp2::forEachCellOfTriggerCell(unsigned triggerCell, F&& f) const {
  const unsigned det = detOf(triggerCell);
  if (det == kDetHSc) {
    const VexScintillatorDetId tc(triggerCell);
    const unsigned s = hSc_triggercell_size_, ring = tc.ring(), phi = tc.iphi();
    if (ring == 0 || phi == 0)
      return;
    const int sign = tc.zside() < 0 ? -1 : 1;
    // Undoes the grouping of getTriggerCellFromCell: with a size of 3, trigger-cell ring 3 covers
    // tile rings 7 to 9.
    for (unsigned r = (ring - 1) * s + 1; r <= (ring - 1) * s + s; ++r)
      for (unsigned p = (phi - 1) * s + 1; p <= (phi - 1) * s + s; ++p) {
        const unsigned tile = VexScintillatorDetId(tc.type(), tc.layer(), sign * int(r), int(p)).rawId();
        if (validCellId(kDetHSc, tile))
          f(tile);
      }
    return;
  }
  if (det != kDetTrigger)
    return;
  const VexelTriggerDetId tc(triggerCell);
  const auto& cells = VexelTriggerDetId::cellsOfTriggerCell(tc.triggerCellU(), tc.triggerCellV(), tc.type());
  switch (tc.subdet()) {
    case ProwTrigger:
      for (const auto& [u, v] : cells)
        f(ProwDetId(tc.zside(), tc.type(), tc.layer(), tc.waferU(), tc.waferV(), u, v).rawId());
      break;
    case VexelEETrigger:
    case VexelHSiTrigger: {
      const auto cellDet = tc.subdet() == VexelEETrigger ? DetId::VexelEE : DetId::VexelHSi;
      for (const auto& [u, v] : cells)
        f(VexSiliconDetId(cellDet, tc.zside(), tc.type(), tc.layer(), tc.waferU(), tc.waferV(), u, v).rawId());
      break;
    }
    default:
      break;
  }
}

VexelTriggerGeometryBase::geom_set VexelTriggerGeometryV9Imp2::getCellsFromTriggerCell(unsigned triggerCell) const {
  geom_set cells;
  forEachCellOfTriggerCell(triggerCell, [&](unsigned c) { cells.insert(c); });
  return cells;
}

// A trigger cell is valid as soon as one of its cells is. After the first hit the validity test is
// skipped, though the visit still runs to the end.
bool VexelTriggerGeometryV9Imp2::validTriggerCellFromCells(unsigned triggerCell) const {
  bool valid = false;
  // Tiles are listed only when valid, so any listed cell answers for them.
  forEachCellOfTriggerCell(triggerCell, [&](unsigned c) { valid = valid || validCellId(detOf(c), c); });
  return valid;
}

bool VexelTriggerGeometryV9Imp2::validTriggerCell(unsigned triggerCell) const {
  return validTriggerCellFromCells(triggerCell);
}

// Calls f with the trigger cells of a module. For silicon modules the ordered flag drops the
// validity check, so the list then follows from the wafers and their types alone. The sorting
// itself is done by the std::set that the ordered callers fill, not here.
template <typename F>
void VexelTriggerGeometryV9Imp2::forEachTriggerCellOfModule(unsigned module, bool ordered, F&& f) const {
  const unsigned det = detOf(module);
  if (det == kDetHSc) {
    if (!hscGeometry_)
      return;
    const VexScintillatorDetId m(module);
    const unsigned s = hSc_triggercell_size_, size = hSc_module_size_;
    const unsigned ring = m.ring(), phi = m.iphi();
    const int first = constantsOf(hscGeometry_).getREtaRange(m.layer()).first;
    if (ring == 0 || phi == 0 || first < 1)
      return;
    // For the unordered list the start includes the layer offset used in getModuleFromTriggerCell.
    // With an offset of 4 and a module size of 2, module ring 2 starts at 4 + 2 = 6 and covers
    // trigger-cell rings 6 and 7.
    const unsigned ringStart = ordered ? (ring - 1) * size + 1 : unsigned(first - 1) / s + 1 + (ring - 1) * size;
    const unsigned phiStart = (phi - 1) * size + 1;
    const int sign = m.zside() < 0 ? -1 : 1;
    for (unsigned r = ringStart; r < ringStart + size; ++r)
      for (unsigned p = phiStart; p < phiStart + size; ++p) {
        const unsigned tc = VexScintillatorDetId(m.type(), m.layer(), sign * int(r), int(p)).rawId();
        if (validTriggerCellFromCells(tc))
          f(tc);
      }
    return;
  }
  if (det != kDetForward)
    return;
  if (subdetOf(module) == Prow) {
    for (const auto& tc : prowModuleMapping_.getTriggerDetIds(ProwDetId(module)))
      if (validTriggerCellFromCells(tc.rawId()))
        f(tc.rawId());
    return;
  }
  const VexelDetId m(module);
  const bool ee = m.subdet() == VexEE;
  const unsigned cellDet = ee ? kDetEE : kDetHSi;
  const int tcSubdet = ee ? VexelEETrigger : VexelHSiTrigger;
  // The mapping has one entry per wafer of the module, so a module spread over several wafers
  // yields a range, and one that is not in the file yields an empty range and no trigger cells.
  const auto range = module_to_wafers_.equal_range(packLayerModuleId(layerWithOffset(module), m.wafer()));
  for (auto it = range.first; it != range.second; ++it) {
    const auto [u, v] = unpackWaferId(it->second);
    const int type = detIdWaferType(cellDet, m.layer(), u, v);
    if (type < 0)  // the layer has no such wafer: it contributes no trigger cells
      continue;
    for (int roc = 1; roc <= VexSiliconDetIdToROC::maxROC(type); ++roc)
      for (const auto& [tu, tv] : rocMapping_.getTriggerId(roc, type)) {
        const unsigned tc = VexelTriggerDetId(tcSubdet, m.zside(), type, m.layer(), u, v, tu, tv).rawId();
        if (ordered || validTriggerCellFromCells(tc))
          f(tc);
      }
  }
}

VexelTriggerGeometryBase::geom_set VexelTriggerGeometryV9Imp2::getTriggerCellsFromModule(unsigned module) const {
  geom_set tcs;
  forEachTriggerCellOfModule(module, false, [&](unsigned tc) { tcs.insert(tc); });
  return tcs;
}

VexelTriggerGeometryBase::geom_ordered_set VexelTriggerGeometryV9Imp2::getOrderedTriggerCellsFromModule(
    unsigned module) const {
  geom_ordered_set tcs;
  forEachTriggerCellOfModule(module, true, [&](unsigned tc) { tcs.insert(tc); });
  return tcs;
}

VexelTriggerGeometryBase::geom_set VexelTriggerGeometryV9Imp2::getCellsFromModule(unsigned module) const {
  geom_set cells;
  forEachTriggerCellOfModule(module, false,
                             [&](unsigned tc) { forEachCellOfTriggerCell(tc, [&](unsigned c) { cells.insert(c); }); });
  return cells;
}

VexelTriggerGeometryBase::geom_ordered_set VexelTriggerGeometryV9Imp2::getOrderedCellsFromModule(
    unsigned module) const {
  geom_ordered_set cells;
  forEachTriggerCellOfModule(module, true,
                             [&](unsigned tc) { forEachCellOfTriggerCell(tc, [&](unsigned c) { cells.insert(c); }); });
  return cells;
}

VexelTriggerGeometryBase::geom_set VexelTriggerGeometryV9Imp2::getNeighborsFromTriggerCell(unsigned) const {
  throw vyr::Exception("FeatureNotImplemented") << "Neighbor search is not implemented in VexelTriggerGeometryV9Imp2";
}

// Scintillator and Prow modules have a fixed number of links. For silicon, an entry of 0 is a
// normal answer, given to modules without wafers, whereas a module with no entry at all throws, so
// a gap in the link file does not pass for a module without links.
unsigned VexelTriggerGeometryV9Imp2::getLinksInModule(unsigned module) const {
  if (detOf(module) == kDetHSc)
    return hSc_links_per_module_;
  if (isProwCellOrModule(module))
    return 1;
  const unsigned layer = layerWithOffset(module);
  const unsigned number = moduleNumberOf(module) & sector0_mask_;
  const auto found = links_per_module_.find(packLayerModuleId(layer, number));
  if (found == links_per_module_.end())
    throw vyr::Exception("BadGeometryFile")
        << "module " << number << " of layer " << layer << " (id 0x" << std::hex << module << std::dec
        << ") has no entry in L1TLinksMapping '" << l1tLinksMapping_.fullPath() << "'";
  return found->second;
}

// Size is counted in wafers: the number of mapping entries for a silicon module, which is 0 for a
// module the file does not list, and the configured equivalent for scintillator.
unsigned VexelTriggerGeometryV9Imp2::getModuleSize(unsigned module) const {
  if (detOf(module) == kDetHSc)
    return hSc_wafers_per_module_;
  if (isProwCellOrModule(module))  // a Prow module is one wafer
    return 1;
  return unsigned(module_to_wafers_.count(packLayerModuleId(layerWithOffset(module), moduleNumberOf(module))));
}

namespace {
  // Sums in single precision, so the last bits of a mean depend on the order in which points are
  // added; changing the order of the visiting loops can change positions slightly.
  struct PositionSum {
    float x = 0, y = 0, z = 0;
    unsigned n = 0;
    void add(const GlobalPoint& p) {
      x += p.x();
      y += p.y();
      z += p.z();
      ++n;
    }
    // The mean; with no member 0/0, not a number.
    GlobalPoint mean() const {
      const float count = float(n);
      return GlobalPoint(x / count, y / count, z / count);
    }
  };
}  // namespace

// Averages the positions of the cells. Scintillator and Prow trigger cells use one section
// throughout, silicon ones pick EE or hadronic by the detector of the cell. If no cell is visited
// or the section is absent, the result is not a number.
GlobalPoint VexelTriggerGeometryV9Imp2::getTriggerCellPosition(unsigned triggerCell) const {
  PositionSum sum;
  const VexelGeometry* fixed = detOf(triggerCell) == kDetHSc    ? hscGeometry_
                               : isProwTriggerCell(triggerCell) ? prowGeometry_
                                                                : nullptr;
  const bool perCell = detOf(triggerCell) != kDetHSc && !isProwTriggerCell(triggerCell);
  forEachCellOfTriggerCell(triggerCell, [&](unsigned c) {
    const VexelGeometry* g = perCell ? (detOf(c) == kDetEE ? eeGeometry_ : hsiGeometry_) : fixed;
    if (g)
      sum.add(g->getPosition(DetId(c)));
  });
  return sum.mean();
}

int VexelTriggerGeometryV9Imp2::siliconModuleSlot(unsigned module) {
  // Silicon module ids as getModuleFromTriggerCell makes them: forward detector, EE or front
  // hadronic section, wafer type 1, cell 255; side, section, layer and module number index them.
  const unsigned section = subdetOf(module);
  if (detOf(module) != kDetForward || (section != VexEE && section != VexHEF) || (module & 0xFF) != 0xFF ||
      ((module >> VexelDetId::kWaferTypeOffset) & 1) == 0)
    return -1;
  // Side goes to bit 16, section to bit 15, layer to bits 10 to 14 and module number to bits 0 to
  // 9. An EE module with the side bit set, layer 2 and number 5 gets 65536 + 2048 + 5 = 67589.
  return int(((module >> VexelDetId::kZsideOffset) & 1) << 16 | (section - VexEE) << 15 |
             ((module >> VexelDetId::kLayerOffset) & 0x1F) << 10 | ((module >> VexelDetId::kWaferOffset) & 0x3FF));
}

GlobalPoint VexelTriggerGeometryV9Imp2::getModulePosition(unsigned module) const {
  // Computed once per module; concurrent callers may both compute it, with the same result.
  // Silicon modules are kept in a flat table indexed like the wafer table, scintillator modules
  // in one by side, layer, ring and phi; the others (Prow modules, ids no tile leads to) in a
  // concurrent map. A slot is claimed by one writer (kEmpty -> kWriting), written, and published
  // with a release store of kReady that readers acquire; a reader that finds it not ready computes
  // the position itself.
  int slot = siliconModuleSlot(module);
  ModulePositionSlot* slots = silicon_module_positions_.get();
  if (slot < 0) {
    slot = scintillatorModuleSlot(module);
    slots = scintillator_module_positions_.get();
  }
  if (slot >= 0) {
    ModulePositionSlot& s = slots[std::size_t(slot)];
    if (s.state.load(std::memory_order_acquire) == ModulePositionSlot::kReady)
      return s.position;
    const GlobalPoint position = computeModulePosition(module);
    int expected = ModulePositionSlot::kEmpty;
    // A thread that loses this exchange leaves the slot alone and returns the value it computed
    // itself, so no caller ever waits for another and the position is written by one thread only.
    if (s.state.compare_exchange_strong(expected, ModulePositionSlot::kWriting, std::memory_order_acq_rel)) {
      s.position = position;
      s.state.store(ModulePositionSlot::kReady, std::memory_order_release);
    }
    return position;
  }
  const auto cached = cache_module_positions_.find(module);
  if (cached != cache_module_positions_.end())
    return cached->second;
  const GlobalPoint position = computeModulePosition(module);
  cache_module_positions_.emplace(module, position);
  return position;
}

// Each cell counts once, so a trigger cell with more cells pulls the mean harder than one with
// fewer. The list without the ordered flag is used, which leaves out invalid trigger cells. A
// module with none gives not a number, and getModulePosition keeps that result like any other.
GlobalPoint VexelTriggerGeometryV9Imp2::computeModulePosition(unsigned module) const {
  PositionSum sum;
  const VexelGeometry* fixed = detOf(module) == kDetHSc     ? hscGeometry_
                               : isProwCellOrModule(module) ? prowGeometry_
                                                            : nullptr;
  const bool perCell = detOf(module) != kDetHSc && !isProwCellOrModule(module);
  forEachTriggerCellOfModule(module, false, [&](unsigned tc) {
    forEachCellOfTriggerCell(tc, [&](unsigned c) {
      const VexelGeometry* g = perCell ? (detOf(c) == kDetEE ? eeGeometry_ : hsiGeometry_) : fixed;
      if (g)
        sum.add(g->getPosition(DetId(c)));
    });
  });
  return sum.mean();
}

// A number in DisconnectedModules matches on whatever layer it occurs, and a layer in
// DisconnectedLayers takes out all its modules. That layer is counted through both silicon
// sections.
bool VexelTriggerGeometryV9Imp2::disconnectedModule(unsigned module) const {
  return disconnected_modules_.count(moduleNumberOf(module)) != 0 ||
         disconnected_layers_.count(layerWithOffset(module)) != 0;
}

unsigned VexelTriggerGeometryV9Imp2::triggerLayer(unsigned id) const {
  const unsigned layer = layerWithOffset(id);
  const auto& table = isProwTriggerCell(id) ? prow_trigger_layers_ : trigger_layers_;
  // Disconnected layers are stored as 0, and a layer beyond the table gives 0 as well, so callers
  // can treat 0 as no trigger layer.
  return layer < table.size() ? table[layer] : 0;
}

// The string is what the configuration must give as TriggerGeometryName for the factory to create
// this class.
EDM_REGISTER_PLUGIN(VexelTriggerGeometryFactory, VexelTriggerGeometryV9Imp2, "VexelTriggerGeometryV9Imp2");
