#ifndef PLATFORM_ROOTIO_TPROFILE_H
#define PLATFORM_ROOTIO_TPROFILE_H

// A profile: per x bin, the weighted mean of y. Stored as ROOT stores it: the bin array holds
// the sum of w*y, the squared-weight array the sum of w*y*y, and the bin entries the sum of w
// (plus the sum of w*w once weights other than 1 are used).
//
// Error options: "" (error of the mean, the default), "s" (spread), "i", "g" as in ROOT.

#include "platform/rootio/TH1.h"

class TProfile : public TH1D {
public:
  TProfile(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Option_t* option = "");
  TProfile(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Double_t ylow, Double_t yup,
           Option_t* option = "");
  TProfile(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Option_t* option = "");

  const char* ClassName() const override { return "TProfile"; }
  using TH1::GetBinContent;
  using TH1::GetBinError;

  // A profile is filled with (x, y) or (x, y, w); y outside [ylow, yup] (when set) is skipped.
  Int_t Fill(Double_t x) override;
  Int_t Fill(Double_t x, Double_t y) override { return Fill(x, y, 1.0); }
  virtual Int_t Fill(Double_t x, Double_t y, Double_t w);

  // Mean of y in the bin (0 for an empty bin).
  Double_t GetBinContent(Int_t bin) const override;
  Double_t GetBinError(Int_t bin) const override;
  Double_t GetBinEntries(Int_t bin) const;
  Double_t GetBinEffectiveEntries(Int_t bin) const;
  void SetBinEntries(Int_t bin, Double_t w);
  void Sumw2(Bool_t flag = kTRUE) override;
  void Reset(Option_t* option = "") override;
  void SetErrorOption(Option_t* option = "");
  Double_t GetSumwy() const { return fTsumwy; }
  Double_t GetSumwy2() const { return fTsumwy2; }

  void Streamer(rootio::detail::RootBuffer& buf) const override;

private:
  void init(Option_t* option);

  std::vector<Double_t> fBinEntries;
  std::vector<Double_t> fBinSumw2;
  Int_t fErrorMode = 0;
  Double_t fYmin = 0;
  Double_t fYmax = 0;
  Double_t fTsumwy = 0;
  Double_t fTsumwy2 = 0;
};

#endif
