/*
 * Declares the two-dimensional layer between TH1 and the concrete float and double histograms. TH2
 * holds the axis set-up, the filling and the extra sums, while HistogramArray, placed below it,
 * supplies the typed storage through the virtual hooks of TH1. A concrete class therefore adds
 * just its constructors, class name and Streamer.
 */
#ifndef PLATFORM_ROOTIO_TH2_H
#define PLATFORM_ROOTIO_TH2_H

// Two-dimensional histograms (TH2F: float, TH2D: double contents). Bin (ix, iy) is cell
// ix + (nx + 2) * iy; the statistics add the sums of w*y, w*y*y and w*x*y.

#include "platform/rootio/TH1.h"

class TH2 : public TH1 {
public:
  const char* ClassName() const override { return "TH2"; }
  // Fill(x, y) and Fill(x, y, w); a single coordinate is an error.
  Int_t Fill(Double_t x) override;
  // Overrides TH1::Fill(x, w), so the second argument changes meaning: through a TH1 pointer,
  // Fill(3, 4) on a 2D histogram fills the point (3, 4) with weight 1.
  Int_t Fill(Double_t x, Double_t y) override { return Fill(x, y, 1.0); }
  virtual Int_t Fill(Double_t x, Double_t y, Double_t w);
  // Writes seven values, where a one-dimensional histogram has four; size the array for the larger
  // case when calling through TH1.
  void GetStats(Double_t* stats) const override;
  void Reset(Option_t* option = "") override;
  void Scale(Double_t c = 1) override;
  void Add(const TH1* h, Double_t c = 1) override;
  void Divide(const TH1* h) override;
  Double_t GetSumwy() const { return fTsumwy; }
  Double_t GetSumwy2() const { return fTsumwy2; }
  Double_t GetSumwxy() const { return fTsumwxy; }

protected:
  // Leaves the axes unset; a derived constructor has to call setAxes before the histogram can be
  // filled.
  TH2(const char* name, const char* title) : TH1(name, title, 2) {}
  void setAxes(Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow, Double_t yup);
  void setAxes(Int_t nbinsx, const Double_t* xbins, Int_t nbinsy, const Double_t* ybins);
  void streamTH2(rootio::detail::RootBuffer& buf) const;
  void resetStats2();

  Double_t fScalefactor = 1;
  // Cover in-range fills only, like the sums in TH1. A fill of (3, 4) with weight 2 adds 8, 32 and
  // 24.
  Double_t fTsumwy = 0;
  Double_t fTsumwy2 = 0;
  Double_t fTsumwxy = 0;
};

class TH2F : public rootio::detail::HistogramArray<TH2, Float_t> {
public:
  TH2F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow,
       Double_t yup);
  TH2F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy, const Double_t* ybins);
  const char* ClassName() const override { return "TH2F"; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;
};

class TH2D : public rootio::detail::HistogramArray<TH2, Double_t> {
public:
  TH2D(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow,
       Double_t yup);
  TH2D(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy, const Double_t* ybins);
  const char* ClassName() const override { return "TH2D"; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;
};

#endif
