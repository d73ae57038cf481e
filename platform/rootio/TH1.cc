/*
 * Implements binned axes and the histogram base shared by TH1F, TH1D and TH1I. A fill asks the
 * axis for a cell, adds the weight there and updates running sums, from which mean and spread are
 * computed. fTsumw at 0 with entries present signals that the sums are stale, and GetStats then
 * rebuilds them from the bins. fSumw2 stays empty until weights or explicit errors need it.
 */
#include "platform/rootio/TH1.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/framework/Exception.h"
#include "platform/rootio/RootBuffer.h"
#include "platform/rootio/TDirectory.h"

using rootio::detail::RootBuffer;

// ---------------------------------------------------------------------------------------------
// TAxis

namespace {
  void checkBins(Int_t nbins) {
    if (nbins <= 0)
      throw vyr::Exception("InvalidHistogram") << "an axis needs at least one bin, got " << nbins;
  }
}  // namespace

// Every check comes before the first assignment, so a refused range leaves the axis as it was. An
// empty fXbins marks equal-width bins.
void TAxis::Set(Int_t nbins, Double_t xlow, Double_t xup) {
  checkBins(nbins);
  if (!std::isfinite(xlow) || !std::isfinite(xup) || !(xlow < xup))
    throw vyr::Exception("InvalidHistogram")
        << "axis range [" << xlow << ", " << xup << "] is empty, inverted or not finite";
  fNbins = nbins;
  fXmin = xlow;
  fXmax = xup;
  fXbins.clear();
}

void TAxis::Set(Int_t nbins, const Double_t* edges) {
  checkBins(nbins);
  if (!edges)
    throw vyr::Exception("InvalidHistogram") << "no bin edges given";
  for (Int_t i = 0; i <= nbins; ++i)
    if (!std::isfinite(edges[i]) || (i > 0 && !(edges[i - 1] < edges[i])))
      throw vyr::Exception("InvalidHistogram")
          << "bin edges must be finite and increasing; edge " << i << " is " << edges[i];
  fNbins = nbins;
  fXmin = edges[0];
  fXmax = edges[nbins];
  fXbins.assign(edges, edges + nbins + 1);
}

void TAxis::Set(Int_t nbins, const Float_t* edges) {
  checkBins(nbins);
  if (!edges)
    throw vyr::Exception("InvalidHistogram") << "no bin edges given";
  std::vector<Double_t> d(edges, edges + nbins + 1);
  Set(nbins, d.data());
}

// Bin 0 collects values below the range, bin fNbins + 1 those at or above the upper edge; NaN
// fails both comparisons and lands there too. With 100 bins from 0 to 50, x = 12.3 gives 1 +
// Int_t(24.6) = 25.
Int_t TAxis::FindBin(Double_t x) const {
  if (x < fXmin)
    return 0;
  if (!(x < fXmax))
    return fNbins + 1;
  if (fXbins.empty()) {
    Int_t bin = 1 + Int_t(fNbins * ((x - fXmin) / (fXmax - fXmin)));
    return std::min(bin, fNbins);  // rounding just below the upper edge stays inside the range
  }
  // With edges 0, 1, 5 and x = 1, the first edge above x has index 2, so the result is bin 2: a
  // lower edge belongs to its bin.
  auto it = std::upper_bound(fXbins.begin(), fXbins.end(), x);
  return Int_t(it - fXbins.begin());
}

// Bin fNbins + 1 gives the upper end of the range. Equal-width axes, and other bins outside the
// range, use the mean width: 100 bins from 0 to 50 put bin 25 at 0 + 24 * 0.5 = 12.
Double_t TAxis::GetBinLowEdge(Int_t bin) const {
  if (!fXbins.empty() && bin >= 1 && bin <= fNbins + 1)
    return fXbins[std::size_t(bin - 1)];
  return fXmin + (bin - 1) * ((fXmax - fXmin) / fNbins);
}

// Readers take the fields by position, so their order and widths are part of the format. An edge
// count of 0 stands for equal-width bins.
void TAxis::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(10);
  buf.tnamed(fName, fTitle);
  auto a = buf.beginObject(4);
  buf.i32(fNdivisions);
  buf.i16(fAxisColor);
  buf.i16(fLabelColor);
  buf.i16(fLabelFont);
  buf.f32(fLabelOffset);
  buf.f32(fLabelSize);
  buf.f32(fTickLength);
  buf.f32(fTitleOffset);
  buf.f32(fTitleSize);
  buf.i16(fTitleColor);
  buf.i16(fTitleFont);
  buf.endObject(a);
  buf.i32(fNbins);
  buf.f64(fXmin);
  buf.f64(fXmax);
  buf.i32(Int_t(fXbins.size()));
  for (double e : fXbins)
    buf.f64(e);
  buf.i32(0);  // first and last bin shown
  buf.i32(0);
  buf.u16(0);
  buf.boolean(false);
  buf.tstring("");
  buf.u32(0);  // no labels
  buf.u32(0);
  buf.endObject(c);
}

