#ifndef TESTBEAM_MB_VEXELTBMB_H
#define TESTBEAM_MB_VEXELTBMB_H

// Material budget of a test-beam set-up: for every track, the path length, the path length in
// radiation lengths and in nuclear interaction lengths, per listed volume (the innermost listed
// volume a step is in) and in total; three histograms per volume and three for the total, filled
// once per track at its end. Tracks are stopped inside the stop volume or beyond the maximum z.
//
// Configuration, nested set "VexelTBMB": "DetectorNames" (physical-volume names), "StopName"
// (physical-volume name), "MaximumZ" (double, mm). Needs the file service.

#include <string>
#include <vector>

#include "platform/rootio/TH1D.h"
#include "platform/simulation/Observer.h"
#include "platform/simulation/SimActivityRegistry.h"
#include "platform/simulation/SimWatcher.h"

class G4VTouchable;

class VexelTBMB : public SimWatcher,
                  public Observer<const BeginOfTrack*>,
                  public Observer<const G4Step*>,
                  public Observer<const EndOfTrack*> {
public:
  explicit VexelTBMB(const edm::ParameterSet& p);
  ~VexelTBMB() override = default;
  VexelTBMB(const VexelTBMB&) = delete;
  VexelTBMB& operator=(const VexelTBMB&) = delete;

  void update(const BeginOfTrack*) override;
  void update(const G4Step*) override;
  void update(const EndOfTrack*) override;

  // Per track so far: index i < n for listed volume i, n for the total.
  const std::vector<double>& radiationLengths() const { return radLen_; }
  const std::vector<double>& interactionLengths() const { return intLen_; }
  const std::vector<double>& stepLengths() const { return stepLen_; }

private:
  int findVolume(const G4VTouchable* touch, bool stop) const;
  bool stopAfter(const G4Step* step) const;

  std::vector<std::string> listNames_;
  std::string stopName_;
  double stopZ_;
  unsigned int nList_;
  std::vector<double> radLen_, intLen_, stepLen_;
  std::vector<TH1D*> radHist_, intHist_, stepHist_;
};

#endif
