#ifndef TRIGGER_DATAFORMATS_VEXELCLUSTERT_H
#define TRIGGER_DATAFORMATS_VEXELCLUSTERT_H

// The generic trigger cluster: a trigger candidate built from constituents of type C, each held
// as a persistent reference and weighted by the fraction of its energy given to the cluster.
//
// Constituents are keyed by their id (a trigger cell's detector id, a 2D cluster's seed id).
// The cluster keeps running sums from which its quantities are read: four-momentum, hardware
// pt, MIP transverse energy, summed pt and the MIP-weighted centre with its projection
// (centre / |z|). addConstituent adds a reference and its contribution; updateP4AndPosition
// adds (or, with a negative fraction, takes out) a contribution alone.
//
//   l1t::VexelCluster cluster(cellPtr);        // seeded by one trigger cell
//   cluster.addConstituent(otherCellPtr);      // centre moves at once
//
// What a constituent supplies is read through three functions found by argument-dependent
// lookup: clusterConstituentId, clusterConstituentPosition and the constituent's own mipPt().
// The two instantiations are l1t::VexelCluster (C = l1t::VexelTriggerCell) and
// l1t::VexelMulticluster (C = l1t::VexelCluster).
//
// The shower-shape fields are members of the template, so 2D clusters carry them too; only the
// 3D clusterings fill them.

#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/dataformats/GlobalPoint.h"
#include "platform/dataformats/Ptr.h"
#include "trigger/dataformats/L1Candidate.h"
#include "trigger/dataformats/VexelClusterArena.h"
#include "trigger/dataformats/VexelTriggerCell.h"

namespace l1t {

  // What a trigger cell gives a cluster it belongs to.
  inline std::uint32_t clusterConstituentId(const VexelTriggerCell& c) { return c.detId(); }
  inline const GlobalPoint& clusterConstituentPosition(const VexelTriggerCell& c) { return c.position(); }

  namespace clusterdetail {
    // Detector-id fields the hadronic-over-electromagnetic split reads.
    constexpr std::uint32_t det(std::uint32_t id) { return (id >> 28) & 0xF; }
    constexpr std::uint32_t subdet(std::uint32_t id) { return (id >> 25) & 0x7; }
    constexpr std::uint32_t triggerSubdet(std::uint32_t id) { return (id >> 25) & 0x3; }
    constexpr std::uint32_t prowCellLayer(std::uint32_t id) { return ((id >> 20) & 0x7) + 1; }
    constexpr std::uint32_t triggerCellLayer(std::uint32_t id) { return (id >> 18) & 0x1F; }

    enum class Section { Em, Had, None };
    // Electromagnetic: EE cells, EE trigger cells, Prow cells and trigger cells of layers 1-6.
    // Hadronic: silicon and scintillator hadronic cells, hadronic silicon trigger cells, Prow
    // layers above 6. Anything else (scintillator-coded trigger cells, other forward ids):
    // neither.
    constexpr Section section(std::uint32_t id) {
      switch (det(id)) {
        case 8:
          return Section::Em;
        case 9:
        case 10:
          return Section::Had;
        case 6:
          if (subdet(id) == 6)
            return prowCellLayer(id) <= 6 ? Section::Em : Section::Had;
          return Section::None;
        case 11:
          switch (triggerSubdet(id)) {
            case 0:
              return triggerCellLayer(id) <= 6 ? Section::Em : Section::Had;
            case 1:
              return Section::Em;
            case 2:
              return Section::Had;
            default:
              return Section::None;
          }
        default:
          return Section::None;
      }
    }
  }  // namespace clusterdetail

