/*
 * Builds, fills, combines and serialises two-dimensional histograms on top of TH1. The
 * constructors set both axes and then size the cells. Fill updates one cell and, for points inside
 * both axes, seven running sums: four kept by TH1 and three added here. Reset, Scale, Add and
 * Divide let TH1 do its part and then bring the three extra sums into line. GetStats returns the
 * running sums or rebuilds them from the cells.
 */
#include "platform/rootio/TH2.h"

#include "platform/framework/Exception.h"
#include "platform/rootio/RootBuffer.h"

using rootio::detail::RootBuffer;

void TH2::setAxes(Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow, Double_t yup) {
  try {
    fXaxis.Set(nbinsx, xlow, xup);
    fYaxis.Set(nbinsy, ylow, yup);
  } catch (vyr::Exception& e) {
    throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();
  }
  // Reached only when both axes were accepted. Each axis has an underflow and an overflow besides
  // its bins, so 10 by 5 bins take 12 * 7 = 84 cells.
  setup((nbinsx + 2) * (nbinsy + 2));
}

void TH2::setAxes(Int_t nbinsx, const Double_t* xbins, Int_t nbinsy, const Double_t* ybins) {
  try {
    fXaxis.Set(nbinsx, xbins);
    fYaxis.Set(nbinsy, ybins);
  } catch (vyr::Exception& e) {
    throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();
  }
  setup((nbinsx + 2) * (nbinsy + 2));
}

Int_t TH2::Fill(Double_t) {
  throw vyr::Exception("InvalidHistogram") << "2D histogram '" << fName << "' is filled with (x, y) or (x, y, w)";
}

Int_t TH2::Fill(Double_t x, Double_t y, Double_t w) {
  fEntries++;
  Int_t bx = fXaxis.FindBin(x);
  Int_t by = fYaxis.FindBin(y);
  Int_t bin = bx + (fXaxis.GetNbins() + 2) * by;
  // Has to come before AddToBin: Sumw2 then sees the contents of earlier fills only, and this
  // fill's square is added once, just below.
  if (fSumw2.empty() && w != 1.0)
    Sumw2();
  if (!fSumw2.empty())
    fSumw2[std::size_t(bin)] += w * w;
  AddToBin(bin, w);
  // The point is already counted as an entry and stored in its underflow or overflow cell; it is
  // left out of the sums alone.
  if (bx == 0 || bx > fXaxis.GetNbins() || by == 0 || by > fYaxis.GetNbins())
    return -1;
  fTsumw += w;
  fTsumw2 += w * w;
  fTsumwx += w * x;
  fTsumwx2 += w * x * x;
  fTsumwy += w * y;
  fTsumwy2 += w * y * y;
  fTsumwxy += w * x * y;
  return bin;
}

void TH2::GetStats(Double_t* s) const {
  // A zero sum of weights despite entries triggers a rebuild from the cells. Each cell counts at
  // its bin centre, so positions within a bin are lost. The caller provides room for seven values.
  if (fTsumw == 0 && fEntries > 0) {
    for (int i = 0; i < 7; ++i)
      s[i] = 0;
    for (Int_t iy = 1; iy <= fYaxis.GetNbins(); ++iy) {
      Double_t y = fYaxis.GetBinCenter(iy);
      for (Int_t ix = 1; ix <= fXaxis.GetNbins(); ++ix) {
        Double_t x = fXaxis.GetBinCenter(ix);
        Int_t bin = GetBin(ix, iy);
        Double_t w = RetrieveBinContent(bin);
        s[0] += w;
        s[1] += binErrorSq(bin);
        s[2] += w * x;
        s[3] += w * x * x;
        s[4] += w * y;
        s[5] += w * y * y;
        s[6] += w * x * y;
      }
    }
    return;
  }
  s[0] = fTsumw;
  s[1] = fTsumw2;
  s[2] = fTsumwx;
  s[3] = fTsumwx2;
  s[4] = fTsumwy;
  s[5] = fTsumwy2;
  s[6] = fTsumwxy;
}

void TH2::resetStats2() {
  fTsumw = 0;
  Double_t entries = fEntries;
  // Together with the zeroed fTsumw, this forces the rebuilding branch of GetStats even when there
  // are no entries; the real count is put back afterwards.
  fEntries = 1;
  Double_t s[7];
  GetStats(s);
  fEntries = entries;
  fTsumw = s[0];
  fTsumw2 = s[1];
  fTsumwx = s[2];
  fTsumwx2 = s[3];
  fTsumwy = s[4];
  fTsumwy2 = s[5];
  fTsumwxy = s[6];
}

void TH2::Reset(Option_t* option) {
  TH1::Reset(option);
  fTsumwy = fTsumwy2 = fTsumwxy = 0;
}

void TH2::Scale(Double_t c) {
  TH1::Scale(c);
  // These sums are linear in the weight, so they scale with c, not c * c.
  fTsumwy *= c;
  fTsumwy2 *= c;
  fTsumwxy *= c;
}

void TH2::Add(const TH1* h, Double_t c) {
  checkSameBinning(h, "Add");
  Double_t s[7], t[7];
  // Both sets of sums are taken before TH1::Add changes the cells, which also keeps them right
  // when h is this histogram.
  GetStats(s);
  h->GetStats(t);
  TH1::Add(h, c);
  fTsumwy = s[4] + c * t[4];
  fTsumwy2 = s[5] + c * t[5];
  fTsumwxy = s[6] + c * t[6];
}

void TH2::Divide(const TH1* h) {
  TH1::Divide(h);
  resetStats2();
}

void TH2::streamTH2(RootBuffer& buf) const {
  auto c = buf.beginObject(5);
  streamTH1(buf);
  buf.f64(fScalefactor);
  buf.f64(fTsumwy);
  buf.f64(fTsumwy2);
  buf.f64(fTsumwxy);
  buf.endObject(c);
}

TH2F::TH2F(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow,
           Double_t yup)
    : HistogramArray(name, title) {
  // Called here rather than in the TH2 constructor because the bin array belongs to
  // HistogramArray, which is constructed after TH2.
  setAxes(nbinsx, xlow, xup, nbinsy, ylow, yup);
}
TH2F::TH2F(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
           const Double_t* ybins)
    : HistogramArray(name, title) {
  setAxes(nbinsx, xbins, nbinsy, ybins);
}
TH2D::TH2D(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Int_t nbinsy, Double_t ylow,
           Double_t yup)
    : HistogramArray(name, title) {
  setAxes(nbinsx, xlow, xup, nbinsy, ylow, yup);
}
TH2D::TH2D(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Int_t nbinsy,
           const Double_t* ybins)
    : HistogramArray(name, title) {
  setAxes(nbinsx, xbins, nbinsy, ybins);
}

void TH2F::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(4);
  streamTH2(buf);
  streamArray(buf);
  buf.endObject(c);
}

void TH2D::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(4);
  streamTH2(buf);
  streamArray(buf);
  buf.endObject(c);
}
