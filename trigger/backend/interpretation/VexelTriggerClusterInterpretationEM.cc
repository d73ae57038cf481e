/*
 * Turns the 2D clusters of each 3D cluster into a corrected electromagnetic energy and saves it in
 * the 3D cluster. The calls must come in the order initialize, eventSetup, interpret: the first
 * stores the three coefficient lists, the second gives triggerTools_ the geometry that interpret
 * uses to find the layer of a 2D cluster.
 */
#include "trigger/backend/interpretation/VexelTriggerClusterInterpretationEM.h"

#include <algorithm>
#include <cmath>

#include "platform/framework/Exception.h"
#include "trigger/dataformats/VexelMulticluster.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"

void VexelTriggerClusterInterpretationEM::initialize(const edm::ParameterSet& conf) {
  auto containment = conf.getParameter<std::vector<double>>("layer_containment_corrs");
  auto scale = conf.getParameter<std::vector<double>>("scale_correction_coeff");
  auto dr = conf.getParameter<std::vector<double>>("dr_bylayer");
  // The lists are checked as local copies and moved into the members at the end, so a rejected
  // configuration leaves the members unchanged.
  if (scale.size() != 2)
    throw vyr::Exception("VexTriggerParameterError")
        << "VexelTriggerClusterInterpretationEM::scale_correction_coeff parameter has size: " << scale.size()
        << " while expected is " << 2;
  if (containment.size() != dr.size())
    throw vyr::Exception("VexTriggerParameterError")
        << "VexelTriggerClusterInterpretationEM::layer_containment_corrs and "
           "VexelTriggerClusterInterpretationEM::dr_bylayer have different size!";
  layer_containment_corrs_ = std::move(containment);
  scale_correction_coeff_ = std::move(scale);
  dr_bylayer_ = std::move(dr);
}

void VexelTriggerClusterInterpretationEM::eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }

void VexelTriggerClusterInterpretationEM::interpret(BXVector<l1t::VexelMulticluster>& multiclusters) const {
  // The list is empty until initialize succeeds, so its size also tells whether that has happened.
  if (scale_correction_coeff_.size() != 2)
    throw vyr::Exception("LogicError") << "VexelTriggerClusterInterpretationEM::interpret called before initialize";
  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  const std::size_t nLayers = layer_containment_corrs_.size();
  for (auto& cluster3d : multiclusters) {
    double energy = 0.;
    const auto& centre3d = cluster3d.centreProj();
    for (const auto& [id, cluster2d] : cluster3d.constituents()) {
      // Checked at the first constituent, so an empty collection needs no geometry.
      if (geometry == nullptr)
        throw vyr::Exception("LogicError")
            << "VexelTriggerClusterInterpretationEM::interpret called before eventSetup: no trigger geometry";
      const unsigned layer = geometry->triggerLayer(id);
      // Keeps both list lookups in range: with 3 entries, layers 0 to 2 contribute and layer 3 is
      // skipped.
      if (layer >= nLayers)
        continue;
      const auto& centre2d = cluster2d->centreProj();
      const float dx = centre3d.x() - centre2d.x();
      const float dy = centre3d.y() - centre2d.y();
      const float dz = centre3d.z() - centre2d.z();
      const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A distance equal to the limit still counts.
      if (distance <= dr_bylayer_[layer])
        energy += layer_containment_corrs_[layer] * cluster2d->energy();
    }
    // Added even if no 2D cluster was kept: eta -2.25 with offset 1.5 and slope 2 gives 6.
    const double corrected = std::abs(cluster3d.eta()) * scale_correction_coeff_[1] + scale_correction_coeff_[0] +
                             energy;
    cluster3d.saveEnergyInterpretation(l1t::VexelMulticluster::EnergyInterpretation::EM, std::max(0., corrected));
  }
}

EDM_REGISTER_PLUGIN(VexelTriggerClusterInterpreterFactory, VexelTriggerClusterInterpretationEM,
                    "VexelTriggerClusterInterpretationEM");
