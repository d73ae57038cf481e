#ifndef TRIGGER_DATAFORMATS_VEXELMULTICLUSTER_H
#define TRIGGER_DATAFORMATS_VEXELMULTICLUSTER_H

// The 3D trigger cluster: 2D clusters across layers, keyed by their seed ids. Besides the
// cluster template it holds the hadronic-over-electromagnetic ratio saved by the 3D clusterings
// (with a flag telling that it was saved) and the energies of its interpretations, one per
// interpretation code.

#include <cstdint>
#include <map>

#include "platform/framework/Exception.h"
#include "trigger/dataformats/VexelCluster.h"
#include "trigger/dataformats/VexelClusterT.h"

namespace l1t {

  class VexelMulticluster : public VexelClusterT<VexelCluster> {
  public:
    enum EnergyInterpretation { EM = 0 };
    using EnergyInterpretations = std::map<EnergyInterpretation, double>;

    VexelMulticluster() = default;
    // Seeded by one 2D cluster, with the given fraction of its energy.
    explicit VexelMulticluster(const edm::Ptr<VexelCluster>& cluster, float fraction = 1.f)
        : VexelClusterT<VexelCluster>(cluster, fraction) {}
    ~VexelMulticluster() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    VexelMulticluster(const VexelMulticluster&) = default;
    VexelMulticluster(VexelMulticluster&&) noexcept = default;
    VexelMulticluster& operator=(const VexelMulticluster&) = default;
    VexelMulticluster& operator=(VexelMulticluster&&) noexcept = default;

    // The hadronic-over-electromagnetic ratio as saved at the end of the 3D clustering.
    void saveHOverE(float value) {
      hOverE_ = value;
      hOverESaved_ = true;
    }
    float savedHOverE() const { return hOverE_; }
    bool hOverESaved() const { return hOverESaved_; }

    // Records the energy of one interpretation; a second save of a code replaces the first.
    void saveEnergyInterpretation(EnergyInterpretation code, double energy) { energyInterpretations_[code] = energy; }
    const EnergyInterpretations& energyInterpretations() const { return energyInterpretations_; }
    bool hasEnergyInterpretation(EnergyInterpretation code) const {
      return energyInterpretations_.find(code) != energyInterpretations_.end();
    }
    // Energy of an interpretation over the cluster's energy (0 for a cluster without energy).
    // A code that was never saved throws "LogicError".
    double interpretationFraction(EnergyInterpretation code) const {
      const auto it = energyInterpretations_.find(code);
      if (it == energyInterpretations_.end())
        throw vyr::Exception("LogicError")
            << "3D cluster with seed " << seedDetId() << " has no energy interpretation " << static_cast<int>(code);
      const double e = energy();
      return e != 0 ? it->second / e : 0.;
    }

    bool operator==(const L1Candidate& rhs) const override {
      if (!VexelClusterT<VexelCluster>::operator==(rhs))
        return false;
      const auto& o = static_cast<const VexelMulticluster&>(rhs);
      return hOverE_ == o.hOverE_ && hOverESaved_ == o.hOverESaved_ &&
             energyInterpretations_ == o.energyInterpretations_;
    }

  private:
    float hOverE_ = -1.f;
    bool hOverESaved_ = false;
    EnergyInterpretations energyInterpretations_;
  };

}  // namespace l1t

#endif
