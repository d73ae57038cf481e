#ifndef DIGITIZATION_SIGNALSCALER_VEXHEBACKSIGNALSCALERANALYZER_H
#define DIGITIZATION_SIGNALSCALER_VEXHEBACKSIGNALSCALERANALYZER_H

// Maps of the scintillator back section's operating point: for every tile of the section
// geometry the radiation map's dose and fluence and the SiPM noise model's signal, noise,
// signal over noise, light-yield scale factor, gain and threshold, averaged per (layer, ring)
// and (layer, phi index) in TH2F maps, and per layer in TH1F profiles, written through the file
// service. Both endcaps fill the same bins (ring and phi index taken as magnitudes).
//
//   "signalScaler": { "@type": "VexHEbackSignalScalerAnalyzer", "doseMap": "...", "doseMapAlgo": 0,
//                     "sipmMap": "...", "referenceIdark": 0.25 }
//
// The result depends on the event setup alone, so the histograms are booked and filled once, at
// the first event that finds the geometry; later events leave them as they are.

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/Records.h"
#include "platform/geometry/VexelBlueprintConstants.h"
#include "platform/geometry/VexelGeometry.h"
#include "platform/rootio/TFileDirectory.h"
#include "platform/rootio/TH1F.h"
#include "platform/rootio/TH2F.h"

class TFileService;

class VexHEbackSignalScalerAnalyzer : public edm::one::EDAnalyzer<edm::one::SharedResources> {
public:
  static constexpr std::size_t kQuantities = 10;
  // Short-name stems and axis titles, in booking order.
  static const std::array<const char*, kQuantities> kNames;
  static const std::array<const char*, kQuantities> kTitles;

  // One tile's values, in the order of kNames.
  struct TileValues {
    int layer = 0, ieta = 0, iphi = 0;
    std::array<double, kQuantities> value{};
  };

  explicit VexHEbackSignalScalerAnalyzer(const edm::ParameterSet& pset);
  ~VexHEbackSignalScalerAnalyzer() override;

  void analyze(const edm::Event& event, const edm::EventSetup& setup) override;

  // Books the histograms in `dir` for these tiles, fills them and turns the sums into averages.
  void bookAndFill(const TFileDirectory& dir, const std::vector<TileValues>& tiles);

  bool booked() const { return booked_; }
  const std::map<std::string, TH2F*>& maps() const { return histos_; }
  const std::map<int, std::map<std::string, TH1F*>>& layerHistograms() const { return layerHistos_; }

private:
  struct Axis {
    int bins;
    double low, high;
  };
  static Axis axisOf(const std::set<int>& values);
  std::vector<TileValues> tileValues() const;
  void book(const TFileDirectory& dir);
  void fill(const std::vector<TileValues>& tiles);
  void average();

  std::string doseMap_;
  unsigned doseMapAlgo_;
  std::string sipmMap_;
  double referenceIdark_;
  std::set<int> layers_, ietas_, iphis_;
  const VexelGeometry* geom_ = nullptr;
  const VexelBlueprintConstants* vexCons_ = nullptr;
  std::map<int, std::map<std::string, TH1F*>> layerHistos_;
  std::map<std::string, TH2F*> histos_;

  // Filling without name lookups: per quantity its two maps, per layer and quantity its two
  // profiles (ieta, iphi), layers from the smallest.
  std::array<std::array<TH2F*, 2>, kQuantities> mapsByQuantity_{};
  std::vector<std::array<std::array<TH1F*, 2>, kQuantities>> profilesByLayer_;
  TFileService* fs_;
  edm::ESGetToken<VexelGeometry, IdealGeometryRecord> geomToken_;
  edm::ESGetToken<VexelBlueprintConstants, IdealGeometryRecord> consToken_;
  bool booked_ = false;
};

#endif
