/*
 * Checks the numbers that histograms and profiles keep in memory; no file is involved. Bin 0 holds
 * the underflow, 1 to n the axis and n + 1 the overflow. A Fill updates the content, the entry
 * count and the running sums behind the mean, but a value off the axis leaves the sums alone.
 * SetBinContent instead drops those sums, which are then recomputed from the bins. The last cases
 * pass unusable axes and expect an exception from the constructor.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/framework/Exception.h"
#include "platform/rootio/TH1.h"
#include "platform/rootio/TH2.h"
#include "platform/rootio/TProfile.h"
#include "platform/testing/ExpectThrow.h"

TEST(TH1, FillWithWeightsCountsEntriesAndKeepsOverflowOutOfStatistics) {
  TH1D h("h", "t", 10, 0., 10.);
  h.Fill(2.5);
  h.Fill(2.7, 2.0);
  h.Fill(-1.0, 3.0);  // underflow
  h.Fill(10.0, 4.0);  // the upper edge belongs to the overflow
  EXPECT_EQ(h.GetEntries(), 4);
  EXPECT_EQ(h.GetBinContent(3), 3.0);
  EXPECT_EQ(h.GetBinContent(0), 3.0);
  EXPECT_EQ(h.GetBinContent(11), 4.0);
  // Only the two fills inside the axis count: 1 + 2 = 3 for the weights and 1 + 4 = 5 for their
  // squares.
  EXPECT_DOUBLE_EQ(h.GetSumw(), 3.0);
  EXPECT_DOUBLE_EQ(h.GetSumw2(), 5.0);
  EXPECT_DOUBLE_EQ(h.GetSumwx(), 2.5 + 5.4);
  EXPECT_DOUBLE_EQ(h.GetSumwx2(), 2.5 * 2.5 + 2.0 * 2.7 * 2.7);
  EXPECT_DOUBLE_EQ(h.GetMean(), (2.5 + 5.4) / 3.0);
  // A weight other than 1 switched the squared weights on; the earlier unit fill counts as 1.
  ASSERT_EQ(h.GetSumw2N(), 12);
  // The error is the root of the summed squared weights. Bin 11 had one fill of weight 4, so its
  // error is sqrt(16) = 4, not sqrt(4).
  EXPECT_DOUBLE_EQ(h.GetBinError(3), std::sqrt(1.0 + 4.0));
  EXPECT_DOUBLE_EQ(h.GetBinError(11), 4.0);
}

TEST(TH1, UnweightedErrorsAreTheSquareRootOfTheContent) {
  TH1F h("h", "t", 4, 0., 4.);
  for (int i = 0; i < 9; ++i)
    h.Fill(1.5);
  // Unit weights don't switch the squared weights on, so the error comes from the content: sqrt(9)
  // = 3.
  EXPECT_EQ(h.GetSumw2N(), 0);
  EXPECT_FLOAT_EQ(h.GetBinError(2), 3.0);
}

TEST(TH1, ValuesAtTheEdges) {
  TH1F h("h", "t", 3, 0., 0.3);
  EXPECT_EQ(h.FindBin(0.0), 1);
  EXPECT_EQ(h.FindBin(std::nextafter(0.3, 0.0)), 3);  // rounding must not push it into the overflow
  EXPECT_EQ(h.FindBin(0.3), 4);
  EXPECT_EQ(h.FindBin(std::nextafter(0.0, -1.0)), 0);
  // NaN compares false with both limits, so it needs a defined place; it goes to the overflow.
  EXPECT_EQ(h.FindBin(std::numeric_limits<double>::quiet_NaN()), 4);
  EXPECT_EQ(h.FindBin(std::numeric_limits<double>::infinity()), 4);
}

TEST(TH1, VariableBinsAndTitles) {
  const double edges[] = {0., 1., 5., 10.};
  TH1D h("v", "title;x axis;y axis", 3, edges);
  EXPECT_STREQ(h.GetTitle(), "title");
  EXPECT_STREQ(h.GetXaxis()->GetTitle(), "x axis");
  EXPECT_STREQ(h.GetYaxis()->GetTitle(), "y axis");
  EXPECT_EQ(h.FindBin(0.5), 1);
  EXPECT_EQ(h.FindBin(4.9), 2);
  // A bin includes its lower edge and excludes its upper one, so 5.0 opens bin 3 and 10.0 is
  // already overflow.
  EXPECT_EQ(h.FindBin(5.0), 3);
  EXPECT_EQ(h.FindBin(10.0), 4);
  EXPECT_DOUBLE_EQ(h.GetBinLowEdge(3), 5.0);
  EXPECT_DOUBLE_EQ(h.GetBinWidth(2), 4.0);
}

TEST(TH1, SetBinContentResetsTheSumsWhichAreThenRecomputed) {
  TH1D h("h", "t", 2, 0., 2.);
  h.SetBinContent(1, 4.0);
  h.SetBinContent(2, 2.0);
  h.SetBinContent(0, 7.0);  // underflow: stored, not in the statistics
  EXPECT_EQ(h.GetBinContent(0), 7.0);
  // Setting a bin counts as one entry, for the underflow as well.
  EXPECT_EQ(h.GetEntries(), 3);
  // The recomputed mean uses bin centres: (4 * 0.5 + 2 * 1.5) / 6 = 5 / 6.
  EXPECT_DOUBLE_EQ(h.GetMean(), (4.0 * 0.5 + 2.0 * 1.5) / 6.0);
  EXPECT_DOUBLE_EQ(h.GetSumOfWeights(), 6.0);
  h.SetBinContent(99, 1.0);  // out of range: ignored
  EXPECT_EQ(h.GetBinContent(99), 0.0);
}

TEST(TH1, DivideLeavesEmptyDenominatorsAtZero) {
  TH1F num("n", "", 3, 0., 3.), den("d", "", 3, 0., 3.);
  num.Fill(0.5, 6.0);
  num.Fill(1.5, 3.0);
  den.Fill(0.5, 2.0);
  // Bin 1 gives 6 / 2 = 3. Bin 2 would be 3 / 0, and is set to 0 so that no infinity enters the
  // contents.
  num.Divide(&den);
  EXPECT_FLOAT_EQ(num.GetBinContent(1), 3.0f);
  EXPECT_FLOAT_EQ(num.GetBinContent(2), 0.0f);
  // Same range but four bins instead of three: bin-by-bin division has no meaning, so it throws.
  TH1F other("o", "", 4, 0., 3.);
  EXPECT_THROW(num.Divide(&other), vyr::Exception);
}

TEST(TH1I, ContentsSaturateInsteadOfWrapping) {
  TH1I h("i", "", 1, 0., 1.);
  // Adding 1000 gives 2147484000, above INT_MAX (2147483647), so the content stops at the limit.
  h.SetBinContent(1, 2147483000.0);
  h.Fill(0.5, 1000.0);
  EXPECT_EQ(h.GetBinContent(1), double(INT_MAX));
  // The lower limit is -INT_MAX, one above INT_MIN, which keeps the range symmetric.
  h.SetBinContent(1, -1e12);
  EXPECT_EQ(h.GetBinContent(1), -double(INT_MAX));
  // A fraction is cut off, not rounded: 5.7 is stored as 5.
  h.SetBinContent(1, 5.7);
  EXPECT_EQ(h.GetBinContent(1), 5.0);
}

TEST(TH2, BinNumberingAndStatistics) {
  TH2F h("h2", "", 3, 0., 3., 2, 0., 2.);
  // Both axes carry an underflow and an overflow bin, hence (3 + 2) * (2 + 2) cells. The global
  // number is x + 5 * y, with x running fastest.
  EXPECT_EQ(h.GetNcells(), 5 * 4);
  EXPECT_EQ(h.GetBin(2, 1), 2 + 5 * 1);
  h.Fill(1.5, 0.5, 2.0);
  h.Fill(1.5, 5.0);  // y overflow: stored, not in the statistics
  EXPECT_FLOAT_EQ(h.GetBinContent(2, 1), 2.0f);
  EXPECT_FLOAT_EQ(h.GetBinContent(2, 3), 1.0f);
  EXPECT_EQ(h.GetEntries(), 2);
  EXPECT_DOUBLE_EQ(h.GetSumw(), 2.0);
  EXPECT_DOUBLE_EQ(h.GetSumwy(), 1.0);
  // Weight times x times y: 2 * 1.5 * 0.5 = 1.5.
  EXPECT_DOUBLE_EQ(h.GetSumwxy(), 1.5);
  EXPECT_DOUBLE_EQ(h.GetBinError(2, 1), 2.0);
  // Code that holds the histogram as a TH1 can still call the one-argument Fill, so the refusal
  // has to come at run time.
  TH1& base = h;
  EXPECT_THROW(base.Fill(1.0), vyr::Exception);  // one coordinate is not enough
}

TEST(TProfile, MeanSpreadAndErrorPerBin) {
  TProfile p("p", "", 2, 0., 2.);
  p.Fill(0.5, 2.0);
  p.Fill(0.5, 4.0);
  EXPECT_DOUBLE_EQ(p.GetBinContent(1), 3.0);
  EXPECT_DOUBLE_EQ(p.GetBinEntries(1), 2.0);
  // The mean of the squares is (4 + 16) / 2 = 10; less the squared mean 9 this leaves a variance
  // of 1.
  EXPECT_DOUBLE_EQ(p.GetBinError(1), 1.0 / std::sqrt(2.0));  // spread 1 over sqrt(2 entries)
  EXPECT_DOUBLE_EQ(p.GetBinContent(2), 0.0);
  p.Fill(1.5, 10.0, 3.0);
  EXPECT_DOUBLE_EQ(p.GetBinContent(2), 10.0);
  // Effective entries are the squared sum of weights over the sum of squared weights: 9 / 9 = 1,
  // whatever the weight of a single fill.
  EXPECT_DOUBLE_EQ(p.GetBinEffectiveEntries(2), 1.0);
  // With option "s" the error is the spread itself, not divided by the root of the entries.
  TProfile s("s", "", 1, 0., 1., "s");
  s.Fill(0.5, 1.0);
  s.Fill(0.5, 3.0);
  EXPECT_DOUBLE_EQ(s.GetBinError(1), 1.0);
  // The last two numbers limit y; a value outside them is rejected with -1 and isn't counted.
  TProfile limited("l", "", 1, 0., 1., 0., 5.);
  EXPECT_EQ(limited.Fill(0.5, 6.0), -1);
  EXPECT_EQ(limited.GetEntries(), 0);
}

namespace {
  struct BadAxis {
    const char* what;
    int nbins;
    double low;
    double up;
  };
}  // namespace

class TH1BadAxis : public ::testing::TestWithParam<BadAxis> {};

TEST_P(TH1BadAxis, IsRefusedWithAClearError) {
  const BadAxis& b = GetParam();
  EXPECT_THROW_CATEGORY(TH1F h("bad", "", b.nbins, b.low, b.up), "InvalidHistogram", "histogram 'bad'");
  // The same bad limits on the y axis, next to a valid x axis, so both axes must be checked.
  EXPECT_THROW(TH2D("bad2", "", 3, 0., 1., b.nbins, b.low, b.up), vyr::Exception) << b.what;
}

// NaN needs its own check because low >= up is false for it, and so does infinity, which passes
// that comparison but leaves no finite bin width.
INSTANTIATE_TEST_SUITE_P(Axes, TH1BadAxis,
                         ::testing::Values(BadAxis{"zero bins", 0, 0., 1.}, BadAxis{"negative bins", -3, 0., 1.},
                                           BadAxis{"inverted range", 10, 1., 0.}, BadAxis{"empty range", 10, 2., 2.},
                                           BadAxis{"NaN limit", 10, 0., std::nan("")},
                                           BadAxis{"infinite limit", 10, 0., INFINITY}));

TEST(TH1, NonIncreasingEdgesAreRefused) {
  const double edges[] = {0., 2., 1.};
  EXPECT_THROW(TH1D("e", "", 2, edges), vyr::Exception);
  // The cast gives the null pointer the type of an edge array; it must be refused before it is
  // read.
  EXPECT_THROW(TH1D("e", "", 2, static_cast<const double*>(nullptr)), vyr::Exception);
}
