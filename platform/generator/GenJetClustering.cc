/*
 * Copies the momenta of the selected particles into FastJet inputs, clusters them in one call and
 * converts each jet back into a four-vector with its constituent count.
 */
#include "platform/generator/GenJetClustering.h"

#include <fastjet/ClusterSequence.hh>

#include <cstdlib>

namespace vexgen {

  std::vector<reco::GenJet> GenJetClustering::cluster(const HepMC::GenEvent& event) const {
    std::vector<fastjet::PseudoJet> inputs;
    inputs.reserve(event.particles_size());
    for (const auto& p : event.hepmc3().particles()) {
      // The absolute value lets one test drop neutrinos and antineutrinos alike: 12 and -12 both
      // give 12.
      const int a = std::abs(p->pid());
      if (p->status() != 1 || a == 12 || a == 14 || a == 16)
        continue;
      const auto& m = p->momentum();
      inputs.emplace_back(m.px(), m.py(), m.pz(), m.e());
    }
    std::vector<reco::GenJet> jets;
    // An event with nothing selected yields an empty list without running FastJet.
    if (inputs.empty())
      return jets;
    const fastjet::JetDefinition definition(fastjet::antikt_algorithm, radius_);
    const fastjet::ClusterSequence sequence(inputs, definition);
    for (const auto& j : fastjet::sorted_by_pt(sequence.inclusive_jets(ptMin_)))
      jets.emplace_back(math::XYZTLorentzVectorD(j.px(), j.py(), j.pz(), j.e()), unsigned(j.constituents().size()));
    return jets;
  }

}  // namespace vexgen
