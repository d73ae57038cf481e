// Puts the seeding thresholds of the electromagnetic crystals into EcalPFSeedingThresholdsRcd,
// read from a JSON conditions file:
//   "seedingThresholds": { "@type": "EcalPFSeedingThresholdsESProducer",
//                          "file": "reconstruction/particleflow/cleaners/data/EcalPFSeedingThresholds.json" }
// The file holds ranges of rings with one threshold (GeV) each, for both sides:
//   { "barrel": [ { "ietaMin": 1, "ietaMax": 85, "threshold": 0.4 } ],                  // iphi 1 .. 360
//     "endcap": [ { "ixMin": 1, "ixMax": 50, "iyMax": 360, "threshold": 0.6 } ] }      // iy 1 .. iyMax
// A later range overrides an earlier one where they overlap. Ranges outside the crystal ids and
// thresholds that are not finite are refused, naming the file and the entry.

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dataformats/EBDetId.h"
#include "platform/dataformats/EcalCondObjectContainer.h"
#include "platform/framework/ESProducer.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/Records.h"

class EcalPFSeedingThresholdsESProducer : public edm::ESProducer {
public:
  explicit EcalPFSeedingThresholdsESProducer(const edm::ParameterSet& p)
      : file_(p.getParameter<edm::FileInPath>("file").fullPath()) {
    setWhatProduced(this, &EcalPFSeedingThresholdsESProducer::produce);
  }

  std::unique_ptr<EcalPFSeedingThresholds> produce(const EcalPFSeedingThresholdsRcd&) {
    const auto conf = edm::ParameterSet::fromFile(file_);
    auto out = std::make_unique<EcalPFSeedingThresholds>();
    int k = 0;
    for (const auto& r : conf.getParameter<std::vector<edm::ParameterSet>>("barrel")) {
      const int lo = r.getParameter<int>("ietaMin"), hi = r.getParameter<int>("ietaMax");
      const float t = threshold(r, "barrel", k++);
      check(lo >= 1 && hi <= EBDetId::kMaxIEta && lo <= hi, "barrel", k - 1, "ietaMin/ietaMax");
      for (int side : {-1, 1})
        for (int ieta = lo; ieta <= hi; ++ieta)
          for (int iphi = 1; iphi <= EBDetId::kMaxIPhi; ++iphi)
            out->setValue(EBDetId(side * ieta, iphi).rawId(), t);
    }
    k = 0;
    for (const auto& r : conf.getParameter<std::vector<edm::ParameterSet>>("endcap")) {
      const int lo = r.getParameter<int>("ixMin"), hi = r.getParameter<int>("ixMax"), ny = r.getParameter<int>("iyMax");
      const float t = threshold(r, "endcap", k++);
      check(lo >= 1 && hi <= EEDetId::kMaxIX && lo <= hi && ny >= 1 && ny <= EEDetId::kMaxIY, "endcap", k - 1,
            "ixMin/ixMax/iyMax");
      for (int side : {-1, 1})
        for (int ix = lo; ix <= hi; ++ix)
          for (int iy = 1; iy <= ny; ++iy)
            out->setValue(EEDetId(ix, iy, side).rawId(), t);
    }
    return out;
  }

private:
  void check(bool ok, const char* section, int entry, const char* what) const {
    if (!ok)
      throw vyr::Exception("BadConditions")
          << file_ << ": \"" << section << "\" entry " << entry << " has " << what << " outside the crystal ids";
  }
  float threshold(const edm::ParameterSet& r, const char* section, int entry) const {
    const double t = r.getParameter<double>("threshold");
    if (!std::isfinite(t))
      throw vyr::Exception("BadConditions")
          << file_ << ": \"" << section << "\" entry " << entry << " has a threshold that is not finite";
    return float(t);
  }
  std::string file_;
};

EDM_REGISTER_ES_PRODUCER(EcalPFSeedingThresholdsESProducer);
