// Clusters the hits of one layer, read as lines "x y energy" (cm, GeV) from a file, with the
// imaging algorithm's density clustering (no noise dependence, no threshold) and writes one line
// per hit with its cluster index (-1 for none), in input order, then a line "time_s T" with the
// clustering time. Used by the comparison against an independent density-based clustering.
//
//   imaging-layer-peer HITS OUT [dc] [kappa]

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dataformats/VexSiliconDetId.h"
#include "reconstruction/local/layerclusters/VexelImagingAlgo.h"

namespace {
  struct HostModule : edm::ModuleBase {};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HITS OUT [dc] [kappa]\n", argv[0]);
    return 2;
  }
  const double dc = argc > 3 ? std::stod(argv[3]) : 2.;
  const double kappa = argc > 4 ? std::stod(argv[4]) : 9.;
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot open '%s'\n", argv[1]);
    return 1;
  }
  VexelImagingAlgo::HitList nd;
  double x, y, e;
  // Each hit's input position is kept in its id (distinct per hit) to map clusters back.
  while (in >> x >> y >> e) {
    const uint32_t n = uint32_t(nd.size());
    const DetId id((uint32_t(DetId::VexelEE) << DetId::kDetOffset) | (n & 0xFFFFF));
    nd.emplace_back(VexelImagingAlgo::Hexel(x, y, 320., e, id, 1.f), float(x), float(y));
  }
  edm::ParameterSetDescription d;
  VexelImagingAlgo::fillPSetDescription(d);
  edm::ParameterSet ps = d.defaults();
  ps.addParameter<bool>("dependSensor", false);
  ps.addParameter<double>("ecut", 0.);
  ps.addParameter<double>("kappa", kappa);
  ps.addParameter<std::vector<double>>("deltac", {dc, dc, dc});
  HostModule module;
  VexelImagingAlgo algo(ps, module.consumesCollector());
  algo.setLayers(1, 1, 2);
  std::vector<VexelImagingAlgo::HitList> clusters;
  const auto start = std::chrono::steady_clock::now();
  algo.clusterSlot(1, nd, clusters);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<int> label(nd.size(), -1);
  for (const auto& n : nd)
    label[n.data.data.rawId() & 0xFFFFF] = n.data.clusterIndex;
  std::ofstream out(argv[2]);
  for (int l : label)
    out << l << '\n';
  out << "time_s " << seconds << '\n';
  return out ? 0 : 1;
}
