// The platform's product types that event files store: simulated hits, tracks and vertices, the
// generator event, digis and the pre-mixing accumulator.

#include <HepMC3/GenEvent.h>

#include "platform/dataformats/VexFrameCollection.h"
#include "platform/eventio/StoredProduct.h"

namespace edm::eventio::detail {
  // The flat record HepMC3 rebuilds an event from must only link what it holds: particle ids
  // 1..n, vertex ids -1..-m.
  void checkGenEventData(const HepMC3::GenEventData& d) {
    const long np = long(d.particles.size()), nv = long(d.vertices.size());
    auto bad = [](const char* why) { throw Exception(errors::FileReadError) << "stored generator event: " << why; };
    if (d.links1.size() != d.links2.size())
      bad("vertex links of unequal lengths");
    for (std::size_t i = 0; i < d.links1.size(); ++i) {
      const long a = d.links1[i], b = d.links2[i];
      const bool particleToVertex = a > 0 && a <= np && b < 0 && -b <= nv;
      const bool vertexToParticle = a < 0 && -a <= nv && b > 0 && b <= np;
      if (!particleToVertex && !vertexToParticle)
        bad("a vertex link to a particle or vertex the event does not hold");
    }
    if (d.attribute_id.size() != d.attribute_name.size() || d.attribute_name.size() != d.attribute_string.size())
      bad("attribute lists of unequal lengths");
    for (int id : d.attribute_id)
      if (id > np || -long(id) > nv)
        bad("an attribute of a particle or vertex the event does not hold");
    if ((d.momentum_unit != HepMC3::Units::MEV && d.momentum_unit != HepMC3::Units::GEV) ||
        (d.length_unit != HepMC3::Units::MM && d.length_unit != HepMC3::Units::CM))
      bad("unknown units");
  }
}  // namespace edm::eventio::detail

VEXEL_STORED_PRODUCT(std::vector<PCaloHit>, "PCaloHits");
VEXEL_STORED_PRODUCT(std::vector<PSimHit>, "PSimHits");
VEXEL_STORED_PRODUCT(std::vector<SimTrack>, "SimTracks");
VEXEL_STORED_PRODUCT(std::vector<SimVertex>, "SimVertexs");
VEXEL_STORED_PRODUCT(edm::HepMCProduct, "edmHepMCProduct");
VEXEL_STORED_PRODUCT(VexFrameCollection, "VexFrameCollection");
VEXEL_STORED_PRODUCT(PVexSimAccumulator, "PVexSimAccumulator");
