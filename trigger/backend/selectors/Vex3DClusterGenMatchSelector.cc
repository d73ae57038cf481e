// Keeps the 3D trigger clusters within a distance dR (in eta and phi) of at least one stable
// generator particle.

#include <cmath>
#include <vector>

#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ModuleKinds.h"
#include "trigger/backend/selectors/VexelMulticlusterExpressions.h"
#include "trigger/dataformats/GenParticle.h"

namespace l1t {

  class Vex3DClusterGenMatchSelector : public edm::stream::EDProducer<> {
  public:
    explicit Vex3DClusterGenMatchSelector(const edm::ParameterSet& conf)
        : src_(consumes<BXVector<VexelMulticluster>>(conf.getParameter<edm::InputTag>("src"))),
          genSrc_(consumes<std::vector<reco::GenParticle>>(conf.getParameter<edm::InputTag>("genSrc"))),
          dR_(conf.getParameter<double>("dR")) {
      produces<BXVector<VexelMulticluster>>();
    }

    void produce(edm::Event& event, const edm::EventSetup&) override {
      const auto& clusters = event.get(src_);
      const auto& particles = event.get(genSrc_);
      auto output = std::make_unique<BXVector<VexelMulticluster>>(emptyLike(clusters));
      // Each kept cluster is copied into the bunch crossing it came from and in input order; all
      // crossings are compared with the same particle list.
      for (int bx = clusters.getFirstBX(); bx <= clusters.getLastBX(); ++bx)
        for (auto it = clusters.begin(bx); it != clusters.end(bx); ++it)
          if (matches(*it, particles))
            output->push_back(bx, *it);
      event.put(std::move(output));
    }

  private:
    // Stops at the first particle close enough, so a cluster is kept once however many match. With
    // no stable particle the result is false and every cluster is dropped.
    bool matches(const VexelMulticluster& cluster, const std::vector<reco::GenParticle>& particles) const {
      for (const auto& p : particles) {
        if (p.status() != 1)
          continue;
        const double dEta = cluster.eta() - p.eta();
        double dPhi = std::abs(cluster.phi() - p.phi());
        // Takes the short way round the circle: phi 3.1 and -3.1 differ by 6.2, which becomes
        // about -0.08. The sign does not matter because the value is squared below. One
        // subtraction is enough while the two angles differ by at most 2 pi.
        if (dPhi > M_PI)
          dPhi -= 2 * M_PI;
        // The comparison is strict, so a particle at exactly dR does not match and a dR of 0 keeps
        // nothing.
        if (std::sqrt(dEta * dEta + dPhi * dPhi) < dR_)
          return true;
      }
      return false;
    }

    const edm::EDGetTokenT<BXVector<VexelMulticluster>> src_;
    const edm::EDGetTokenT<std::vector<reco::GenParticle>> genSrc_;
    const double dR_;
  };

}  // namespace l1t

EDM_REGISTER_MODULE_AS(l1t::Vex3DClusterGenMatchSelector, "Vex3DClusterGenMatchSelector");
