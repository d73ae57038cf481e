/*
 * Assigns trigger cells and sums to trigger towers in bins of absolute eta and phi, one set for
 * each endcap. The constructor checks the binning, turns uniform bins into explicit edges,
 * tabulates the tower centres and, if asked, reads a file that maps cell ids to towers. A trigger
 * cell is looked up in that map first and falls back on its position, while a sum goes by position
 * alone. Both position paths end in getTriggerTowerFromEtaPhi, which finds its bins with
 * firstEdgeNotBelow.
 */
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/MessageLogger.h"
#include "trigger/dataformats/VexelTowerID.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/dataformats/VexelTriggerSums.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

namespace {

  void checkBinning(const char* axis, int nBins, const std::vector<double>& edges, bool configured, double min,
                    double max) {
    if (nBins < 1 || nBins > VexelTriggerTowerGeometryHelper::kMaxBins)
      throw edm::Exception(edm::errors::Configuration)
          << "VexelTriggerTowerGeometryHelper nBins" << axis << " is " << nBins << ", but a tower id holds 1 to "
          << VexelTriggerTowerGeometryHelper::kMaxBins << " bins in " << axis << "\n";
    // Written as a negated comparison so that a NaN limit is refused too. Configured edges skip
    // this, as they are not built from min and max.
    if (!configured && !(max > min))
      throw edm::Exception(edm::errors::Configuration)
          << "VexelTriggerTowerGeometryHelper uniform " << axis << " bins need max" << axis << " (" << max
          << ") above min" << axis << " (" << min << ")\n";
    // Equal edges and NaN are refused as well, since the bin search needs a strict order. For
    // uniform bins the list is still empty here and the loop does nothing.
    for (std::size_t i = 1; i < edges.size(); ++i)
      if (!(edges[i] > edges[i - 1]))
        throw edm::Exception(edm::errors::Configuration)
            << "VexelTriggerTowerGeometryHelper bins" << axis << " must be strictly ascending: edge " << i << " ("
            << edges[i] << ") does not lie above edge " << i - 1 << " (" << edges[i - 1] << ")\n";
  }

  // Returns nBins + 1 edges, each computed from its index so that rounding does not build up along
  // the axis. 4 bins from 0 to 2 give 0, 0.5, 1, 1.5 and 2.
  std::vector<double> uniformEdges(int nBins, double min, double max) {
    std::vector<double> edges(static_cast<std::size_t>(nBins) + 1);
    for (int i = 0; i <= nBins; ++i)
      edges[static_cast<std::size_t>(i)] = (max - min) / nBins * i + min;
    return edges;
  }

  // Accepts a token only if all of it is a decimal number that fits T. "12x" stops before the end,
  // "-1" has a sign that from_chars does not take for unsigned types, and 4294967296 is out of
  // range for a 32-bit id.
  template <typename T>
  bool parseUnsigned(const std::string& token, T& value) {
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return ec == std::errc() && ptr == end;
  }

}  // namespace

// The uniform flags record whether the edge lists came empty, which can no longer be told once the
// body fills them. Their initialisers read binsEta_ and binsPhi_, so those lists must be declared
// before the flags.
VexelTriggerTowerGeometryHelper::VexelTriggerTowerGeometryHelper(const edm::ParameterSet& conf)
    : doProw_(conf.getParameter<bool>("doProw")),
      minEta_(conf.getParameter<double>("minEta")),
      maxEta_(conf.getParameter<double>("maxEta")),
      minPhi_(conf.getParameter<double>("minPhi")),
      maxPhi_(conf.getParameter<double>("maxPhi")),
      nBinsEta_(conf.getParameter<int>("nBinsEta")),
      nBinsPhi_(conf.getParameter<int>("nBinsPhi")),
      binsEta_(conf.getParameter<std::vector<double>>("binsEta")),
      binsPhi_(conf.getParameter<std::vector<double>>("binsPhi")),
      uniformEta_(binsEta_.empty()),
      uniformPhi_(binsPhi_.empty()) {
  // Compared as long long because the bin count has not been limited yet: adding 1 to the largest
  // int would overflow, and a negative count must not turn into a huge unsigned one.
  if (!binsEta_.empty() && static_cast<long long>(binsEta_.size()) != static_cast<long long>(nBinsEta_) + 1)
    throw edm::Exception(edm::errors::Configuration)
        << "VexelTriggerTowerGeometryHelper nBinsEta for the tower map not consistent with binsEta size\n";
  if (!binsPhi_.empty() && static_cast<long long>(binsPhi_.size()) != static_cast<long long>(nBinsPhi_) + 1)
    throw edm::Exception(edm::errors::Configuration)
        << "VexelTriggerTowerGeometryHelper nBinsPhi for the tower map not consistent with binsPhi size\n";
  checkBinning("Eta", nBinsEta_, binsEta_, !uniformEta_, minEta_, maxEta_);
  checkBinning("Phi", nBinsPhi_, binsPhi_, !uniformPhi_, minPhi_, maxPhi_);

  // Filled only after checkBinning, because uniformEdges divides by the bin count and sizes its
  // vector with it.
  if (uniformEta_)
    binsEta_ = uniformEdges(nBinsEta_, minEta_, maxEta_);
  if (uniformPhi_)
    binsPhi_ = uniformEdges(nBinsPhi_, minPhi_, maxPhi_);

  tower_coords_.reserve(2 * static_cast<std::size_t>(nBinsEta_) * static_cast<std::size_t>(nBinsPhi_));
  for (int zside : {-1, 1}) {
    for (int iEta = 0; iEta < nBinsEta_; ++iEta) {
      // The edges hold absolute eta, so the side supplies the sign: edges 1.5 and 1.7 on side -1
      // give a centre of -1.6.
      const double eta = zside * 0.5 * (binsEta_[iEta] + binsEta_[iEta + 1]);
      for (int iPhi = 0; iPhi < nBinsPhi_; ++iPhi) {
        const double phi = 0.5 * (binsPhi_[iPhi] + binsPhi_[iPhi + 1]);
        tower_coords_.emplace_back(l1t::VexelTowerID(zside, iEta, iPhi).rawId(), static_cast<float>(eta),
                                   static_cast<float>(phi));
      }
    }
  }

  if (conf.getParameter<bool>("readMappingFile"))
    readMappingFile(conf);
}

