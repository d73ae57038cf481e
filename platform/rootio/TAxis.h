#ifndef PLATFORM_ROOTIO_TAXIS_H
#define PLATFORM_ROOTIO_TAXIS_H

// A histogram axis: fixed-width bins between two limits, or bins given by their edges.
// Bin 0 is the underflow and bin nbins + 1 the overflow.

#include <vector>

#include "platform/rootio/TNamed.h"

class TAxis : public TNamed {
public:
  TAxis() = default;
  TAxis(Int_t nbins, Double_t xlow, Double_t xup) { Set(nbins, xlow, xup); }

  const char* ClassName() const override { return "TAxis"; }

  // Both throw for zero or negative bins, inverted or non-finite limits, non-increasing edges.
  void Set(Int_t nbins, Double_t xlow, Double_t xup);
  void Set(Int_t nbins, const Double_t* edges);
  void Set(Int_t nbins, const Float_t* edges);

  Int_t GetNbins() const { return fNbins; }
  Double_t GetXmin() const { return fXmin; }
  Double_t GetXmax() const { return fXmax; }
  Bool_t IsVariableBinSize() const { return !fXbins.empty(); }
  const std::vector<Double_t>& GetXbins() const { return fXbins; }

  // Bin holding x: 0 below the range, nbins + 1 at or above its end (and for NaN).
  Int_t FindBin(Double_t x) const;
  Int_t FindFixBin(Double_t x) const { return FindBin(x); }
  Double_t GetBinLowEdge(Int_t bin) const;
  Double_t GetBinUpEdge(Int_t bin) const { return GetBinLowEdge(bin + 1); }
  Double_t GetBinCenter(Int_t bin) const { return 0.5 * (GetBinLowEdge(bin) + GetBinUpEdge(bin)); }
  Double_t GetBinWidth(Int_t bin) const { return GetBinUpEdge(bin) - GetBinLowEdge(bin); }

  void SetNdivisions(Int_t n) { fNdivisions = n; }
  void SetLabelSize(Float_t s) { fLabelSize = s; }
  void SetLabelOffset(Float_t o) { fLabelOffset = o; }
  void SetTitleSize(Float_t s) { fTitleSize = s; }
  void SetTitleOffset(Float_t o) { fTitleOffset = o; }
  void CenterTitle(Bool_t = kTRUE) {}

  void Streamer(rootio::detail::RootBuffer& buf) const override;

private:
  Int_t fNbins = 1;
  Double_t fXmin = 0;
  Double_t fXmax = 1;
  std::vector<Double_t> fXbins;
  Int_t fNdivisions = 510;
  Color_t fAxisColor = 1;
  Color_t fLabelColor = 1;
  Font_t fLabelFont = 42;
  Float_t fLabelOffset = 0.005f;
  Float_t fLabelSize = 0.035f;
  Float_t fTickLength = 0.03f;
  Float_t fTitleOffset = 1.0f;
  Float_t fTitleSize = 0.035f;
  Color_t fTitleColor = 1;
  Font_t fTitleFont = 42;
};

#endif
