/*
 * Turns the final-state particles of one generator event into calorimeter hits, tracks and
 * vertices. setGeometry must run before simulate, because it builds the z-ordered planes and the
 * per-layer absorbed energies that the rest reads. For each particle simulate picks the Vexel or
 * Prow planes, longitudinal shares the energy among them, and depositPlane scatters each share as
 * spots into cells. The spots gather in a buffer that flushTrack empties into hits before the next
 * particle starts, so each hit belongs to one track. Random numbers come only from the engine
 * passed in, so the order of draws is part of the result.
 */
#include "platform/fastsim/FastShowerSimulator.h"

#include <CLHEP/Random/RandomEngine.h>
#include <HepMC3/GenParticle.h>
#include <HepMC3/GenVertex.h>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dataformats/ProwDetId.h"
#include "platform/dataformats/VexScintillatorDetId.h"
#include "platform/dataformats/VexSiliconDetId.h"
#include "platform/framework/Exception.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"

namespace vexfastsim {

  namespace {
    // Speed of light in both length units in use: cm for geometry and tracks, mm for generator
    // positions and times.
    constexpr double kCmPerNs = 29.9792458;
    constexpr double kMmPerNs = 299.792458;
    constexpr double kTwoPi = 2 * M_PI;

    // The entries of kDefaults follow the Section order, and sensitive holds one value per
    // thickness type, starting at type 0.
    struct MaterialDefaults {
      double x0, lambda, rm, ec, mip;
      std::vector<double> sensitive;
    };
    // Effective constants of each section's layer structure (see README): EE tungsten-copper-lead
    // with 300/200/120 um silicon, hadronic sections steel with silicon or 3 mm scintillator,
    // Prow tungsten-like with 120/200 um silicon.
    const std::array<MaterialDefaults, FastShowerSimulator::kNSections> kDefaults = {{
        {1.55, 31.0, 2.8, 0.010, 0.00555, {28.2e-6, 58.1e-6, 87.7e-6}},
        {1.80, 16.4, 2.3, 0.021, 0.0084, {28.2e-6, 58.1e-6, 87.7e-6}},
        {1.80, 16.4, 2.3, 0.021, 0.0084, {0.6e-3}},
        {0.50, 20.0, 2.8, 0.010, 0.00625, {28.2e-6, 58.1e-6}},
    }};

    // Charge in units of the proton charge. Charged leptons have the opposite sign to their id, so
    // 11 gives -1 and -11 gives +1, while 211 gives +1. An id not listed counts as neutral and
    // does not ionise in longitudinal.
    int chargeOf(int pdgId) {
      const int a = std::abs(pdgId);
      const int sign = pdgId > 0 ? 1 : -1;
      switch (a) {
        case 11:
        case 13:
          return -sign;
        case 211:
        case 321:
        case 2212:
          return sign;
        default:
          return 0;
      }
    }

    // Draws a radius from a + b r^2-type profile 2 r R^2 / (r^2 + R^2)^2 truncated at `cutoff`.
    double drawRadius(double radius, double cutoff, CLHEP::HepRandomEngine& engine) {
      // Inverts the cumulative distribution r^2 / (r^2 + R^2), with v scaled so that r stays
      // within the cutoff. For radius 1 and cutoff 3, v stays below 0.9, whose radius is sqrt(0.9
      // / 0.1) = 3. A positive radius keeps v under 1 and the division finite.
      const double c2 = cutoff * cutoff, r2 = radius * radius;
      const double v = engine.flat() * c2 / (c2 + r2);
      return radius * std::sqrt(v / (1 - v));
    }
  }  // namespace

  // The order must match the Section enum, since callers index this array by section number.
  const std::array<std::string, FastShowerSimulator::kNSections>& FastShowerSimulator::sectionNames() {
    static const std::array<std::string, kNSections> names = {"EE", "HEfront", "HEback", "Prow"};
    return names;
  }

  // Also returns vectors whose contents a caller has moved out to a known empty state.
  void FastShowerSimulator::Output::clear() {
    for (auto& h : hits)
      h.clear();
    tracks.clear();
    vertices.clear();
  }

