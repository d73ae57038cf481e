/*
 * Adds up, step by step, how much material a track crosses and books the sums in histograms. The
 * track-start update() zeroes three arrays of nList_ + 1 sums, the step update() adds to the slot
 * chosen by findVolume() and to the last slot, and the track-end update() fills one entry per
 * slot. The histogram vectors use the same indices, so sums and histograms must keep the same
 * order and length.
 */
#include "testbeam/mb/VexelTBMB.h"

#include <cstdio>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/simulation/G4Material.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"
#include "platform/simulation/G4VPhysicalVolume.h"
#include "platform/simulation/SimWatcherFactory.h"

namespace {
  std::string format(const char* fmt, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, i);
    return buf;
  }
  std::string format(const char* fmt, const std::string& s) {
    // The first call only measures the text; the extra byte is for the terminating null that the
    // second call writes, and resize() drops it again, so long volume names are not cut.
    const int n = std::snprintf(nullptr, 0, fmt, s.c_str());
    std::string out(std::size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, s.c_str());
    out.resize(std::size_t(n));
    return out;
  }
}  // namespace

VexelTBMB::VexelTBMB(const edm::ParameterSet& p) {
  const edm::ParameterSet mb = p.getParameter<edm::ParameterSet>("VexelTBMB");
  listNames_ = mb.getParameter<std::vector<std::string>>("DetectorNames");
  stopName_ = mb.getParameter<std::string>("StopName");
  stopZ_ = mb.getParameter<double>("MaximumZ");
  nList_ = unsigned(listNames_.size());
  edm::LogVerbatim("VexSim") << "VexelTBMB initialized for " << nList_ << " volumes";
  for (unsigned int k = 0; k < nList_; ++k)
    edm::LogVerbatim("VexSim") << " [" << k << "] " << listNames_[k];
  edm::LogVerbatim("VexSim") << "Stop after " << stopZ_ << " or reaching volume " << stopName_;

  edm::Service<TFileService> tfile;
  if (!tfile.isAvailable())
    throw vyr::Exception("BadConfig") << "TFileService unavailable: "
                                      << "please add it to config file";
  // One pass more than there are names: with two names the third pass makes RadL2, IntL2 and
  // StepL2, titled with Total.
  for (unsigned int i = 0; i <= nList_; ++i) {
    const std::string name = i < nList_ ? listNames_[i] : "Total";
    radHist_.push_back(tfile->make<TH1D>(format("RadL%d", int(i)).c_str(), format("MB(X0) for (%s)", name).c_str(),
                                         100000, 0.0, 100.0));
    radHist_.back()->Sumw2(true);
    intHist_.push_back(tfile->make<TH1D>(format("IntL%d", int(i)).c_str(), format("MB(L0) for (%s)", name).c_str(),
                                         100000, 0.0, 10.0));
    intHist_.back()->Sumw2(true);
    stepHist_.push_back(tfile->make<TH1D>(format("StepL%d", int(i)).c_str(), format("MB(Step) for (%s)", name).c_str(),
                                          100000, 0.0, 50000.0));
    stepHist_.back()->Sumw2(true);
  }
  edm::LogVerbatim("VexSim") << "VexelTBMB: Booking user histos done ===";
}

void VexelTBMB::update(const BeginOfTrack*) {
  // The size nList_ + 1 also tells the other two updates that the sums exist; before the first
  // call the arrays are empty.
  radLen_.assign(nList_ + 1, 0.);
  intLen_.assign(nList_ + 1, 0.);
  stepLen_.assign(nList_ + 1, 0.);
}

void VexelTBMB::update(const G4Step* aStep) {
  if (radLen_.size() != nList_ + 1)  // a step without a track start: begin the sums here
    update(static_cast<const BeginOfTrack*>(nullptr));
  const G4StepPoint* pre = aStep->GetPreStepPoint();
  const double step = aStep->GetStepLength();
  const double radl = pre->GetMaterial()->GetRadlen();
  const double intl = pre->GetMaterial()->GetNuclearInterLength();
  const int indx = findVolume(pre->GetTouchable(), false);
  if (indx >= 0) {
    stepLen_[indx] += step;
    // Both are lengths, so the ratio has no unit: 5 mm in a material with a radiation length of 10
    // mm adds 0.5.
    radLen_[indx] += step / radl;
    intLen_[indx] += step / intl;
  }
  stepLen_[nList_] += step;
  radLen_[nList_] += step / radl;
  intLen_[nList_] += step / intl;
  // Tested after the sums, so the step that ends the track is still counted.
  if (stopAfter(aStep))
    aStep->GetTrack()->SetTrackStatus(fStopAndKill);
}

void VexelTBMB::update(const EndOfTrack*) {
  if (radLen_.size() != nList_ + 1)
    update(static_cast<const BeginOfTrack*>(nullptr));
  for (unsigned int ii = 0; ii <= nList_; ++ii) {
    radHist_[ii]->Fill(radLen_[ii]);
    intHist_[ii]->Fill(intLen_[ii]);
    stepHist_[ii]->Fill(stepLen_[ii]);
  }
}

int VexelTBMB::findVolume(const G4VTouchable* touch, bool stop) const {
  const int level = touch ? touch->GetHistoryDepth() : -1;
  if (level < 0)
    return -1;
  // Depth 0 is the volume itself and higher depths are its ancestors, so the innermost match wins;
  // with the list {Layer, Tile}, a step in a Tile inside a Layer gives 1.
  for (int ii = 0; ii <= level; ++ii) {
    const std::string& name = touch->GetVolume(ii)->GetName();
    if (stop) {
      if (name == stopName_)
        return 0;
      continue;
    }
    for (unsigned int k = 0; k < nList_; ++k)
      if (name == listNames_[k])
        return int(k);
  }
  return -1;
}

bool VexelTBMB::stopAfter(const G4Step* aStep) const {
  const G4StepPoint* post = aStep->GetPostStepPoint();
  const G4ThreeVector& hitPoint = post ? post->GetPosition() : aStep->GetPreStepPoint()->GetPosition();
  const double zz = hitPoint.z();
  // The start of the step is tested, so a track that has just reached the stop volume is killed
  // only after its first step inside.
  if (findVolume(aStep->GetPreStepPoint()->GetTouchable(), true) == 0)
    return true;
  return zz > stopZ_;
}

SIM_REGISTER_WATCHER(VexelTBMB);
