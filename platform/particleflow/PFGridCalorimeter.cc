/*
 * Turns a table of layers into cell arithmetic: ids, positions and neighbours are computed on
 * request, with nothing stored per cell. The common currency is Cell, a set of zero-based indices,
 * which decode() makes from an id and findCell() from a direction, and which encode(),
 * cellPosition(), cellGeometry() and neighbours() take as input. The constructor runs check() on
 * the table and no method changes it afterwards, so the rest can rely on positive sizes and
 * non-empty η ranges.
 */
#include "platform/particleflow/PFGridCalorimeter.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/dataformats/EBDetId.h"
#include "platform/dataformats/HcalDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/TruncatedPyramid.h"

namespace {
  constexpr double kPi = std::numbers::pi;

  // Preshower strip ids: detector 3, sub-detector 3, plane bit 24 (PS2), positive-side bit 23,
  // ring bits 10-19, sector bits 0-9.
  uint32_t preshowerId(bool secondPlane, int side, int ring, int sector) {
    // Ring and sector are OR-ed in without masking, so each must stay below 1024 or it would spill
    // into the next field. check() allows at most 720 sectors per layer.
    return uint32_t(DetId(DetId::Ecal, EcalPreshower)) | (secondPlane ? 1u << 24 : 0u) | (side > 0 ? 1u << 23 : 0u) |
           (uint32_t(ring) << 10) | uint32_t(sector);
  }

  HcalSubdetector hcalSubdet(PFLayer::Layer l) {
    switch (l) {
      case PFLayer::HCAL_BARREL1:
        return HcalBarrel;
      case PFLayer::HCAL_BARREL2:
        return HcalOuter;
      case PFLayer::HCAL_ENDCAP:
        return HcalEndcap;
      default:
        return HcalForward;
    }
  }
}  // namespace

std::vector<PFGridLayer> PFGridCalorimeter::defaultLayers() {
  return {
      {"EB", PFLayer::ECAL_BARREL, 1, true, 129.0, 0.0, 1.479, 85, 360, 1},
      {"EE", PFLayer::ECAL_ENDCAP, 1, false, 317.0, 1.479, 3.0, 50, 360, 1},
      {"PS1", PFLayer::PS1, 1, false, 303.0, 1.653, 2.6, 96, 720, 1},
      {"PS2", PFLayer::PS2, 1, false, 307.0, 1.653, 2.6, 96, 720, 1},
      {"HB1", PFLayer::HCAL_BARREL1, 1, true, 183.0, 0.0, 1.392, 16, 72, 1},
      {"HB2", PFLayer::HCAL_BARREL1, 2, true, 215.0, 0.0, 1.392, 16, 72, 1},
      {"HO", PFLayer::HCAL_BARREL2, 4, true, 407.0, 0.0, 1.305, 15, 72, 1},
      {"HE1", PFLayer::HCAL_ENDCAP, 1, false, 400.0, 1.392, 3.0, 13, 72, 17},
      {"HE2", PFLayer::HCAL_ENDCAP, 2, false, 440.0, 1.392, 3.0, 13, 72, 17},
      {"HFEM", PFLayer::HF_EM, 1, false, 1115.0, 2.853, 5.191, 13, 36, 30},
      {"HFHAD", PFLayer::HF_HAD, 2, false, 1137.0, 2.853, 5.191, 13, 36, 30},
  };
}

PFGridCalorimeter::PFGridCalorimeter() : PFGridCalorimeter(defaultLayers()) {}

PFGridCalorimeter::PFGridCalorimeter(std::vector<PFGridLayer> layers) : layers_(std::move(layers)) { check(); }

void PFGridCalorimeter::check() const {
  for (const auto& l : layers_) {
    const bool ecal = l.layer == PFLayer::ECAL_BARREL || l.layer == PFLayer::ECAL_ENDCAP;
    const int maxRings = l.layer == PFLayer::ECAL_BARREL ? EBDetId::kMaxIEta : ecal ? EEDetId::kMaxIX : 511;
    // The outermost ring number is nEta + firstRing - 1, for example 13 + 17 - 1 = 29 for HE1.
    // Writing the range tests as !(x > y) also rejects NaN, which x <= y would let through.
    if (l.nEta < 1 || l.nPhi < 1 || l.nEta + l.firstRing - 1 > maxRings || l.nPhi > 360 * 2 || !(l.etaMax > l.etaMin) ||
        !(l.surface > 0) || (l.layer == PFLayer::ECAL_BARREL && l.nPhi > 360))
      throw vyr::Exception("BadGeometry") << "grid layer " << l.name << " has an invalid size or range";
  }
}