  FastShowerSimulator::Material FastShowerSimulator::readMaterial(const edm::ParameterSet& p, int s) const {
    const auto& d = kDefaults[s];
    Material m{p.getUntrackedParameter<double>("radiationLength", d.x0),
               p.getUntrackedParameter<double>("interactionLength", d.lambda),
               p.getUntrackedParameter<double>("moliereRadius", d.rm),
               p.getUntrackedParameter<double>("criticalEnergy", d.ec),
               p.getUntrackedParameter<double>("mipLossPerCm", d.mip),
               p.getUntrackedParameter<std::vector<double>>("sensitiveMipEnergy", d.sensitive)};
    // The lengths, critical energy and MIP loss are later used as divisors, and samplingFraction
    // reads the last sensitive value, so zeros and an empty list must be stopped here.
    const bool ok = m.radiationLength > 0 && m.interactionLength > 0 && m.moliereRadius > 0 && m.criticalEnergy > 0 &&
                    m.mipLossPerCm > 0 && !m.sensitiveMip.empty() &&
                    std::all_of(m.sensitiveMip.begin(), m.sensitiveMip.end(), [](double v) { return v > 0; });
    if (!ok)
      throw vyr::Exception("BadConfiguration")
          << (p.path().empty() ? sectionNames()[s] : p.path())
          << ": radiationLength, interactionLength, moliereRadius, criticalEnergy, mipLossPerCm and every "
          << "sensitiveMipEnergy value must be positive, and sensitiveMipEnergy not empty";
    return m;
  }

  FastShowerSimulator::FastShowerSimulator(const edm::ParameterSet& ps)
      : spotsPerGeV_(ps.getUntrackedParameter<double>("spotsPerGeV", 20.)),
        maxSpotsPerPlane_(ps.getUntrackedParameter<double>("maxSpotsPerPlane", 400.)),
        minPlaneEnergy_(ps.getUntrackedParameter<double>("minPlaneEnergy", 1e-5)),
        lateralCutoff_(ps.getUntrackedParameter<double>("emLateralCutoff", 5.)),
        emCoreRadius0_(ps.getUntrackedParameter<double>("emCoreRadius0", 0.15)),
        emCoreRadius1_(ps.getUntrackedParameter<double>("emCoreRadius1", 0.15)),
        emTailRadius0_(ps.getUntrackedParameter<double>("emTailRadius0", 0.7)),
        emTailRadius1_(ps.getUntrackedParameter<double>("emTailRadius1", 0.4)),
        emCoreFraction0_(ps.getUntrackedParameter<double>("emCoreFraction0", 0.85)),
        emCoreFraction1_(ps.getUntrackedParameter<double>("emCoreFraction1", 0.15)),
        hadCoreRadius_(ps.getUntrackedParameter<double>("hadronCoreRadius", 3.)),
        hadTailRadius_(ps.getUntrackedParameter<double>("hadronTailRadius", 12.)),
        hadCoreFraction_(ps.getUntrackedParameter<double>("hadronCoreFraction", 0.6)),
        hadLateralCutoff_(ps.getUntrackedParameter<double>("hadronLateralCutoff", 50.)),
        hadShowerSlope_(ps.getUntrackedParameter<double>("hadronShowerSlope", 0.9)) {
    for (int s = 0; s < kNSections; ++s) {
      const auto& name = sectionNames()[s];
      // A section without its own parameter set gets an empty one, which makes readMaterial fall
      // back to the defaults for each value.
      materials_[s] = readMaterial(ps.exists(name) ? ps.getParameter<edm::ParameterSet>(name) : edm::ParameterSet(), s);
    }
    // Each test is written so that NaN fails it too. The limit of at least 1 on maxSpotsPerPlane
    // keeps the clamp in depositPlane valid, with its lower bound not above the upper.
    const bool ok = spotsPerGeV_ > 0 && maxSpotsPerPlane_ >= 1 && minPlaneEnergy_ >= 0 && lateralCutoff_ > 0 &&
                    emCoreRadius0_ > 0 && emCoreRadius1_ >= 0 && emTailRadius0_ > 0 && emTailRadius1_ >= 0 &&
                    emCoreFraction0_ >= 0 && emCoreFraction0_ <= 1 && emCoreFraction1_ >= 0 && hadCoreRadius_ > 0 &&
                    hadTailRadius_ > 0 && hadCoreFraction_ >= 0 && hadCoreFraction_ <= 1 && hadLateralCutoff_ > 0 &&
                    hadShowerSlope_ > 0;
    if (!ok)
      throw vyr::Exception("BadConfiguration")
          << ps.path() << ": spotsPerGeV, the radii, cut-offs and hadronShowerSlope must be positive, "
          << "maxSpotsPerPlane at least 1, the core fractions within [0, 1] and the growth terms not negative";
  }

