#ifndef PLATFORM_ROOTIO_TH1_H
#define PLATFORM_ROOTIO_TH1_H

// One-dimensional histograms (TH1F: float, TH1D: double, TH1I: 32-bit integer contents) and the
// base TH1 that two-dimensional histograms and profiles share.
//
// Bins are numbered as ROOT numbers them: bin = ix + (nx + 2) * iy, with the underflow at 0 and
// the overflow at nbins + 1 on each axis. Fill counts an entry, adds the weight to the bin and,
// for bins inside the range, to the statistics (sum of weights, of squared weights, of w*x and
// w*x*x). Filling with a weight other than 1 switches on the per-bin sums of squared weights
// (Sumw2), from which the bin errors come; without them the error is sqrt(|content|).

#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/rootio/RootBuffer.h"
#include "platform/rootio/TAttFill.h"
#include "platform/rootio/TAttLine.h"
#include "platform/rootio/TAttMarker.h"
#include "platform/rootio/TAxis.h"
#include "platform/rootio/TNamed.h"

class TH1 : public TNamed, public TAttLine, public TAttFill, public TAttMarker {
public:
  ~TH1() override;
  TH1(const TH1&) = delete;
  TH1& operator=(const TH1&) = delete;

  const char* ClassName() const override { return "TH1"; }

  // Filling; both return the bin filled, or -1.
  virtual Int_t Fill(Double_t x);
  virtual Int_t Fill(Double_t x, Double_t w);

  virtual Double_t GetBinContent(Int_t bin) const;
  virtual Double_t GetBinContent(Int_t binx, Int_t biny) const { return GetBinContent(GetBin(binx, biny)); }
  virtual void SetBinContent(Int_t bin, Double_t content);
  virtual void SetBinContent(Int_t binx, Int_t biny, Double_t content) { SetBinContent(GetBin(binx, biny), content); }
  virtual void AddBinContent(Int_t bin, Double_t w = 1);
  virtual Double_t GetBinError(Int_t bin) const;
  virtual Double_t GetBinError(Int_t binx, Int_t biny) const { return GetBinError(GetBin(binx, biny)); }
  virtual void SetBinError(Int_t bin, Double_t error);

  Int_t GetBin(Int_t binx, Int_t biny = 0, Int_t binz = 0) const;
  Int_t FindBin(Double_t x, Double_t y = 0, Double_t z = 0) const;
  Int_t GetNbinsX() const { return fXaxis.GetNbins(); }
  Int_t GetNbinsY() const { return fYaxis.GetNbins(); }
  Int_t GetNbinsZ() const { return fZaxis.GetNbins(); }
  Int_t GetNcells() const { return fNcells; }
  Int_t GetDimension() const { return fDimension; }
  TAxis* GetXaxis() { return &fXaxis; }
  TAxis* GetYaxis() { return &fYaxis; }
  TAxis* GetZaxis() { return &fZaxis; }
  const TAxis* GetXaxis() const { return &fXaxis; }
  const TAxis* GetYaxis() const { return &fYaxis; }
  const TAxis* GetZaxis() const { return &fZaxis; }
  Double_t GetBinCenter(Int_t bin) const { return fXaxis.GetBinCenter(bin); }
  Double_t GetBinLowEdge(Int_t bin) const { return fXaxis.GetBinLowEdge(bin); }
  Double_t GetBinWidth(Int_t bin) const { return fXaxis.GetBinWidth(bin); }

  // Statistics.
  Double_t GetEntries() const { return fEntries; }
  void SetEntries(Double_t n) { fEntries = n; }
  // Sum of the contents of the bins inside the range.
  virtual Double_t GetSumOfWeights() const;
  Double_t Integral() const { return GetSumOfWeights(); }
  // stats = {sumw, sumw2, sumwx, sumwx2 (, sumwy, sumwy2, sumwxy for 2D)}; recomputed from the
  // bins when SetBinContent or Divide has reset them.
  virtual void GetStats(Double_t* stats) const;
  Double_t GetMean(Int_t axis = 1) const;
  Double_t GetStdDev(Int_t axis = 1) const;
  Double_t GetRMS(Int_t axis = 1) const { return GetStdDev(axis); }
  Double_t GetSumw() const { return fTsumw; }
  Double_t GetSumw2() const { return fTsumw2; }
  Double_t GetSumwx() const { return fTsumwx; }
  Double_t GetSumwx2() const { return fTsumwx2; }

  virtual void Sumw2(Bool_t flag = kTRUE);
  Int_t GetSumw2N() const { return Int_t(fSumw2.size()); }
  const std::vector<Double_t>& GetSumw2Array() const { return fSumw2; }