int PFGridCalorimeter::findLayer(PFLayer::Layer layer, int depth) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].layer == layer && layers_[i].depth == depth)
      return int(i);
  return -1;
}

// Cell indices start at 0, id indices at firstRing and 1: ring 0, sector 0 on the negative side of
// HE1 becomes ieta -17, iphi 1.
uint32_t PFGridCalorimeter::encode(const Cell& c) const {
  const PFGridLayer& l = layers_.at(c.layer);
  switch (l.layer) {
    case PFLayer::ECAL_BARREL:
      return EBDetId(c.side * (c.ring + l.firstRing), c.sector + 1);
    case PFLayer::ECAL_ENDCAP:
      return EEDetId(c.ring + l.firstRing, c.sector + 1, c.side);
    case PFLayer::PS1:
    case PFLayer::PS2:
      return preshowerId(l.layer == PFLayer::PS2, c.side, c.ring, c.sector);
    default:
      return HcalDetId(hcalSubdet(l.layer), c.side * (c.ring + l.firstRing), c.sector + 1, l.depth);
  }
}

bool PFGridCalorimeter::decode(uint32_t raw, Cell& c) const {
  const DetId id(raw);
  int layer = -1;
  if (id.det() == DetId::Ecal && id.subdetId() == EcalBarrel) {
    layer = findLayer(PFLayer::ECAL_BARREL, 1);
    if (layer < 0)
      return false;
    const EBDetId eb(raw);
    c = Cell{layer, eb.zside(), eb.ietaAbs() - layers_[layer].firstRing, eb.iphi() - 1};
  } else if (id.det() == DetId::Ecal && id.subdetId() == EcalEndcap) {
    layer = findLayer(PFLayer::ECAL_ENDCAP, 1);
    if (layer < 0)
      return false;
    const EEDetId ee(raw);
    c = Cell{layer, ee.zside(), ee.ix() - layers_[layer].firstRing, ee.iy() - 1};
  } else if (id.det() == DetId::Ecal && id.subdetId() == EcalPreshower) {
    layer = findLayer((raw >> 24) & 1 ? PFLayer::PS2 : PFLayer::PS1, 1);
    if (layer < 0)
      return false;
    c = Cell{layer, (raw >> 23) & 1 ? 1 : -1, int((raw >> 10) & 0x3FF), int(raw & 0x3FF)};
  } else if (id.det() == DetId::Hcal && id.subdetId() >= HcalBarrel && id.subdetId() <= HcalForward) {
    const HcalDetId h(raw);
    static constexpr PFLayer::Layer kBySubdet[] = {PFLayer::NONE, PFLayer::HCAL_BARREL1, PFLayer::HCAL_ENDCAP,
                                                   PFLayer::HCAL_BARREL2, PFLayer::HF_EM};
    PFLayer::Layer code = kBySubdet[h.subdet()];
    // The forward calorimeter is one sub-detector in the id but two layers here, so depth 2
    // selects the hadronic one.
    if (code == PFLayer::HF_EM && h.depth() == 2)
      code = PFLayer::HF_HAD;
    layer = findLayer(code, h.depth());
    if (layer < 0)
      return false;
    c = Cell{layer, h.zside(), h.ietaAbs() - layers_[layer].firstRing, h.iphi() - 1};
  } else {
    return false;
  }
  const PFGridLayer& l = layers_[layer];
  // Encoding the cell again and comparing rejects ids with bits that this cell would not produce.
  // c is already overwritten by then, so its content means nothing when the result is false.
  return c.ring >= 0 && c.ring < l.nEta && c.sector >= 0 && c.sector < l.nPhi && encode(c) == raw;
}

double PFGridCalorimeter::ringWidth(int layer) const {
  const PFGridLayer& l = layers_.at(layer);
  return (l.etaMax - l.etaMin) / l.nEta;
}

double PFGridCalorimeter::sectorWidth(int layer) const { return 2 * kPi / layers_.at(layer).nPhi; }

double PFGridCalorimeter::ringEta(const Cell& c) const {
  const PFGridLayer& l = layers_[c.layer];
  return c.side * (l.etaMin + (c.ring + 0.5) * ringWidth(c.layer));
}

double PFGridCalorimeter::sectorPhi(int layer, int sector) const { return -kPi + (sector + 0.5) * sectorWidth(layer); }

