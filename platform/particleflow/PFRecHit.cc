/*
 * Translates layer codes to names and back, and fills and prints the neighbour list of a hit. Both
 * translations search the same table, so a new layer code needs one row there to work in both
 * directions. setNeighbours() replaces the list together with its two prefix counts, while
 * addNeighbour() extends only the list, so extra entries have to be added after setNeighbours().
 */
#include "platform/particleflow/PFRecHit.h"

#include <cstring>

#include "platform/framework/Exception.h"

namespace PFLayer {
  namespace {
    struct Row {
      Layer layer;
      const char* name;
    };
    constexpr Row kRows[] = {{PS2, "PS2"},
                             {PS1, "PS1"},
                             {ECAL_ENDCAP, "ECAL_ENDCAP"},
                             {ECAL_BARREL, "ECAL_BARREL"},
                             {NONE, "NONE"},
                             {HCAL_BARREL1, "HCAL_BARREL1"},
                             {HCAL_BARREL2, "HCAL_BARREL2"},
                             {HCAL_ENDCAP, "HCAL_ENDCAP"},
                             {HF_EM, "HF_EM"},
                             {HF_HAD, "HF_HAD"},
                             {VEXEL, "VEXEL"}};
  }  // namespace

  const char* name(Layer layer) {
    for (const auto& r : kRows)
      if (r.layer == layer)
        return r.name;
    return "UNKNOWN";
  }

  // The match is exact and case-sensitive, and `layer` is left untouched when no row matches.
  // "UNKNOWN" has no row, so that result of name() does not convert back.
  bool fromName(const char* n, Layer& layer) {
    for (const auto& r : kRows)
      if (std::strcmp(r.name, n) == 0) {
        layer = r.layer;
        return true;
      }
    return false;
  }
}  // namespace PFLayer

namespace reco {

  void PFRecHit::setNeighbours(std::span<const unsigned> list, unsigned n4, unsigned n8) {
    // Both checks come before the first write, so a hit keeps its old list when either throws. A
    // list of 6 with n4 = 3 and n8 = 5 passes and leaves one entry beyond the corner cells.
    if (list.size() > kMaxNeighbours)
      throw vyr::Exception("TooManyNeighbours")
          << "hit " << detId_ << " is given " << list.size() << " neighbours, at most " << kMaxNeighbours << " fit";
    if (n4 > n8 || n8 > list.size())
      throw vyr::Exception("BadNeighbourCounts") << "hit " << detId_ << ": 4-neighbour count " << n4
                                                 << ", 8-neighbour count " << n8 << ", list size " << list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
      neighbours_[i] = list[i];
    // The size is at most 16 here and bounds both counts, so the narrowing loses nothing.
    nNeighbours_ = static_cast<unsigned char>(list.size());
    n4_ = static_cast<unsigned char>(n4);
    n8_ = static_cast<unsigned char>(n8);
  }

  void PFRecHit::addNeighbour(unsigned index) {
    if (nNeighbours_ >= kMaxNeighbours)
      throw vyr::Exception("TooManyNeighbours")
          << "hit " << detId_ << " already holds " << kMaxNeighbours << " neighbours";
    neighbours_[nNeighbours_++] = index;
  }

  std::ostream& operator<<(std::ostream& os, const PFRecHit& h) {
    return os << "PFRecHit id " << h.detId() << " layer " << PFLayer::name(h.layer()) << " depth " << h.depth() << " E "
              << h.energy() << " t " << h.time() << " eta " << h.caloCell().etaPos() << " phi " << h.caloCell().phiPos()
              << " neighbours " << h.neighbours().size();
  }

}  // namespace reco