// ---------------------------------------------------------------------------------------------
// TH1

namespace {
  bool& addDirectoryFlag() {
    static bool flag = true;
    return flag;
  }
}  // namespace

void TH1::AddDirectory(Bool_t add) { addDirectoryFlag() = add; }
Bool_t TH1::AddDirectoryStatus() { return addDirectoryFlag(); }

TH1::TH1(const char* name, const char* title, Int_t dimension)
    : TNamed(name, ""), TAttLine(602, 1, 1), TAttFill(0, 1001), fDimension(dimension) {
  if (fName.empty())
    throw vyr::Exception("InvalidHistogram") << "a histogram needs a name";
  fXaxis.SetName("xaxis");
  fYaxis.SetName("yaxis");
  fZaxis.SetName("zaxis");
  SetTitle(title);
  // Attaching happens before a derived constructor has set its binning; if that throws, this base
  // is destroyed and its destructor takes it off the directory again.
  if (addDirectoryFlag() && gDirectory)
    SetDirectory(gDirectory);
}

TH1::~TH1() {
  if (fDirectory)
    fDirectory->Remove(this);
}

void TH1::setup(Int_t ncells) {
  fNcells = ncells;
  resizeStorage(ncells);
}

void TH1::SetDirectory(TDirectory* dir) {
  if (dir == fDirectory)
    return;
  if (fDirectory)
    fDirectory->Remove(this);
  fDirectory = dir;
  if (dir)
    dir->Append(this);
}

