#include "platform/digisource/SyntheticDigiMaker.h"

#include <CLHEP/Random/RandExponential.h>
#include <CLHEP/Random/RandFlat.h>
#include <CLHEP/Random/RandPoissonQ.h>
#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/StableRadixSort.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"

namespace vexel {

  const std::array<std::string, SyntheticDigiMaker::kNSections>& SyntheticDigiMaker::sectionNames() {
    static const std::array<std::string, kNSections> names = {"EE", "HEfront", "HEback", "Prow"};
    return names;
  }

  namespace {
    std::vector<SyntheticDigiMaker::Shower> defaultShowers() {
      return {{2.0, 0.3, 60.}, {-2.3, -1.2, 40.}, {1.75, 2.5, 120.}, {3.4, 1.0, 50.}};
    }
  }  // namespace

  SyntheticDigiMaker::SyntheticDigiMaker(const edm::ParameterSet& ps)
      : mipsPerGeV_(ps.getUntrackedParameter<double>("mipsPerGeV", 150.)),
        shape_(ps.getUntrackedParameter<double>("longitudinalShape", 4.)),
        scale_(ps.getUntrackedParameter<double>("longitudinalScale", 5.)),
        lateralRadius_(ps.getUntrackedParameter<double>("lateralRadius", 1.5)),
        lateralGrowth_(ps.getUntrackedParameter<double>("lateralGrowth", 0.03)),
        spotsPerShower_(ps.getUntrackedParameter<unsigned>("spotsPerShower", 4000)) {
    if (ps.exists("showers")) {
      for (const auto& s : ps.getParameter<std::vector<edm::ParameterSet>>("showers")) {
        Shower shower{s.getParameter<double>("eta"), s.getParameter<double>("phi"), s.getParameter<double>("energy")};
        if (shower.eta == 0 || !(shower.energy >= 0) || !std::isfinite(shower.eta) || !std::isfinite(shower.phi))
          throw vyr::Exception("BadConfiguration")
              << "shower " << showers_.size() << " in " << ps.path() << ".showers: eta must be non-zero and finite, "
              << "phi finite and energy not negative (eta " << shower.eta << ", phi " << shower.phi << ", energy "
              << shower.energy << ")";
        showers_.push_back(shower);
      }
    } else {
      showers_ = defaultShowers();
    }
    if (!(shape_ >= 1) || !(scale_ > 0) || !(lateralRadius_ > 0) || !(lateralGrowth_ >= 0) || !(mipsPerGeV_ >= 0))
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ": longitudinalShape must be at least 1, longitudinalScale and lateralRadius positive, "
          << "lateralGrowth and mipsPerGeV not negative";
    for (int s = 0; s < kNSections; ++s) {
      const auto& name = sectionNames()[s];
      sections_[s] = readSection(ps.exists(name) ? ps.getParameter<edm::ParameterSet>(name) : edm::ParameterSet(), s);
    }
  }

  SyntheticDigiMaker::SectionConfig SyntheticDigiMaker::readSection(const edm::ParameterSet& p, int section) const {
    const bool tiles = section == kHSc;
    SectionConfig c;
    c.enabled = p.getUntrackedParameter<bool>("enabled", true);
    c.chargePerMip = p.getUntrackedParameter<std::vector<double>>(
        "chargePerMip", tiles ? std::vector<double>{10.} : std::vector<double>{1.25, 2.57, 3.88});
    const double adcSaturation = p.getUntrackedParameter<double>("adcsaturation", 100.);
    const unsigned adcBits = p.getUntrackedParameter<unsigned>("adcnBits", 10);
    const double tdcSaturation = p.getUntrackedParameter<double>("tdcsaturation", 10000.);
    const unsigned tdcBits = p.getUntrackedParameter<unsigned>("tdcnBits", 12);
    c.tdcOnset = p.getUntrackedParameter<double>("tdcOnset", 60.);
    c.noiseOccupancy = p.getUntrackedParameter<double>("noiseOccupancy", 0.005);
    c.noiseMeanMip = p.getUntrackedParameter<double>("noiseMeanMip", 0.8);
    const std::string where = (p.path().empty() ? sectionNames()[section] : p.path());
    if (c.chargePerMip.empty() || adcBits < 1 || adcBits > 12 || tdcBits < 1 || tdcBits > 12 || !(adcSaturation > 0) ||
        !(tdcSaturation > 0) || !(c.noiseOccupancy >= 0 && c.noiseOccupancy <= 1) || !(c.noiseMeanMip > 0))
      throw vyr::Exception("BadConfiguration")
          << where << ": chargePerMip must not be empty, adcnBits and tdcnBits lie in 1..12 (the sample's data "
          << "field), the saturations be positive, noiseOccupancy lie in [0, 1] and noiseMeanMip be positive";
    c.adcLSB = adcSaturation / std::ldexp(1., int(adcBits));
    c.tdcLSB = tdcSaturation / std::ldexp(1., int(tdcBits));
    c.tdcOffset = (std::floor(c.tdcOnset / c.adcLSB) + 1) * c.adcLSB;
    c.adcMax = (1u << adcBits) - 1;
    c.tdcMax = (1u << tdcBits) - 1;
    return c;
  }