void VexelTriggerTowerGeometryHelper::readMappingFile(const edm::ParameterSet& conf) {
  const std::string path = conf.getParameter<edm::FileInPath>("L1TTriggerTowerMapping").fullPath();
  std::ifstream file(path);
  if (!file.is_open())
    throw vyr::Exception("MissingDataFile") << "Cannot open VexelTriggerGeometry L1TTriggerTowerMapping file\n" << path;
  // Records of three unsigned numbers; a token that is not one, or a record cut short, is an
  // error naming the record, rather than a silent end of the mapping.
  std::string token[3];
  // Tokens are split at any white space, line breaks included, so the record number counts groups
  // of three numbers and not lines of the file.
  for (std::size_t record = 1; file >> token[0]; ++record) {
    for (int k = 1; k < 3; ++k)
      if (!(file >> token[k]))
        throw edm::Exception(edm::errors::Configuration)
            << "VexelTriggerTowerGeometryHelper record " << record << " of the L1TTriggerTowerMapping file " << path
            << " is incomplete: it ends after " << k << " of its 3 numbers\n";
    std::uint32_t id = 0;
    unsigned long etaIndex = 0, phiIndex = 0;
    const bool good = parseUnsigned(token[0], id) && parseUnsigned(token[1], etaIndex) &&
                      parseUnsigned(token[2], phiIndex);
    if (!good)
      throw edm::Exception(edm::errors::Configuration)
          << "VexelTriggerTowerGeometryHelper record " << record << " of the L1TTriggerTowerMapping file " << path
          << " is malformed: '" << token[0] << " " << token[1] << " " << token[2]
          << "' is not a trigger-cell id and two bin indices\n";
    // Indices start at 0, so 20 bins allow 0 to 19. The casts keep their value because
    // checkBinning has already made both counts at least 1.
    if (etaIndex >= static_cast<unsigned long>(nBinsEta_) || phiIndex >= static_cast<unsigned long>(nBinsPhi_))
      throw edm::Exception(edm::errors::Configuration)
          << "VexelTriggerTowerGeometryHelper warning inconsistent mapping TC : " << id << " to TT iEta: " << etaIndex
          << " iPhi: " << phiIndex << " when max #bins eta: " << nBinsEta_ << " phi: " << nBinsPhi_ << "\n";
    // zside only decodes bits, so triggerTools_ needs no geometry at this point, while the
    // constructor is still running.
    const int zside = triggerTools_.zside(DetId(id)) > 0 ? 1 : -1;
    // If an id occurs twice in the file, its later record replaces the earlier one.
    cells_to_trigger_towers_[id] =
        l1t::VexelTowerID(zside, static_cast<unsigned>(etaIndex), static_cast<unsigned>(phiIndex)).rawId();
  }
}