  virtual void Reset(Option_t* option = "");
  virtual void Scale(Double_t c = 1);
  // this += c * h; bin by bin, with errors and statistics. Throws for different binning.
  virtual void Add(const TH1* h, Double_t c = 1);
  // this /= h, bin by bin (0 where h is 0), errors propagated when Sumw2 is on.
  virtual void Divide(const TH1* h);

  void SetMaximum(Double_t v = -1111) { fMaximum = v; }
  void SetMinimum(Double_t v = -1111) { fMinimum = v; }
  void SetOption(Option_t* option = " ") { fOption = option ? option : ""; }
  void SetStats(Bool_t = kTRUE) {}

  // "title;x title;y title;z title" sets the axis titles too.
  void SetTitle(const char* title) override;

  TDirectory* GetDirectory() const override { return fDirectory; }
  void SetDirectory(TDirectory* dir) override;
  // Whether new histograms attach to the current directory (default: yes).
  static void AddDirectory(Bool_t add = kTRUE);
  static Bool_t AddDirectoryStatus();

protected:
  // dimension 1: ny/nz ignored; the axes are set by the derived constructors.
  TH1(const char* name, const char* title, Int_t dimension);
  void setup(Int_t ncells);
  void streamTH1(rootio::detail::RootBuffer& buf) const;
  void checkSameBinning(const TH1* h, const char* operation) const;
  // Recomputes the sums from the bin contents.
  void resetStats();

  // Storage of the derived class.
  virtual Double_t RetrieveBinContent(Int_t bin) const = 0;
  virtual void UpdateBinContent(Int_t bin, Double_t content) = 0;
  virtual void AddToBin(Int_t bin, Double_t w) { UpdateBinContent(bin, RetrieveBinContent(bin) + w); }
  virtual void resizeStorage(Int_t ncells) = 0;
  Double_t binErrorSq(Int_t bin) const;

  TAxis fXaxis;
  TAxis fYaxis;
  TAxis fZaxis;
  Int_t fNcells = 0;
  Int_t fDimension = 1;
  Short_t fBarOffset = 0;
  Short_t fBarWidth = 1000;
  Double_t fEntries = 0;
  Double_t fTsumw = 0;
  Double_t fTsumw2 = 0;
  Double_t fTsumwx = 0;
  Double_t fTsumwx2 = 0;
  Double_t fMaximum = -1111;
  Double_t fMinimum = -1111;
  Double_t fNormFactor = 0;
  std::vector<Double_t> fSumw2;
  std::string fOption;
  Int_t fBinStatErrOpt = 0;
  Int_t fStatOverflows = 2;
  TDirectory* fDirectory = nullptr;
};

namespace rootio::detail {
  // Bin storage shared by the histogram classes.
  template <typename Base, typename T>
  class HistogramArray : public Base {
  public:
    using Base::Base;
    const std::vector<T>& GetArray() const { return fArray; }

  protected:
    Double_t RetrieveBinContent(Int_t bin) const override { return Double_t(fArray[bin]); }
    void UpdateBinContent(Int_t bin, Double_t content) override { fArray[bin] = T(content); }
    void AddToBin(Int_t bin, Double_t w) override { fArray[bin] += T(w); }
    void resizeStorage(Int_t ncells) override { fArray.assign(std::size_t(ncells), T(0)); }
    void streamArray(RootBuffer& buf) const {
      buf.i32(std::int32_t(fArray.size()));
      for (T v : fArray) {
        if constexpr (std::is_same_v<T, float>)
          buf.f32(v);
        else if constexpr (std::is_same_v<T, double>)
          buf.f64(v);
        else
          buf.i32(v);
      }
    }

    std::vector<T> fArray;
  };
}  // namespace rootio::detail

class TH1F : public rootio::detail::HistogramArray<TH1, Float_t> {
public:
  TH1F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  TH1F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  TH1F(const char* name, const char* title, Int_t nbinsx, const Float_t* xbins);
  const char* ClassName() const override { return "TH1F"; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;
};

class TH1D : public rootio::detail::HistogramArray<TH1, Double_t> {
public:
  TH1D(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  TH1D(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  TH1D(const char* name, const char* title, Int_t nbinsx, const Float_t* xbins);
  const char* ClassName() const override { return "TH1D"; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;

protected:
  void streamTH1D(rootio::detail::RootBuffer& buf) const;
};

// Contents saturate at +-2147483647 instead of wrapping.
class TH1I : public rootio::detail::HistogramArray<TH1, Int_t> {
public:
  TH1I(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup);
  TH1I(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins);
  const char* ClassName() const override { return "TH1I"; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;

protected:
  void UpdateBinContent(Int_t bin, Double_t content) override;
  void AddToBin(Int_t bin, Double_t w) override;
};

#endif
