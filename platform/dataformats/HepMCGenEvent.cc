/*
 * Keeps the signal vertex as an integer attribute on the wrapped event, holding the vertex id, and
 * turns that id back into a vertex view on reading.
 */
#include "platform/dataformats/HepMCGenEvent.h"

#include <HepMC3/Attribute.h>

namespace HepMC {

  namespace {
    constexpr const char* kSignalVertexAttribute = "signal_process_vertex";
  }

  GenVertex GenEvent::signal_process_vertex() const {
    const auto attribute = evt_.attribute<HepMC3::IntAttribute>(kSignalVertexAttribute);
    if (!attribute)
      return GenVertex();
    // Vertex ids are -1, -2, ... in the order the vertices were added.
    const int id = attribute->value();
    const auto& list = vertices();
    // With five vertices, id -3 reads list[2], while 0 or -6 gives a null view.
    if (id >= 0 || std::size_t(-id) > list.size())
      return GenVertex();
    return GenVertex(list[std::size_t(-id - 1)]);
  }

  void GenEvent::set_signal_process_vertex(const HepMC3::GenVertexPtr& v) {
    // A null vertex clears the mark.
    if (!v) {
      evt_.remove_attribute(kSignalVertexAttribute);
      return;
    }
    evt_.add_attribute(kSignalVertexAttribute, std::make_shared<HepMC3::IntAttribute>(v->id()));
  }

}  // namespace HepMC