  // The geometries are not owned and must outlive every later simulate call. The planes are
  // derived from them and the materials, so they are rebuilt on each change.
  void FastShowerSimulator::setGeometry(const std::array<const VexelGeometry*, kNSections>& geometry) {
    geometry_ = geometry;
    buildPlanes();
  }

  void FastShowerSimulator::buildPlanes() {
    // Merges sensors less than 1e-3 cm apart in z into one plane, so their shared absorber is
    // counted once. The section listed first supplies the material and is tried first for cells; a
    // plane holds at most two sections.
    auto build = [this](std::initializer_list<int> sections) {
      std::vector<Plane> planes;
      for (int s : sections) {
        if (!geometry_[s])
          continue;
        const auto& c = geometry_[s]->topology().dddConstants();
        for (int layer : c.layerNumbers()) {
          const double z = c.waferZ(layer, true);
          auto it = std::find_if(planes.begin(), planes.end(),
                                 [z](const Plane& p) { return std::abs(p.z - z) < 1e-3; });
          if (it == planes.end())
            planes.push_back({z, 0., s, {int8_t(s), int8_t(-1)}});
          else if (it->sections[1] < 0)
            it->sections[1] = int8_t(s);
        }
      }
      // Depths are differences between neighbours, so sorting has to come first. The first plane
      // has none before it and borrows the next gap: z of 320, 322 and 325 gives depths 2, 2 and
      // 3. A lone plane gets 1 cm.
      std::sort(planes.begin(), planes.end(), [](const Plane& a, const Plane& b) { return a.z < b.z; });
      for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i].dz = planes.size() == 1 ? 1. : (i == 0 ? planes[1].z - planes[0].z : planes[i].z - planes[i - 1].z);
      return planes;
    };
    vexelPlanes_ = build({kEE, kHSi, kHSc});
    prowPlanes_ = build({kProw});
    // One slot more than the highest layer number lets layers index directly. A slot left at 0
    // marks a layer without a plane.
    for (auto& v : planeDzByLayer_)
      v.assign(VexelBlueprintConstants::kMaxLayer + 1, 0.);
    // Both sections of a shared plane get the same value, in GeV, computed with the material of
    // the plane.
    for (const auto* planes : {&vexelPlanes_, &prowPlanes_})
      for (const Plane& p : *planes)
        for (int8_t s : p.sections) {
          if (s < 0)
            continue;
          const int layer = geometry_[s]->topology().dddConstants().layerFromZ(p.z);
          // Absorbed MIP energy of the slab in front of this layer, at normal incidence.
          planeDzByLayer_[s][layer] = p.dz * materials_[p.material].mipLossPerCm;
        }
  }

  // Ratio of the energy a MIP leaves in the sensor to what it leaves in the absorber ahead. With
  // the defaults, EE type 0 behind 2 cm gives 28.2e-6 / (2 * 0.00555), about 0.0025.
  double FastShowerSimulator::samplingFraction(int section, std::uint32_t id) const {
    int layer = 0, type = 0;
    switch (section) {
      case kEE:
      case kHSi:
        layer = VexSiliconDetId(id).layer(), type = VexSiliconDetId(id).type();
        break;
      case kHSc:
        layer = VexScintillatorDetId(id).layer();
        break;
      case kProw:
        layer = ProwDetId(id).layer(), type = ProwDetId(id).type();
        break;
      default:
        return 0.;
    }
    if (layer < 0 || layer >= int(planeDzByLayer_[section].size()) || !(planeDzByLayer_[section][layer] > 0))
      return 0.;
    const auto& mip = materials_[section].sensitiveMip;
    // A type beyond the end of the list uses the last value; scintillator cells keep type 0.
    return mip[std::min<std::size_t>(std::size_t(type), mip.size() - 1)] / planeDzByLayer_[section][layer];
  }

  void FastShowerSimulator::simulate(const HepMC::GenEvent& event, CLHEP::HepRandomEngine& engine, Output& out) {
    out.clear();
    const auto& evt = event.hepmc3();
    for (const auto& vertex : evt.vertices()) {
      const auto& pos = vertex->position();
      const int vertexIndex = int(out.vertices.size());
      // The first vertex, or one without incoming particles, gets parent index -1; the others get
      // 0.
      const bool primary = vertex->particles_in().empty() || vertexIndex == 0;
      // Generator positions are in mm and times in mm of light travel, converted here to cm and
      // ns.
      out.vertices.emplace_back(math::XYZVectorD(pos.x() / 10, pos.y() / 10, pos.z() / 10), float(pos.t() / kMmPerNs),
                                primary ? -1 : 0, unsigned(vertexIndex));
      for (const auto& particle : vertex->particles_out()) {
        if (particle->status() != 1)
          continue;
        const auto& m = particle->momentum();
        const int pid = particle->pid();
        SimTrack track(pid, math::XYZTLorentzVectorD(m.px(), m.py(), m.pz(), m.e()), vertexIndex, particle->id() - 1,
                       float(chargeOf(pid)));
        // Track ids are the position in out.tracks plus one, so each particle that gets an id must
        // also be pushed below, whether it showers or not.
        const int trackId = int(out.tracks.size()) + 1;
        track.setTrackId(unsigned(trackId));
        const int a = std::abs(pid);
        const double p = m.p3mod();
        // Neutrinos leave no energy. The momentum and its z component are divisors further on, so
        // particles with either at zero are recorded but not showered.
        if (a != 12 && a != 14 && a != 16 && p > 0 && m.pz() != 0) {
          Track t{pos.x() / 10,       pos.y() / 10, pos.z() / 10,
                  pos.t() / kMmPerNs, m.px() / p,   m.py() / p,
                  m.pz() / p,         m.e(),        (a == 11 || a == 22 || a == 111) ? 0 : (a == 13 ? 2 : 1),
                  chargeOf(pid) != 0};
          // Photons start their shower half a radiation length later than electrons.
          if (a == 22 || a == 111)
            t.kind = 3;
          const std::vector<Plane>* planes = nullptr;
          if (!vexelPlanes_.empty()) {
            // The front face lies one slab ahead of the first plane. The straight line is extended
            // to it on the side the particle flies to, and the radius there decides between the
            // two detectors.
            const double z = vexelPlanes_.front().z - vexelPlanes_.front().dz;
            const double s = ((t.uz > 0 ? z : -z) - t.z) / t.uz;
            const double r = std::hypot(t.x + s * t.ux, t.y + s * t.uy);
            const auto range = geometry_[kEE] ? geometry_[kEE]->topology().dddConstants().rangeRLayer(
                                                    geometry_[kEE]->topology().dddConstants().firstLayer(), true)
                                              : std::pair<double, double>(0., 0.);
            // Only the inner radius is tested. Without an EE geometry the range is 0 to 0 and
            // every forward crossing is accepted.
            if (s > 0 && r >= range.first) {
              planes = &vexelPlanes_;
              track.setCrossedBoundaryPosMom(0, math::XYZPointD(t.x + s * t.ux, t.y + s * t.uy, t.z + s * t.uz),
                                             track.momentum());
            }
          }
          // Reached by particles in the inner hole, by those produced beyond the front face, and
          // when there are no Vexel planes.
          if (!planes && !prowPlanes_.empty())
            planes = &prowPlanes_;
          if (planes) {
            // showerTrack only fills the spot buffer; flushTrack must follow before another
            // particle, or its spots would be credited to the wrong track.
            showerTrack(t, *planes, engine);
            flushTrack(trackId, out);
          }
        }
        out.tracks.push_back(track);
      }
    }
  }

  void FastShowerSimulator::showerTrack(const Track& track, const std::vector<Plane>& planes,
                                        CLHEP::HepRandomEngine& engine) {
    // A slanted track crosses more absorber: at uz = 0.5 each slab is twice as long as its depth
    // along z.
    const double pathPerZ = 1. / std::abs(track.uz);
    longitudinal(track, planes, pathPerZ, engine);
  }

  void FastShowerSimulator::longitudinal(const Track& track, const std::vector<Plane>& planes, double pathPerZ,
                                         CLHEP::HepRandomEngine& engine) {
    const std::size_t n = planes.size();
    fractions_.assign(n, 0.);
    if (track.kind == 0 || track.kind == 3) {
      // Gamma-distribution profile in radiation lengths, integrated over each slab.
      const double y = track.energy / materials_[planes.front().material].criticalEnergy;
      // Depth of the shower maximum; with a = 1 + b * tmax the gamma profile peaks exactly there.
      // A 10 GeV electron with critical energy 0.010 has ln(1000) = 6.91, so tmax is 6.41, and a
      // photon gets 7.41. The floor keeps low energies from giving a zero or negative depth.
      const double tmax = std::max(0.5, std::log(y) + (track.kind == 3 ? 0.5 : -0.5));
      const double b = 0.5, a = 1 + b * tmax;
      double depth = 0, previous = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Material& mat = materials_[planes[i].material];
        const double d0 = depth;
        depth += planes[i].dz * pathPerZ / mat.radiationLength;
        const double cdf = boost::math::gamma_p(a, b * depth);
        // Each slab gets the rise of the cumulative profile across it, so the shares never exceed
        // the track energy; what lies beyond the last plane leaks out.
        const double e = track.energy * (cdf - previous);
        previous = cdf;
        // The energy of a skipped slab is dropped, not passed on, since previous has already moved
        // forward.
        if (e < minPlaneEnergy_)
          continue;
        // Slab midpoint relative to the shower maximum; the shower widens with it. At tau = 1 the
        // defaults give a core fraction of 0.70 and, for a 2.8 cm Moliere radius, radii of 0.84
        // and 3.08 cm.
        const double tau = 0.5 * (d0 + depth) / tmax;
        const double rm = mat.moliereRadius;
        const double coreFraction = std::clamp(emCoreFraction0_ - emCoreFraction1_ * tau, 0.05, 1.);
        depositPlane(track, planes[i], e, rm * (emCoreRadius0_ + emCoreRadius1_ * tau),
                     rm * (emTailRadius0_ + emTailRadius1_ * tau), coreFraction, engine);
      }
      return;
    }
    // Hadrons: minimum ionisation up to the first interaction (drawn from the interaction
    // length), then a gamma profile in interaction lengths from there. Muons ionise throughout.
    double remaining = track.energy;
    // The floor avoids log(0). A muon gets a start no depth can reach and draws no random number
    // here.
    const double start = track.kind == 2 ? 1e30 : -std::log(std::max(engine.flat(), 1e-300));
    const double tmax = std::max(0.1, 0.2 * std::log(track.energy) + 0.7);
    const double b = hadShowerSlope_, a = 1 + b * tmax;
    double depth = 0, previous = 0, showerEnergy = -1;
    for (std::size_t i = 0; i < n && remaining > 0; ++i) {
      const Material& mat = materials_[planes[i].material];
      const double slab = planes[i].dz * pathPerZ;
      const double d0 = depth;
      depth += slab / mat.interactionLength;
      if (track.charged && d0 < start) {
        // Part of the slab before the interaction, in interaction lengths. For a slab from 0.4 to
        // 0.6 and a start at 0.5 it is 0.1, which the next line turns back into cm.
        const double before = std::min(depth, start) - d0;
        const double e = std::min(remaining, mat.mipLossPerCm * before * mat.interactionLength);
        remaining -= e;
        if (e >= minPlaneEnergy_)
          depositPlane(track, planes[i], e, 0., 0., 1., engine);
      }
      if (depth <= start)
        continue;
      // Fixed once, in the slab where the interaction happens, because the profile shares below
      // must all refer to the same total. The -1 marks it as not yet set.
      if (showerEnergy < 0)
        showerEnergy = remaining;  // what the ionisation before the interaction left
      const double cdf = boost::math::gamma_p(a, b * (depth - start));
      const double e = std::min(remaining, showerEnergy * (cdf - previous));
      previous = cdf;
      remaining -= e;
      if (e >= minPlaneEnergy_)
        depositPlane(track, planes[i], e, hadCoreRadius_, hadTailRadius_, hadCoreFraction_, engine);
    }
  }

  // Spreads one slab's energy over cells where the track crosses the plane. A core radius of 0
  // means a single spot on the track line, as used for ionisation.
  void FastShowerSimulator::depositPlane(const Track& track, const Plane& plane, double energy, double coreRadius,
                                         double tailRadius, double coreFraction, CLHEP::HepRandomEngine& engine) {
    // Planes are stored for positive z and mirrored for backward tracks. A plane behind the
    // production vertex gives s <= 0 and receives nothing.
    const double z = track.uz > 0 ? plane.z : -plane.z;
    const double s = (z - track.z) / track.uz;
    if (!(s > 0))
      return;
    const double ax = track.x + s * track.ux, ay = track.y + s * track.uy;
    const float time = float(track.t + s / kCmPerNs);
    const bool point = coreRadius <= 0;
    // At 20 spots per GeV, 0.12 GeV makes 3 spots of 0.04 GeV; 30 GeV would need 600 and is capped
    // at 400, each carrying more energy.
    const int spots = point ? 1 : int(std::clamp(std::ceil(energy * spotsPerGeV_), 1., maxSpotsPerPlane_));
    const float e = float(energy / spots);
    const double cutoff = (track.kind == 0 || track.kind == 3)
                              ? lateralCutoff_ * materials_[plane.material].moliereRadius
                              : hadLateralCutoff_;
    for (int k = 0; k < spots; ++k) {
      double x = ax, y = ay;
      if (!point) {
        // Each spread spot takes three draws in a fixed order: core or tail, radius, angle.
        // Reordering them changes the results for a given seed.
        const double radius = engine.flat() < coreFraction ? coreRadius : tailRadius;
        const double r = drawRadius(radius, cutoff, engine);
        const double phi = kTwoPi * engine.flat();
        x += r * std::cos(phi);
        y += r * std::sin(phi);
      }
      const GlobalPoint p{float(x), float(y), float(z)};
      // The first section with a cell at this point takes the whole spot, so it is never counted
      // twice. A spot that hits no cell is lost.
      for (int8_t sec : plane.sections) {
        if (sec < 0)
          break;
        const DetId cell = geometry_[sec]->getClosestCell(p);
        if (!cell.null()) {
          spots_[sec].push_back({cell.rawId(), e, time});
          break;
        }
      }
    }
  }

  void FastShowerSimulator::flushTrack(int trackId, Output& out) {
    for (int s = 0; s < kNSections; ++s) {
      auto& spots = spots_[s];
      if (spots.empty())
        continue;
      // Sorting brings the spots of a cell together, so that one pass can sum them into a single
      // hit.
      std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.id < b.id; });
      for (std::size_t i = 0; i < spots.size();) {
        const std::uint32_t id = spots[i].id;
        const float time = spots[i].time;
        double sum = 0;
        for (; i < spots.size() && spots[i].id == id; ++i)
          sum += spots[i].energy;
        // Spots carry absorbed energy; the hit keeps only the sensitive part, which is 0 when the
        // sampling fraction is unknown.
        out.hits[s].emplace_back(id, float(sum * samplingFraction(s, id)), time, trackId);
      }
      spots.clear();
    }
  }

}  // namespace vexfastsim