// "energy;E [GeV];events" sets the title and the x and y axis titles. Axes without a part keep
// their old title, an empty part clears it, and text after a fourth semicolon is dropped.
void TH1::SetTitle(const char* title) {
  std::string t = title ? title : "";
  auto first = t.find(';');
  if (first == std::string::npos) {
    fTitle = t;
    return;
  }
  fTitle = t.substr(0, first);
  TAxis* axes[3] = {&fXaxis, &fYaxis, &fZaxis};
  std::size_t start = first + 1;
  for (TAxis* axis : axes) {
    auto end = t.find(';', start);
    axis->SetTitle(t.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
}

// Cells run fastest in x and include the out-of-range ones: with 10 by 5 bins nx is 12, and (3, 2)
// is cell 3 + 12 * 2 = 27. Indices of unused dimensions are ignored.
Int_t TH1::GetBin(Int_t binx, Int_t biny, Int_t binz) const {
  Int_t nx = fXaxis.GetNbins() + 2;
  binx = std::clamp(binx, 0, nx - 1);
  if (fDimension == 1)
    return binx;
  Int_t ny = fYaxis.GetNbins() + 2;
  biny = std::clamp(biny, 0, ny - 1);
  if (fDimension == 2)
    return binx + nx * biny;
  Int_t nz = fZaxis.GetNbins() + 2;
  binz = std::clamp(binz, 0, nz - 1);
  return binx + nx * (biny + ny * binz);
}

Int_t TH1::FindBin(Double_t x, Double_t y, Double_t z) const {
  Int_t bx = fXaxis.FindBin(x);
  if (fDimension == 1)
    return bx;
  Int_t by = fYaxis.FindBin(y);
  return GetBin(bx, by, fDimension == 3 ? fZaxis.FindBin(z) : 0);
}

Int_t TH1::Fill(Double_t x) { return Fill(x, 1.0); }

// Sumw2 has to run before the weight is added because it starts from the current contents: three
// unit fills and one of weight 2 give 3 + 4 = 7 for a content of 5. Values out of range count as
// entries and in their cell, but not in the sums.
Int_t TH1::Fill(Double_t x, Double_t w) {
  fEntries++;
  Int_t bin = fXaxis.FindBin(x);
  if (fSumw2.empty() && w != 1.0)
    Sumw2();
  if (!fSumw2.empty())
    fSumw2[std::size_t(bin)] += w * w;
  AddToBin(bin, w);
  if (bin == 0 || bin > fXaxis.GetNbins())
    return -1;
  fTsumw += w;
  fTsumw2 += w * w;
  fTsumwx += w * x;
  fTsumwx2 += w * x * x;
  return bin;
}

Double_t TH1::GetBinContent(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  return RetrieveBinContent(bin);
}

// Counts as an entry even when the bin is out of range; a positive fEntries with fTsumw at 0 is
// what makes GetStats recompute.
void TH1::SetBinContent(Int_t bin, Double_t content) {
  fEntries++;
  fTsumw = 0;  // the sums are recomputed from the bins when asked for
  if (bin < 0 || bin >= fNcells)
    return;
  UpdateBinContent(bin, content);
}

void TH1::AddBinContent(Int_t bin, Double_t w) {
  if (bin < 0 || bin >= fNcells)
    return;
  AddToBin(bin, w);
}

// Without fSumw2 the contents are taken as counts of unit weight, whose variance is the count:
// content 9 gives error 3. The index is not checked here; callers keep it within 0 to fNcells - 1.
Double_t TH1::binErrorSq(Int_t bin) const {
  if (!fSumw2.empty())
    return fSumw2[std::size_t(bin)];
  return std::abs(RetrieveBinContent(bin));
}

Double_t TH1::GetBinError(Int_t bin) const {
  if (bin < 0 || bin >= fNcells)
    return 0;
  return std::sqrt(binErrorSq(bin));
}

void TH1::SetBinError(Int_t bin, Double_t error) {
  if (fSumw2.empty())
    Sumw2();
  if (bin < 0 || bin >= fNcells)
    return;
  fSumw2[std::size_t(bin)] = error * error;
}

void TH1::Sumw2(Bool_t flag) {
  if (!flag) {
    fSumw2.clear();
    return;
  }
  if (!fSumw2.empty())
    return;
  fSumw2.resize(std::size_t(fNcells));
  for (Int_t i = 0; i < fNcells; ++i)
    fSumw2[std::size_t(i)] = std::abs(RetrieveBinContent(i));
}

Double_t TH1::GetSumOfWeights() const {
  Double_t sum = 0;
  Int_t ny = fDimension > 1 ? fYaxis.GetNbins() : 1;
  Int_t nz = fDimension > 2 ? fZaxis.GetNbins() : 1;
  // The comparisons yield 0 or 1: an unused axis runs once at index 0, a used one starts at 1,
  // past the underflow.
  for (Int_t iz = (fDimension > 2); iz < nz + (fDimension > 2); ++iz)
    for (Int_t iy = (fDimension > 1); iy < ny + (fDimension > 1); ++iy)
      for (Int_t ix = 1; ix <= fXaxis.GetNbins(); ++ix)
        sum += RetrieveBinContent(GetBin(ix, iy, iz));
  return sum;
}

// Rebuilt sums place each weight at its bin centre, so mean and spread can differ slightly from
// those of the filled values. Out-of-range bins stay out, as in Fill.
void TH1::GetStats(Double_t* stats) const {
  if (fTsumw == 0 && fEntries > 0) {
    stats[0] = stats[1] = stats[2] = stats[3] = 0;
    for (Int_t ix = 1; ix <= fXaxis.GetNbins(); ++ix) {
      Double_t x = fXaxis.GetBinCenter(ix);
      Double_t w = RetrieveBinContent(ix);
      stats[0] += w;
      stats[1] += binErrorSq(ix);
      stats[2] += w * x;
      stats[3] += w * x * x;
    }
    return;
  }
  stats[0] = fTsumw;
  stats[1] = fTsumw2;
  stats[2] = fTsumwx;
  stats[3] = fTsumwx2;
}

Double_t TH1::GetMean(Int_t axis) const {
  Double_t s[7] = {};
  GetStats(s);
  if (s[0] == 0)
    return 0;
  Int_t i = axis == 2 ? 4 : 2;
  return s[i] / s[0];
}

// Unit fills at 1 and 3 give sums 2, 4 and 10: mean 2, variance 10 / 2 - 4 = 1. Rounding can push
// a zero variance just below 0, hence the test.
Double_t TH1::GetStdDev(Int_t axis) const {
  Double_t s[7] = {};
  GetStats(s);
  if (s[0] == 0)
    return 0;
  Int_t i = axis == 2 ? 4 : 2;
  Double_t mean = s[i] / s[0];
  Double_t var = s[i + 1] / s[0] - mean * mean;
  return var > 0 ? std::sqrt(var) : 0;
}

// Setting fTsumw to 0 and fEntries to 1 forces GetStats to rebuild from the bins even when there
// are no entries; the true count is put back afterwards.
void TH1::resetStats() {
  fTsumw = 0;
  Double_t s[7] = {};
  Double_t entries = fEntries;
  fEntries = 1;
  GetStats(s);
  fEntries = entries;
  fTsumw = s[0];
  fTsumw2 = s[1];
  fTsumwx = s[2];
  fTsumwx2 = s[3];
}

void TH1::Reset(Option_t*) {
  for (Int_t i = 0; i < fNcells; ++i)
    UpdateBinContent(i, 0);
  std::fill(fSumw2.begin(), fSumw2.end(), 0.0);
  fEntries = fTsumw = fTsumw2 = fTsumwx = fTsumwx2 = 0;
}

void TH1::Scale(Double_t c) {
  for (Int_t i = 0; i < fNcells; ++i)
    UpdateBinContent(i, RetrieveBinContent(i) * c);
  for (auto& e : fSumw2)
    e *= c * c;
  fTsumw *= c;
  fTsumw2 *= c * c;
  fTsumwx *= c;
  fTsumwx2 *= c;
}

// Compares bin counts, not edges, so matching ranges are up to the caller. The z count needs no
// test: with x and y equal, fNcells fixes it.
void TH1::checkSameBinning(const TH1* h, const char* operation) const {
  if (!h)
    throw vyr::Exception("InvalidHistogram") << operation << " of '" << fName << "' with a null histogram";
  if (h->fNcells != fNcells || h->fDimension != fDimension || h->GetNbinsX() != GetNbinsX() ||
      h->GetNbinsY() != GetNbinsY())
    throw vyr::Exception("InvalidHistogram")
        << operation << " of '" << fName << "' and '" << h->fName << "': different numbers of bins";
}

void TH1::Add(const TH1* h, Double_t c) {
  checkSameBinning(h, "Add");
  // Has to run before the loop, while the contents are still this histogram's own. Subtracting
  // with c = -1 adds squared errors: plain counts 9 and 4 give 5 with 9 + 4 = 13.
  if (fSumw2.empty() && (h->GetSumw2N() || c != 1.0))
    Sumw2();
  for (Int_t i = 0; i < fNcells; ++i) {
    if (!fSumw2.empty())
      fSumw2[std::size_t(i)] += c * c * h->binErrorSq(i);
    UpdateBinContent(i, RetrieveBinContent(i) + c * h->RetrieveBinContent(i));
  }
  fEntries += h->fEntries;
  Double_t s[7] = {}, t[7] = {};
  GetStats(s);
  h->GetStats(t);
  fTsumw = s[0] + c * t[0];
  fTsumw2 = s[1] + c * c * t[1];
  fTsumwx = s[2] + c * t[2];
  fTsumwx2 = s[3] + c * t[3];
}

void TH1::Divide(const TH1* h) {
  checkSameBinning(h, "Divide");
  if (fSumw2.empty() && h->GetSumw2N())
    Sumw2();
  for (Int_t i = 0; i < fNcells; ++i) {
    Double_t c0 = RetrieveBinContent(i);
    Double_t c1 = h->RetrieveBinContent(i);
    // A zero divisor gives content and error 0 in place of infinity or NaN.
    UpdateBinContent(i, c1 != 0 ? c0 / c1 : 0);
    if (!fSumw2.empty()) {
      if (c1 == 0) {
        fSumw2[std::size_t(i)] = 0;
        continue;
      }
      Double_t c1sq = c1 * c1;
      // Relative errors of independent values add in quadrature: 6 / 3 with squared errors 6 and 3
      // gives (6 * 9 + 3 * 36) / 81 = 2.
      fSumw2[std::size_t(i)] = (fSumw2[std::size_t(i)] * c1sq + h->binErrorSq(i) * c0 * c0) / (c1sq * c1sq);
    }
  }
  resetStats();
}

// Objects nest, so each endObject closes the latest open beginObject. A length of 0 for fSumw2
// says that no squared weights are kept.
void TH1::streamTH1(RootBuffer& buf) const {
  auto c = buf.beginObject(8);
  TNamed::Streamer(buf);
  StreamLine(buf);
  StreamFill(buf);
  StreamMarker(buf);
  buf.i32(fNcells);
  fXaxis.Streamer(buf);
  fYaxis.Streamer(buf);
  fZaxis.Streamer(buf);
  buf.i16(fBarOffset);
  buf.i16(fBarWidth);
  buf.f64(fEntries);
  buf.f64(fTsumw);
  buf.f64(fTsumw2);
  buf.f64(fTsumwx);
  buf.f64(fTsumwx2);
  buf.f64(fMaximum);
  buf.f64(fMinimum);
  buf.f64(fNormFactor);
  buf.i32(0);  // no contour levels
  buf.i32(Int_t(fSumw2.size()));
  for (double e : fSumw2)
    buf.f64(e);
  buf.tstring(fOption);
  auto list = buf.beginObject(5);  // the (empty) list of functions, streamed in place
  buf.tobject();
  buf.tstring("");
  buf.i32(0);
  buf.endObject(list);
  buf.i32(0);  // no fill buffer
  buf.u8(0);
  buf.i32(fBinStatErrOpt);
  buf.i32(fStatOverflows);
  buf.endObject(c);
}

// ---------------------------------------------------------------------------------------------
// TH1F, TH1D, TH1I

#define VEXEL_TH1_CONSTRUCTORS(CLASS)                                                          \
  CLASS::CLASS(const char* name, const char* title, Int_t nbinsx, Double_t xlow, Double_t xup) \
      : HistogramArray(name, title, 1) {                                                       \
    try {                                                                                      \
      fXaxis.Set(nbinsx, xlow, xup);                                                           \
    } catch (vyr::Exception & e) {                                                             \
      throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();    \
    }                                                                                          \
    setup(nbinsx + 2);                                                                         \
  }                                                                                            \
  CLASS::CLASS(const char* name, const char* title, Int_t nbinsx, const Double_t* xbins)       \
      : HistogramArray(name, title, 1) {                                                       \
    try {                                                                                      \
      fXaxis.Set(nbinsx, xbins);                                                               \
    } catch (vyr::Exception & e) {                                                             \
      throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();    \
    }                                                                                          \
    setup(nbinsx + 2);                                                                         \
  }

// The axis does not know its histogram, so the constructors put the name in front of its message
// and keep the category.
VEXEL_TH1_CONSTRUCTORS(TH1F)
VEXEL_TH1_CONSTRUCTORS(TH1D)
VEXEL_TH1_CONSTRUCTORS(TH1I)

TH1F::TH1F(const char* name, const char* title, Int_t nbinsx, const Float_t* xbins) : HistogramArray(name, title, 1) {
  try {
    fXaxis.Set(nbinsx, xbins);
  } catch (vyr::Exception& e) {
    throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();
  }
  setup(nbinsx + 2);
}

TH1D::TH1D(const char* name, const char* title, Int_t nbinsx, const Float_t* xbins) : HistogramArray(name, title, 1) {
  try {
    fXaxis.Set(nbinsx, xbins);
  } catch (vyr::Exception& e) {
    throw vyr::Exception(e.category()) << "histogram '" << fName << "': " << e.message();
  }
  setup(nbinsx + 2);
}

void TH1F::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(3);
  streamTH1(buf);
  streamArray(buf);
  buf.endObject(c);
}

void TH1D::streamTH1D(RootBuffer& buf) const {
  auto c = buf.beginObject(3);
  streamTH1(buf);
  streamArray(buf);
  buf.endObject(c);
}

void TH1D::Streamer(RootBuffer& buf) const { streamTH1D(buf); }

void TH1I::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(3);
  streamTH1(buf);
  streamArray(buf);
  buf.endObject(c);
}

namespace {
  // Converting a double beyond the range of Int_t is undefined, so the limits are tested first.
  // Fractions are cut towards zero: 2.9 becomes 2.
  Int_t saturate(Double_t v) {
    if (std::isnan(v))
      return 0;
    if (v >= Double_t(INT_MAX))
      return INT_MAX;
    if (v <= -Double_t(INT_MAX))
      return -INT_MAX;
    return Int_t(v);
  }
}  // namespace

void TH1I::UpdateBinContent(Int_t bin, Double_t content) { fArray[std::size_t(bin)] = saturate(content); }

// The weight loses its fraction before the sum: 1.7 adds 1 and 0.5 adds nothing. The sum is formed
// in double, so a full cell stays at INT_MAX instead of wrapping round.
void TH1I::AddToBin(Int_t bin, Double_t w) {
  fArray[std::size_t(bin)] = saturate(Double_t(fArray[std::size_t(bin)]) + Double_t(Long64_t(w)));
}
