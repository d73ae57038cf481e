/*
 * Validates a material's properties on construction, so code that divides by them never meets
 * zero.
 */
#include "platform/simulation/G4Material.h"

#include <cmath>

#include "platform/framework/Exception.h"

G4Material::G4Material(G4String name, const Properties& p) : name_(std::move(name)), p_(p) {
  // NaN fails its comparison. An infinite value makes the sum infinite, as positive terms cannot
  // cancel it.
  const bool ok = p.density > 0 && p.z > 0 && p.a > 0 && p.radLength > 0 && p.intLength > 0 && p.meanExcitation > 0 &&
                  std::isfinite(p.density + p.z + p.a + p.radLength + p.intLength + p.meanExcitation);
  if (!ok)
    throw vyr::Exception("BadGeometryFile") << "material '" << name_
                                            << "': density, Z, A, radiation length, interaction length and mean "
                                               "excitation energy must all be positive numbers";
}
