/*
 * Implements a profile: for each x bin it keeps weighted sums of y, from which the bin's mean and
 * error are computed on request. The inherited fArray holds the sum of w*y and fSumw2 the sum of
 * w*y*y, while fBinEntries holds the sum of w. fBinSumw2, the sum of w*w, stays empty until a
 * weight other than 1 arrives or Sumw2 is called.
 */
#include "platform/rootio/TProfile.h"

#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/rootio/RootBuffer.h"

using rootio::detail::RootBuffer;

namespace {
  // Streamer stores these numbers, so reordering them changes the meaning of written profiles.
  enum ErrorMode { kErrorMean = 0, kErrorSpread, kErrorSpreadI, kErrorSpreadG };
}

TProfile::TProfile(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Option_t* option)
    : TH1D(name, title, nbinsx, xlow, xup) {
  init(option);
}

TProfile::TProfile(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup, Double_t ylow,
                   Double_t yup, Option_t* option)
    : TH1D(name, title, nbinsx, xlow, xup), fYmin(ylow), fYmax(yup) {
  init(option);
}

TProfile::TProfile(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins, Option_t* option)
    : TH1D(name, title, nbinsx, xbins) {
  init(option);
}

// Runs after the TH1D constructor because both arrays are sized from fNcells. Here fSumw2 is
// allocated from the start, as the spread needs it even for unit weights.
void TProfile::init(Option_t* option) {
  SetErrorOption(option);
  fBinEntries.assign(std::size_t(fNcells), 0.0);
  fSumw2.assign(std::size_t(fNcells), 0.0);
}

void TProfile::SetErrorOption(Option_t* option) {
  std::string o = option ? option : "";
  fErrorMode = kErrorMean;
  // The checks run in sequence and the last match wins, so "si" selects kErrorSpreadI.
  if (o.find_first_of("sS") != std::string::npos)
    fErrorMode = kErrorSpread;
  if (o.find_first_of("iI") != std::string::npos)
    fErrorMode = kErrorSpreadI;
  if (o.find_first_of("gG") != std::string::npos)
    fErrorMode = kErrorSpreadG;
}

Int_t TProfile::Fill(Double_t) {
  throw vyr::Exception("InvalidHistogram") << "profile '" << fName << "' is filled with (x, y) or (x, y, w)";
}

Int_t TProfile::Fill(Double_t x, Double_t y, Double_t w) {
  // Equal limits switch the y range off. Otherwise both limits are inclusive, and a rejected point
  // is not even counted as an entry. NaN needs its own test because it compares false with both
  // limits.
  if (fYmin != fYmax && (y < fYmin || y > fYmax || std::isnan(y)))
    return -1;
  fEntries++;
  Int_t bin = fXaxis.FindBin(x);
  auto b = std::size_t(bin);
  fArray[b] += w * y;
  fSumw2[b] += w * y * y;
  // Has to precede the update of fBinEntries, which Sumw2 copies. After two unit fills, a fill
  // with weight 3 copies 2 and adds 9, giving 11; copying later would count this weight twice.
  if (fBinSumw2.empty() && w != 1.0)
    Sumw2();
  if (!fBinSumw2.empty())
    fBinSumw2[b] += w * w;
  fBinEntries[b] += w;
  if (bin == 0 || bin > fXaxis.GetNbins())
    return -1;
  fTsumw += w;
  fTsumw2 += w * w;
  fTsumwx += w * x;
  fTsumwx2 += w * x * x;
  fTsumwy += w * y;
  fTsumwy2 += w * y * y;
  return bin;
}

void TProfile::Sumw2(Bool_t flag) {
  if (!flag) {
    fBinSumw2.clear();
    return;
  }
  if (!fBinSumw2.empty())
    return;
  // Until now every weight was 1, so the sum of squared weights equals the sum of weights.
  fBinSumw2 = fBinEntries;
}

Double_t TProfile::GetBinEntries(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  return fBinEntries[std::size_t(bin)];
}

void TProfile::SetBinEntries(Int_t bin, Double_t w) {
  if (bin < 0 || bin >= fNcells)
    return;
  fBinEntries[std::size_t(bin)] = w;
}

Double_t TProfile::GetBinEffectiveEntries(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  Double_t sumw = fBinEntries[std::size_t(bin)];
  if (fBinSumw2.empty())
    return sumw;
  Double_t sumw2 = fBinSumw2[std::size_t(bin)];
  // Equal weights give the plain number of fills; weights 1, 1 and 3 give 25 / 11, about 2.27.
  return sumw2 > 0 ? sumw * sumw / sumw2 : 0;
}

Double_t TProfile::GetBinContent(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  Double_t sumw = fBinEntries[std::size_t(bin)];
  return sumw == 0 ? 0 : fArray[std::size_t(bin)] / sumw;
}

Double_t TProfile::GetBinError(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  auto b = std::size_t(bin);
  Double_t sumw = fBinEntries[b];
  if (sumw == 0)
    return 0;
  Double_t mean = fArray[b] / sumw;
  // Fills of y = 2 and 4 give 20 / 2 - 9 = 1, so the spread is 1 and the default error 0.71.
  // Rounding can push the difference just below zero, hence the abs.
  Double_t spread = std::sqrt(std::abs(fSumw2[b] / sumw - mean * mean));
  Double_t neff = GetBinEffectiveEntries(bin);
  switch (fErrorMode) {
    case kErrorSpread:
      return spread;
    case kErrorSpreadI:
      // With no spread, the error is that of a uniform distribution of width 1: three effective
      // entries give 1 / 6.
      return spread > 0 ? spread / std::sqrt(neff) : 1.0 / std::sqrt(12.0 * neff);
    case kErrorSpreadG:
      return 1.0 / std::sqrt(sumw);
    default:
      return neff > 0 ? spread / std::sqrt(neff) : 0;
  }
}

void TProfile::Reset(Option_t* option) {
  TH1::Reset(option);
  std::fill(fBinEntries.begin(), fBinEntries.end(), 0.0);
  // Keeps the size, so squared-weight tracking stays on if it was on.
  std::fill(fBinSumw2.begin(), fBinSumw2.end(), 0.0);
  fTsumwy = fTsumwy2 = 0;
}

void TProfile::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(7);
  streamTH1D(buf);
  buf.i32(Int_t(fBinEntries.size()));
  for (double v : fBinEntries)
    buf.f64(v);
  buf.i32(fErrorMode);
  buf.f64(fYmin);
  buf.f64(fYmax);
  buf.f64(fTsumwy);
  buf.f64(fTsumwy2);
  // A length of 0 is written when squared weights are not tracked.
  buf.i32(Int_t(fBinSumw2.size()));
  for (double v : fBinSumw2)
    buf.f64(v);
  buf.endObject(c);
}
