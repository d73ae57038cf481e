// Keeps an event when the transverse position of the last vertex of its generator event lies
// inside the outline of one hexagonal sensor centred on the beam axis.
//
//   "gunFilter": { "@type": "VexelTBCheckGunPostion", "HepMCProductLabel": "generator",
//                  "Verbosity": false, "Method2": false }
//
// The vertex is the last one in the event's vertex order, taken in cm (generator mm / 10); a
// missing generator product or an event without vertices gives (0, 0), which passes.
//
// Default test: the regular hexagon with flat sides at x = +-6.185 cm and corners at
// (0, +-7.141822831241 cm), boundaries included.
//
// "Method2" (opt-in) tests six edge conditions instead. Off the axes it keeps the rhombus with
// corners (0, +-s) and (+-s sqrt(3), 0), s = 7.141822831241 cm, which reaches beyond the flat
// sides of the hexagon. On the axes it does not test a shape: every point with y = 0 passes,
// whatever its x (up to infinity either way), and every point with x = 0 and y != 0 is dropped,
// since each edge condition asks for a strict sign of x.

#include <cmath>

#include "platform/dataformats/HepMCProduct.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/ParameterSetDescription.h"

class VexelTBCheckGunPostion : public edm::stream::EDFilter<> {
public:
  explicit VexelTBCheckGunPostion(const edm::ParameterSet& p)
      : hepMCToken_(consumes<edm::HepMCProduct>(p.getParameter<edm::InputTag>("HepMCProductLabel"))),
        verbosity_(p.getUntrackedParameter<bool>("Verbosity", false)),
        method2_(p.getUntrackedParameter<bool>("Method2", false)),
        tan30deg_(0.5773502693),
        hexwidth_(6.185),
        hexside_(7.141822831241) {}

  static void fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
    edm::ParameterSetDescription desc;
    desc.setUnknown();
    descriptions.addDefault(desc);
  }

  bool filter(edm::Event& e, const edm::EventSetup&) override {
    double x = 0, y = 0;
    edm::Handle<edm::HepMCProduct> hepmc;
    if (e.getByToken(hepMCToken_, hepmc) && hepmc->GetEvent()) {
      const HepMC::GenEvent* evt = hepmc->GetEvent();
      for (auto it = evt->vertices_begin(); it != evt->vertices_end(); ++it) {
        const auto& pos = (*it).position();
        x = pos.x() / 10.;  // mm to cm
        y = pos.y() / 10.;
      }
    }
    return method2_ ? insideEdges(x, y) : insideHexagon(x, y);
  }

  bool insideHexagon(double x, double y) const {
    const double xabs = std::abs(x), yabs = std::abs(y);
    return (xabs <= hexwidth_) && (yabs <= hexside_) &&
           ((yabs <= hexwidth_ * tan30deg_) || (xabs <= 2 * hexwidth_ - yabs / tan30deg_));
  }

  bool insideEdges(double x, double y) const {
    const double s = hexside_;
    const double r3 = kSqrt3;
    const bool edge1 = (y == 0) && (x >= -s * r3 * kHalf);
    const bool edge2 = (y + s >= -x / r3) && (y < 0 && x < 0);
    const bool edge3 = (y * r3 >= x - r3 * s) && (y < 0 && x > 0);
    const bool edge4 = (y == 0) && (x <= r3 * s * kHalf);
    const bool edge5 = (-y * r3 >= x - r3 * s) && (y > 0 && x > 0);
    const bool edge6 = (y - s <= x / r3) && (y > 0 && x < 0);
    return edge1 || edge2 || edge3 || edge4 || edge5 || edge6;
  }

private:
  static constexpr double kSqrt3 = 1.7320508075688772;
  static constexpr double kHalf = 0.5;

  const edm::EDGetTokenT<edm::HepMCProduct> hepMCToken_;
  const bool verbosity_;
  const bool method2_;
  const double tan30deg_, hexwidth_, hexside_;
};

EDM_REGISTER_MODULE(VexelTBCheckGunPostion);