  template <class C>
  class VexelClusterT : public L1Candidate {
  public:
    // Hash tables with the standard hash and equality, so that a given insertion sequence gives
    // the same iteration order as a plain std::unordered_map; their nodes come from the arena of
    // the scope open where the cluster was made (VexelClusterArena.h), or from plain new.
    template <class V>
    using Table = std::unordered_map<std::uint32_t, V, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                                     VexelClusterAllocator<std::pair<const std::uint32_t, V>>>;
    using ConstituentMap = Table<edm::Ptr<C>>;
    using FractionMap = Table<double>;

    VexelClusterT() = default;
    // The state addConstituent(c, true, fraction) gives an empty cluster.
    explicit VexelClusterT(const edm::Ptr<C>& c, float fraction = 1.f) { addConstituent(c, true, fraction); }
    ~VexelClusterT() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelClusterT(const VexelClusterT&) = default;
    VexelClusterT(VexelClusterT&&) noexcept = default;
    VexelClusterT& operator=(const VexelClusterT&) = default;
    VexelClusterT& operator=(VexelClusterT&&) noexcept = default;

    // Adds a constituent with the given fraction of its energy. The first one becomes the seed.
    // An id already present keeps its entries in both maps (its contribution is still added).
    void addConstituent(const edm::Ptr<C>& c, bool updateCentre = true, float fraction = 1.f) {
      const C& constituent = *c;
      const std::uint32_t id = clusterConstituentId(constituent);
      if (constituents_.empty()) {
        seedDetId_ = id;
        seedMipPt_ = constituent.mipPt() * static_cast<double>(fraction);
        if (!updateCentre)
          centre_ = clusterConstituentPosition(constituent);
      }
      updateP4AndPosition(c, updateCentre, fraction);
      constituents_.emplace(id, c);
      constituentsFraction_.emplace(id, static_cast<double>(fraction));
    }

    // Takes a constituent out: both map entries and its contribution to every running sum.
    // Returns false when no constituent has that id.
    bool removeConstituent(std::uint32_t id) {
      const auto it = constituents_.find(id);
      if (it == constituents_.end())
        return false;
      const edm::Ptr<C> c = it->second;
      const auto f = constituentsFraction_.find(id);
      const float fraction = f == constituentsFraction_.end() ? 1.f : static_cast<float>(f->second);
      constituents_.erase(it);
      if (f != constituentsFraction_.end())
        constituentsFraction_.erase(f);
      updateP4AndPosition(c, true, -fraction);
      return true;
    }

    // Adds fraction x the constituent's contribution to the running sums, leaving the maps;
    // a negative fraction takes a contribution out.
    void updateP4AndPosition(const edm::Ptr<C>& c, bool updateCentre = true, float fraction = 1.f) {
      const C& constituent = *c;
      const double f = fraction;
      const double mip = f * constituent.mipPt();
      const double pt = f * constituent.pt();
      if (updateCentre) {
        centre_ = movedCentre(centre_, mipPt_, mip, clusterConstituentPosition(constituent));
        if (const float z = centre_.z(); z != 0)
          centreProj_ = projectedCentre(centre_);
      }
      mipPt_ += mip;
      sumPt_ += pt;
      setHwPt(summedHwPt(hwPt(), constituent.hwPt(), fraction));
      setP4(summedP4(p4(), constituent.p4(), f));
    }