GlobalPoint PFGridCalorimeter::cellPosition(const Cell& c) const {
  const PFGridLayer& l = layers_[c.layer];
  const double eta = ringEta(c), phi = sectorPhi(c.layer, c.sector);
  // Since sinh(η) = z / ρ, a cylinder fixes ρ and yields z, while a plane fixes |z| and yields ρ.
  // Ring 0 of EE has |η| = 1.479 + 0.5 × 0.03042 ≈ 1.494, so ρ = 317 / 2.116 ≈ 149.8 cm.
  const double rho = l.barrel ? l.surface : l.surface / std::sinh(std::fabs(eta));
  const double z = l.barrel ? l.surface * std::sinh(eta) : c.side * l.surface;
  return GlobalPoint(float(rho * std::cos(phi)), float(rho * std::sin(phi)), float(z));
}

CaloCellGeometry PFGridCalorimeter::cellGeometry(const Cell& c) const {
  const GlobalPoint front = cellPosition(c);
  const PFLayer::Layer code = layers_[c.layer].layer;
  if (code != PFLayer::ECAL_BARREL && code != PFLayer::ECAL_ENDCAP)
    return CaloCellGeometry(front);
  // Crystals point at the origin; barrel crystals are 23 cm long, endcap crystals 22 cm.
  const float length = code == PFLayer::ECAL_BARREL ? 23.f : 22.f;
  // Moves the back face outward along the same line: a front 129 cm from the origin gets the
  // factor 1 + 23/129 ≈ 1.178 and a back centre at 152 cm.
  const float scale = 1.f + length / front.mag();
  return TruncatedPyramid(front, GlobalPoint(front.x() * scale, front.y() * scale, front.z() * scale));
}

bool PFGridCalorimeter::findCell(int layer, double eta, double phi, Cell& c) const {
  const PFGridLayer& l = layers_.at(layer);
  const double a = std::fabs(eta);
  // The range is half-open, so at |η| = 1.392 HE1 matches and HB1 does not.
  if (a < l.etaMin || a >= l.etaMax)
    return false;
  c.layer = layer;
  c.side = eta < 0 ? -1 : 1;
  c.ring = std::min(l.nEta - 1, int((a - l.etaMin) / ringWidth(layer)));
  double p = std::remainder(phi, 2 * kPi);  // (−π, π]
  // A φ of exactly π gives the quotient nPhi, one past the end; the cap puts it in the last
  // sector, 359 of 360. The cap on the ring likewise absorbs rounding just below etaMax.
  c.sector = std::min(l.nPhi - 1, std::max(0, int((p + kPi) / sectorWidth(layer))));
  return true;
}

// dRing counts in signed η, so +1 is outward on the positive side and inward on the negative one.
// It must not exceed one ring, because crossing η = 0 lands on ring 0 whatever the step. `to` is
// modified even when the result is false.
bool PFGridCalorimeter::step(const Cell& from, int dRing, int dSector, Cell& to) const {
  const PFGridLayer& l = layers_[from.layer];
  to = from;
  // Adding nPhi keeps the operand of % non-negative for a step of -1: from sector 0 of 72, (0 - 1
  // + 72) % 72 = 71.
  to.sector = (from.sector + dSector + l.nPhi) % l.nPhi;
  // Rings are counted outward on each side; moving toward η = 0 from ring 0 of a barrel lands
  // on ring 0 of the other side.
  int signedStep = dRing * from.side;  // +1 = toward larger |η| on this side
  int ring = from.ring + signedStep;
  if (ring < 0) {
    if (!l.barrel)
      return false;
    to.side = -from.side;
    ring = 0;
  }
  if (ring >= l.nEta)
    return false;
  to.ring = ring;
  // With a single sector, a φ step would come back to the same sector.
  return !(l.nPhi == 1 && dSector != 0);
}

unsigned PFGridCalorimeter::neighbours(const Cell& c, std::array<Cell, 8>& out, unsigned& n4) const {
  // The order matters: the four edge-sharing steps come first so that n4 can be taken after k = 3.
  // In ring 0 of an endcap the inward steps fail, leaving n4 = 3 and a total of 5.
  static constexpr int kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  unsigned n = 0;
  n4 = 0;
  for (int k = 0; k < 8; ++k) {
    Cell to;
    if (step(c, kSteps[k][0], kSteps[k][1], to))
      out[n++] = to;
    if (k == 3)
      n4 = n;
  }
  return n;
}