  std::vector<SyntheticDigiMaker::Plane> SyntheticDigiMaker::buildPlanes(
      const std::vector<int>& sections, const std::array<const VexelGeometry*, kNSections>& geometry) {
    std::vector<Plane> planes;
    for (int s : sections) {
      if (!geometry[s])
        continue;
      const auto& c = geometry[s]->topology().dddConstants();
      for (int layer : c.layerNumbers()) {
        const double z = c.waferZ(layer, true);
        auto it = std::find_if(planes.begin(), planes.end(), [z](const Plane& p) { return std::abs(p.z - z) < 1e-3; });
        if (it == planes.end())
          planes.push_back({z, 0., {int8_t(s), int8_t(-1)}, 0., 0.});
        else if (it->sections[1] < 0)
          it->sections[1] = int8_t(s);
      }
    }
    std::sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.z < b.z; });
    for (Plane& plane : planes) {
      // The layer a spot of the plane is looked up in: the one nearest to its (single-precision) z.
      plane.reachIn = 1e300;
      plane.reachOut = -1;
      for (int8_t s : plane.sections) {
        if (s < 0)
          break;
        const auto& c = geometry[s]->topology().dddConstants();
        const auto [in, out] = c.cellReach(c.layerFromZ(float(plane.z)));
        if (in <= out) {
          plane.reachIn = std::min(plane.reachIn, in);
          plane.reachOut = std::max(plane.reachOut, out);
        }
      }
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
      if (planes.size() == 1)
        planes[i].thickness = 1.;
      else if (i + 1 < planes.size())
        planes[i].thickness = planes[i + 1].z - planes[i].z;
      else
        planes[i].thickness = planes[i].z - planes[i - 1].z;
    }
    return planes;
  }

  void SyntheticDigiMaker::setGeometry(const std::array<const VexelGeometry*, kNSections>& sections) {
    geometry_ = sections;
    for (int s = 0; s < kNSections; ++s)
      if (!sections_[s].enabled)
        geometry_[s] = nullptr;
    vexelPlanes_ = buildPlanes({kEE, kHSi, kHSc}, geometry_);
    prowPlanes_ = buildPlanes({kProw}, geometry_);
  }

  void SyntheticDigiMaker::digitize(int section, uint32_t id, double mips, VexFrameCollection& out) const {
    const SectionConfig& c = sections_[section];
    int type = 0;
    if (section == kProw)
      type = ProwDetId(id).type();
    else if (section != kHSc)
      type = VexSiliconDetId(id).type();
    const double perMip = c.chargePerMip[std::min<std::size_t>(type, c.chargePerMip.size() - 1)];
    const double charge = mips * perMip;
    VexSample inTime;
    if (charge < c.tdcOnset) {
      const double counts = std::floor(charge / c.adcLSB + 0.5);
      if (!(counts >= 1))
        return;
      inTime.set(true, false, 0, uint16_t(std::min<double>(counts, c.adcMax)));
    } else {
      const double counts = std::max(0., std::floor((charge - c.tdcOffset) / c.tdcLSB + 0.5));
      inTime.set(true, true, 0, uint16_t(std::min<double>(counts, c.tdcMax)));
    }
    out.emplace_back(DetId(id), 5)[2] = inTime;  // built in place: a frame is 72 bytes
  }

  void SyntheticDigiMaker::make(CLHEP::HepRandomEngine& engine, std::array<VexFrameCollection, kNSections>& out) {
    // Signals as (cell, MIPs) in the order drawn; sorted and merged per cell at the end.
    std::array<Signals, kNSections>& mips = signals_;
    for (Signals& signals : mips)
      signals.clear();
    for (const Shower& shower : showers_)
      for (const auto* planes : {&vexelPlanes_, &prowPlanes_})
        if (!planes->empty())
          depositShower(shower, *planes, engine, mips);
    for (int s = 0; s < kNSections; ++s) {
      out[s].clear();
      if (geometry_[s])
        digitizeSection(s, engine, mips[s], out[s]);
    }
  }

  void SyntheticDigiMaker::depositShower(const Shower& shower, const std::vector<Plane>& planes,
                                         CLHEP::HepRandomEngine& engine, std::array<Signals, kNSections>& mips) {
    const double side = shower.eta > 0 ? 1. : -1.;
    const double absEta = std::abs(shower.eta);
    const double tanTheta = 1. / std::sinh(absEta);  // r / |z| of the shower axis
    const double cosPhi = std::cos(shower.phi), sinPhi = std::sin(shower.phi);
    const double pathPerZ = std::cosh(absEta) / std::sinh(absEta);  // path length along the axis per |z|
    const double zFront = planes.front().z - 0.5 * planes.front().thickness;
    // Longitudinal weights of the planes, normalised over this detector.
    const std::size_t n = planes.size();
    std::vector<double>& weights = weights_;
    weights.resize(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = (planes[i].z - zFront) * pathPerZ / scale_;
      weights[i] = std::pow(t, shape_ - 1) * std::exp(-t) * planes[i].thickness;
      total += weights[i];
    }
    if (!(total > 0))
      return;
    for (std::size_t i = 0; i < n; ++i) {
      const Plane& plane = planes[i];
      const double fraction = weights[i] / total;
      const unsigned spots = unsigned(std::lround(spotsPerShower_ * fraction));
      if (spots == 0)
        continue;
      const double spotMips = shower.energy * fraction * mipsPerGeV_ / spots;
      const double axisR = plane.z * tanTheta;
      const double ax = axisR * cosPhi, ay = axisR * sinPhi;
      const double radius = lateralRadius_ + lateralGrowth_ * (plane.z - zFront) * pathPerZ;
      // A spot closer to the axis than `sure` lies, whatever its direction, outside the radii
      // where the plane has cells (beyond them, or in the hole around the beam line when the
      // axis passes there; a margin covers the rounding): it lands nowhere. Its numbers are still
      // drawn, to keep the sequence, but neither its position nor its cell is worked out.
      // r < sure when the product u of the radial draws is above exp(-sure / R).
      const double margin = 1e-2 + 1e-6 * (axisR + std::abs(plane.reachOut));
      const double sure = plane.reachOut < 0 ? 1e300 : std::max(axisR - plane.reachOut, plane.reachIn - axisR) - margin;
      const double uLandsNowhere = sure > 0 ? std::exp(-sure / radius) : 2.;
      for (unsigned k = 0; k < spots; ++k) {
        // Radial density exp(-r / R) in the plane: r follows a gamma law of shape 2.
        const double u = engine.flat() * engine.flat() + 1e-300;
        const double angle = engine.flat();
        if (u > uLandsNowhere)
          continue;
        const double r = -radius * std::log(u);
        const double a = 2 * M_PI * angle;
        const GlobalPoint p(float(ax + r * std::cos(a)), float(ay + r * std::sin(a)), float(side * plane.z));
        for (int8_t s : plane.sections) {
          if (s < 0)
            break;
          const DetId cell = geometry_[s]->getClosestCell(p);
          if (!cell.null()) {
            mips[s].emplace_back(cell.rawId(), spotMips);
            break;
          }
        }
      }
    }
  }

  void SyntheticDigiMaker::drawNoise(int s, CLHEP::HepRandomEngine& engine, Signals& noise) const {
    noise.clear();
    const SectionConfig& c = sections_[s];
    if (!(c.noiseOccupancy > 0))
      return;
    const auto& cells = geometry_[s]->getValidDetIds();
    if (cells.empty())
      return;
    // A distribution object of this call: the static draw caches its large-mean terms in state
    // that every stream shares.
    const long nNoise = CLHEP::RandPoissonQ(engine).fire(c.noiseOccupancy * double(cells.size()));
    // First the draws, as (cell index, MIPs); then the ids, in a loop of loads alone that the
    // processor overlaps (the cells lie far apart in the list: each read misses the cache).
    noise.reserve(std::size_t(nNoise));
    for (long k = 0; k < nNoise; ++k) {
      const auto index = uint32_t(CLHEP::RandFlat::shootInt(&engine, long(cells.size())));
      noise.emplace_back(index, CLHEP::RandExponential::shoot(&engine, c.noiseMeanMip));
    }
    for (auto& hit : noise)
      hit.first = cells[hit.first].rawId();
  }

  void SyntheticDigiMaker::digitizeSection(int s, CLHEP::HepRandomEngine& engine, Signals& signals,
                                           VexFrameCollection& out) {
    Signals& noise = noise_;
    drawNoise(s, engine, noise);
    // Both lists in cell order, a cell's signals in the order drawn; then merged, a cell's sum
    // taking its shower signals first, then its noise.
    const auto cell = [](const std::pair<uint32_t, double>& signal) { return signal.first; };
    edm::stableRadixSort(signals, sortScratch_, sortCounts_, cell);
    edm::stableRadixSort(noise, sortScratch_, sortCounts_, cell);
    out.reserve(signals.size() + noise.size());
    std::size_t a = 0, b = 0;
    while (a < signals.size() || b < noise.size()) {
      const uint32_t id = std::min(a < signals.size() ? signals[a].first : UINT32_MAX,
                                   b < noise.size() ? noise[b].first : UINT32_MAX);
      double sum = 0;
      for (; a < signals.size() && signals[a].first == id; ++a)
        sum += signals[a].second;
      for (; b < noise.size() && noise[b].first == id; ++b)
        sum += noise[b].second;
      digitize(s, id, sum, out);
    }
    out.sort();  // already in order: only confirms it
  }

}  // namespace vexel