    // The pieces of the running sums' arithmetic, for clusterings that follow the sums of their
    // clusters on flat arrays and make each cluster once at the end (addConstituentEntries,
    // setSums): the same functions give the same bits.
    //
    // The MIP-weighted centre (in single precision) after a contribution of MIP transverse energy
    // `mip` at p joins a centre of MIP transverse energy `mipPt`.
    static GlobalPoint movedCentre(const GlobalPoint& centre, double mipPt, double mip, const GlobalPoint& p) {
      const double sum = mipPt + mip;
      const float w = static_cast<float>(mipPt);
      const float v = static_cast<float>(mip);
      float x = w * centre.x() + v * p.x();
      float y = w * centre.y() + v * p.y();
      float z = w * centre.z() + v * p.z();
      if (sum > 0) {
        const float s = static_cast<float>(sum);
        x /= s;
        y /= s;
        z /= s;
      }
      return GlobalPoint(x, y, z);
    }
    // The centre divided by |z| (z must not be 0).
    static GlobalPoint projectedCentre(const GlobalPoint& centre) {
      const float az = std::abs(centre.z());
      return GlobalPoint(centre.x() / az, centre.y() / az, centre.z() / az);
    }
    static int summedHwPt(int hwPt, int constituentHwPt, float fraction) {
      return hwPt + static_cast<int>(static_cast<float>(constituentHwPt) * fraction);
    }
    // The four-momentum once f times a constituent's joins one of Cartesian form `cartesian`. The
    // sum is formed on Cartesian components recomputed from the polar form.
    static PolarLorentzVector summedP4(const LorentzVector& cartesian, const LorentzVector& constituent, double f) {
      const PolarLorentzVector current(cartesian);
      LorentzVector total(current);
      total += constituent * f;
      return PolarLorentzVector(total);
    }

    // Adds a constituent's entries to both maps and leaves the sums: with setSums (and the
    // candidate's setP4 and setHwPt), for the clusterings that compute the sums themselves. Made
    // in the order addConstituent would make them, the maps are the same, iteration order too.
    void addConstituentEntries(std::uint32_t id, const edm::Ptr<C>& c, float fraction = 1.f) {
      constituents_.emplace(id, c);
      constituentsFraction_.emplace(id, static_cast<double>(fraction));
    }
    void setSums(std::uint32_t seedDetId, double seedMipPt, const GlobalPoint& centre, const GlobalPoint& centreProj,
                 double mipPt, double sumPt) {
      seedDetId_ = seedDetId;
      seedMipPt_ = seedMipPt;
      centre_ = centre;
      centreProj_ = centreProj;
      mipPt_ = mipPt;
      sumPt_ = sumPt;
    }

    bool valid() const { return valid_; }
    void setValid(bool valid) { valid_ = valid; }
    std::uint32_t seedDetId() const { return seedDetId_; }
    // A cluster's own id, when it is a constituent of a higher cluster.
    std::uint32_t detId() const { return seedDetId_; }
    const ConstituentMap& constituents() const { return constituents_; }
    const FractionMap& constituentsFraction() const { return constituentsFraction_; }
    // The fraction stored for a constituent, 1 when none is stored.
    double fraction(std::uint32_t id) const {
      const auto it = constituentsFraction_.find(id);
      return it == constituentsFraction_.end() ? 1. : it->second;
    }
    double seedMipPt() const { return seedMipPt_; }
    double mipPt() const { return mipPt_; }
    double sumPt() const { return sumPt_; }
    const GlobalPoint& centre() const { return centre_; }
    const GlobalPoint& centreProj() const { return centreProj_; }

    // Hadronic over electromagnetic pt of the constituents (each weighted by its fraction);
    // -1 when the electromagnetic part is not above 0, also for a cluster without constituents.
    float hOverE() const {
      double em = 0, had = 0;
      for (const auto& [id, c] : constituents_) {
        switch (clusterdetail::section(id)) {
          case clusterdetail::Section::Em:
            em += fraction(id) * c->pt();
            break;
          case clusterdetail::Section::Had:
            had += fraction(id) * c->pt();
            break;
          case clusterdetail::Section::None:
            break;
        }
      }
      return em > 0 ? static_cast<float>(had / em) : -1.f;
    }