// Returns the index of the first edge at or above v, or the number of edges if there is none. With
// edges 0, 0.5, 1, 1.5 and 2, v = 0.7 gives 2 and v = 0.5 gives 1. The callers subtract 1 to get
// the bin, so a value exactly on an inner edge belongs to the bin below it.
std::size_t VexelTriggerTowerGeometryHelper::firstEdgeNotBelow(const std::vector<double>& edges, bool uniform,
                                                               double v) {
  const std::size_t n = edges.size();
  if (std::isnan(v))
    return 0;  // no edge compares below NaN
  std::size_t k;
  if (uniform) {
    // The distance from the first edge in units of the bin width, which lets uniform bins start
    // from a guess instead of a search.
    const double g = (v - edges.front()) / ((edges.back() - edges.front()) / static_cast<double>(n - 1));
    // Limited before the cast, because converting a negative, infinite or too large double to an
    // unsigned integer is undefined.
    k = g <= 0 ? 0 : g >= static_cast<double>(n) ? n : static_cast<std::size_t>(std::ceil(g));
    if (k > n)
      k = n;
  } else {
    // Configured edges: bisection over the (short) edge list.
    std::size_t lo = 0, hi = n;
    // Edges before lo are below v and edges from hi on are not, so the answer is where the two
    // meet.
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (edges[mid] < v)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  // The guess is off by at most one edge from rounding; settle it on the edges themselves.
  while (k > 0 && !(edges[k - 1] < v))
    --k;
  // After both loops edges[k - 1] < v <= edges[k] wherever those edges exist, which is the result
  // the bisection gives.
  while (k < n && edges[k] < v)
    ++k;
  return k;
}

unsigned short VexelTriggerTowerGeometryHelper::getTriggerTowerFromEtaPhi(const float& eta, const float& phi) const {
  const double absEta = std::fabs(eta);
  unsigned etaBin = 0;
  const std::size_t ke = firstEdgeNotBelow(binsEta_, uniformEta_, absEta);
  if (ke == binsEta_.size()) {
    if (absEta < minEta_)
      etaBin = 0;
    else if (absEta >= maxEta_)
      etaBin = static_cast<unsigned>(nBinsEta_);
    else
      edm::LogError("VexelTriggerTowerGeometryHelper")
          << " did not manage to map eta " << eta << " to any Trigger Tower\n";
  } else if (ke > 0) {
    // ke is the upper edge of the bin. With edges 1.5, 1.6 and 1.7, an absolute eta of 1.65 gives
    // ke = 2 and bin 1.
    etaBin = static_cast<unsigned>(ke - 1);
  }  // at or below the first edge: the first bin

  unsigned phiBin = 0;
  const double phiD = phi;
  const std::size_t kp = firstEdgeNotBelow(binsPhi_, uniformPhi_, phiD);
  // Single-precision pi is slightly larger than pi in double precision. With a last edge and
  // maxPhi_ at double pi, phi = pi therefore lies past the last edge and wraps round to bin 0.
  if (kp == binsPhi_.size()) {
    if (phiD < minPhi_)
      phiBin = static_cast<unsigned>(nBinsPhi_);
    else if (phiD >= maxPhi_)
      phiBin = 0;
    else
      edm::LogError("VexelTriggerTowerGeometryHelper")
          << " did not manage to map phi " << phi << " to any Trigger Tower\n";
  } else if (kp > 0) {
    phiBin = static_cast<unsigned>(kp - 1);
  }  // at or below the first edge (phi = -pi in single precision): the first bin

  // The sign dropped by fabs comes back as the endcap. An eta of exactly 0 counts as side +1.
  return l1t::VexelTowerID(eta < 0 ? -1 : 1, etaBin, phiBin).rawId();
}

// Eta is taken as seen from the origin, with no vertex shift, through the shared single-precision
// formula. Computing it another way could move a position near an edge into a neighbouring tower.
unsigned short VexelTriggerTowerGeometryHelper::towerOfPosition(float x, float y, float z) const {
  const auto [eta, phi] = vexel::etaPhiOf(x, y, z);
  return getTriggerTowerFromEtaPhi(eta, phi);
}

unsigned short VexelTriggerTowerGeometryHelper::getTriggerTower(const l1t::VexelTriggerCell& triggerCell) const {
  if (!cells_to_trigger_towers_.empty()) {
    const auto it = cells_to_trigger_towers_.find(triggerCell.detId());
    // A cell the file does not list is not an error; it goes on to the position lookup below.
    if (it != cells_to_trigger_towers_.end())
      return it->second;
  }
  const GlobalPoint& p = triggerCell.position();
  return towerOfPosition(p.x(), p.y(), p.z());
}

// The mapping file has no effect here, even when it was read.
unsigned short VexelTriggerTowerGeometryHelper::getTriggerTower(const l1t::VexelTriggerSums& triggerSum) const {
  const GlobalPoint& p = triggerSum.position();
  return towerOfPosition(p.x(), p.y(), p.z());
}