    // Shower shapes.
    int showerLength() const { return showerLength_; }
    int coreShowerLength() const { return coreShowerLength_; }
    int firstLayer() const { return firstLayer_; }
    int maxLayer() const { return maxLayer_; }
    float eMax() const { return eMax_; }
    float sigmaEtaEtaMax() const { return sigmaEtaEtaMax_; }
    float sigmaPhiPhiMax() const { return sigmaPhiPhiMax_; }
    float sigmaRRMax() const { return sigmaRRMax_; }
    float sigmaEtaEtaTot() const { return sigmaEtaEtaTot_; }
    float sigmaPhiPhiTot() const { return sigmaPhiPhiTot_; }
    float sigmaRRTot() const { return sigmaRRTot_; }
    float sigmaRRMean() const { return sigmaRRMean_; }
    float sigmaZZ() const { return sigmaZZ_; }
    float meanZ() const { return meanZ_; }
    float layer10() const { return layer10_; }
    float layer50() const { return layer50_; }
    float layer90() const { return layer90_; }
    float ntc67() const { return ntc67_; }
    float ntc90() const { return ntc90_; }

    void setShowerLength(int v) { showerLength_ = v; }
    void setCoreShowerLength(int v) { coreShowerLength_ = v; }
    void setFirstLayer(int v) { firstLayer_ = v; }
    void setMaxLayer(int v) { maxLayer_ = v; }
    void setEMax(float v) { eMax_ = v; }
    void setSigmaEtaEtaMax(float v) { sigmaEtaEtaMax_ = v; }
    void setSigmaPhiPhiMax(float v) { sigmaPhiPhiMax_ = v; }
    void setSigmaRRMax(float v) { sigmaRRMax_ = v; }
    void setSigmaEtaEtaTot(float v) { sigmaEtaEtaTot_ = v; }
    void setSigmaPhiPhiTot(float v) { sigmaPhiPhiTot_ = v; }
    void setSigmaRRTot(float v) { sigmaRRTot_ = v; }
    void setSigmaRRMean(float v) { sigmaRRMean_ = v; }
    void setSigmaZZ(float v) { sigmaZZ_ = v; }
    void setMeanZ(float v) { meanZ_ = v; }
    void setLayer10(float v) { layer10_ = v; }
    void setLayer50(float v) { layer50_ = v; }
    void setLayer90(float v) { layer90_ = v; }
    void setNtc67(float v) { ntc67_ = v; }
    void setNtc90(float v) { ntc90_ = v; }

    // Equal when the candidate parts agree and the clusters hold the same constituents with the
    // same fractions and sums.
    bool operator==(const L1Candidate& rhs) const override {
      if (!L1Candidate::operator==(rhs))
        return false;
      const auto& o = static_cast<const VexelClusterT&>(rhs);
      return valid_ == o.valid_ && seedDetId_ == o.seedDetId_ && constituents_ == o.constituents_ &&
             constituentsFraction_ == o.constituentsFraction_ && centre_ == o.centre_ && centreProj_ == o.centreProj_ &&
             mipPt_ == o.mipPt_ && seedMipPt_ == o.seedMipPt_ && sumPt_ == o.sumPt_;
    }

  private:
    bool valid_ = true;
    std::uint32_t seedDetId_ = 0;
    ConstituentMap constituents_;
    FractionMap constituentsFraction_;
    GlobalPoint centre_;
    GlobalPoint centreProj_;
    double mipPt_ = 0;
    double seedMipPt_ = 0;
    double sumPt_ = 0;

    int showerLength_ = 0;
    int coreShowerLength_ = 0;
    int firstLayer_ = 0;
    int maxLayer_ = 0;
    float eMax_ = 0;
    float sigmaEtaEtaMax_ = 0;
    float sigmaPhiPhiMax_ = 0;
    float sigmaRRMax_ = 0;
    float sigmaEtaEtaTot_ = 0;
    float sigmaPhiPhiTot_ = 0;
    float sigmaRRTot_ = 0;
    float sigmaRRMean_ = 0;
    float sigmaZZ_ = 0;
    float meanZ_ = 0;
    float layer10_ = 0;
    float layer50_ = 0;
    float layer90_ = 0;
    float ntc67_ = 0;
    float ntc90_ = 0;
  };

}  // namespace l1t

#endif
