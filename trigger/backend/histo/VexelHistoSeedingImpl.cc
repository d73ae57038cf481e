/*
 * Turns 2D clusters into seeds by histogramming them per endcap in two projected coordinates,
 * smoothing the bins and selecting bins by their content. Control runs through findHistoSeeds:
 * fill, smooth, then one of four selections, which hand their chosen bins to
 * setSeedEnergyAndPosition. The constructor refuses settings that would break the bin arithmetic,
 * and the later steps rely on that. navigator_ is shared mutable state: its home bin must be set
 * before an offset is asked for, so the methods that use it cannot run at the same time on one
 * instance.
 */
#include "trigger/backend/histo/VexelHistoSeedingImpl.h"

#include <cmath>

#include "platform/dataformats/DetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace {
  constexpr double kPi = 3.141592653589793;
  // Half width of the square covered in XY space: both axes start at -0.6 and end just below 0.6,
  // and a cluster outside makes the filling throw.
  constexpr double kXYLimit = 0.6;
  // A 3 x 3 block counted with its centre, although computeInterpolatedMaxSeeds skips the centre
  // weight.
  constexpr unsigned kNeighbourWeights = 9;
}  // namespace

// Flattens a bin to x1 * bins2_ + x2, with the positive endcap stored binsPerSide_ entries later.
// With 216 bins on the second axis, bin (2, 3) of the negative endcap is entry 2 * 216 + 3 = 435.
// A zside of 0 lands with the negative endcap. Both coordinates are unsigned, so a negative value
// passed by mistake wraps to a huge one and throws here.
template <typename T>
unsigned VexelHistoSeedingImpl::HistogramT<T>::index(int zside, unsigned x1, unsigned x2) const {
  if (x1 >= bins1_ || x2 >= bins2_)
    throw vyr::Exception("OutOfBound") << "Trying to access bin (" << static_cast<int>(x1) << ","
                                       << static_cast<int>(x2) << ") in seeding histogram of size (" << bins1_ << ","
                                       << bins2_ << ")";
  return x1 * bins2_ + (zside > 0 ? binsPerSide_ : 0) + x2;
}

// The member template is defined in this source file, so other translation units can link it just
// for the element types instantiated here. A new element type needs its own line.
template class VexelHistoSeedingImpl::HistogramT<VexelHistoSeedingImpl::Bin>;
template class VexelHistoSeedingImpl::HistogramT<unsigned char>;

VexelHistoSeedingImpl::Navigator::Navigator(int bins1, AxisType type1, int bins2, AxisType type2)
    : types_{type1, type2}, sizes_{bins1, bins2} {}

// Refusing a home outside the grid lets offsetAxis assume a valid starting bin. A home that throws
// leaves the previous one in place.
void VexelHistoSeedingImpl::Navigator::setHome(int x1, int x2) {
  if (x1 < 0 || x2 < 0 || x1 >= sizes_[0] || x2 >= sizes_[1])
    throw vyr::Exception("OutOfBound") << "Setting invalid navigator home position (" << x1 << "," << x2 << "\n)";
  home_[0] = x1;
  home_[1] = x2;
}

// Returns -1 for a bin that does not exist, which callers must test before indexing. On a bounded
// axis that is anything past the edge; a periodic axis wraps by any number of turns.
int VexelHistoSeedingImpl::Navigator::offsetAxis(int axis, int shift) const {
  const int size = sizes_[axis];
  int x = home_[axis] + shift;
  if (types_[axis] == Bounded)
    return (x >= 0 && x < size) ? x : -1;
  // Guards the remainder below against a division by zero.
  if (size <= 0)
    return -1;
  // The remainder keeps the sign of x, hence the correction after it: with 216 bins, home 0 and
  // shift -1, x is -1 and becomes 215.
  x %= size;
  return x < 0 ? x + size : x;
}

std::pair<int, int> VexelHistoSeedingImpl::Navigator::offset(int shift1, int shift2) const {
  return {offsetAxis(0, shift1), offsetAxis(1, shift2)};
}

VexelHistoSeedingImpl::VexelHistoSeedingImpl(const edm::ParameterSet& conf)
    : seedingAlgoType_(conf.getParameter<std::string>("type_histoalgo")),
      nBins1_(conf.getParameter<unsigned>("nBins_X1_histo_multicluster")),
      nBins2_(conf.getParameter<unsigned>("nBins_X2_histo_multicluster")),
      binsSumsHisto_(conf.getParameter<std::vector<unsigned>>("binSumsHisto")),
      histoThreshold_(conf.getParameter<double>("threshold_histo_multicluster")),
      neighbour_weights_(conf.getParameter<std::vector<double>>("neighbour_weights")),
      smoothing_ecal_(conf.getParameter<std::vector<double>>("seed_smoothing_ecal")),
      smoothing_hcal_(conf.getParameter<std::vector<double>>("seed_smoothing_hcal")),
      kROverZMin_(conf.getParameter<double>("kROverZMin")),
      kROverZMax_(conf.getParameter<double>("kROverZMax")) {
  if (seedingAlgoType_ == "HistoMaxC3d")
    seedingType_ = HistoMaxC3d;
  else if (seedingAlgoType_ == "HistoSecondaryMaxC3d")
    seedingType_ = HistoSecondaryMaxC3d;
  else if (seedingAlgoType_ == "HistoThresholdC3d")
    seedingType_ = HistoThresholdC3d;
  else if (seedingAlgoType_ == "HistoInterpolatedMaxC3d")
    seedingType_ = HistoInterpolatedMaxC3d;
  else
    throw vyr::Exception("VexTriggerParameterError") << "Unknown Multiclustering type '" << seedingAlgoType_;

  const auto position = conf.getParameter<std::string>("seed_position");
  if (position == "BinCentre")
    positionType_ = BinCentre;
  else if (position == "TCWeighted")
    positionType_ = TCWeighted;
  else
    throw vyr::Exception("VexTriggerParameterError") << "Unknown Seed Position option '" << position;

  const auto space = conf.getParameter<std::string>("seeding_space");
  // The second axis is phi in RPhi space, so its last bin borders its first one. In XY both axes
  // end at the edge of the square.
  if (space == "RPhi") {
    seedingSpace_ = RPhi;
    navigator_ = Navigator(static_cast<int>(nBins1_), Navigator::Bounded, static_cast<int>(nBins2_),
                           Navigator::Periodic);
  } else if (space == "XY") {
    seedingSpace_ = XY;
    navigator_ = Navigator(static_cast<int>(nBins1_), Navigator::Bounded, static_cast<int>(nBins2_),
                           Navigator::Bounded);
  } else {
    throw vyr::Exception("VexTriggerParameterError") << "Unknown seeding space  '" << space;
  }

  edm::LogInfo("VexelMulticlusterParameters")
      << "\nMulticluster number of X1-bins for the histo algorithm: " << nBins1_
      << "\nMulticluster number of X2-bins for the histo algorithm: " << nBins2_
      << "\nMulticluster MIPT threshold for histo threshold algorithm: " << histoThreshold_
      << "\nMulticluster type of multiclustering algortihm: " << seedingAlgoType_;

  // The accepted algorithm names all contain "Histo", so in effect this check depends on the
  // seeding space. fillSmoothPhiHistoClusters reads one window width per X1 bin.
  if (seedingAlgoType_.find("Histo") != std::string::npos && seedingSpace_ == RPhi && nBins1_ != binsSumsHisto_.size())
    throw vyr::Exception("Inconsistent bin size")
        << "Inconsistent nBins_X1_histo_multicluster ( " << nBins1_ << " ) and binSumsHisto ( " << binsSumsHisto_.size()
        << " ) size in VexelMulticlustering\n";

  // Required for every algorithm type, even though computeInterpolatedMaxSeeds alone reads the
  // weights.
  if (neighbour_weights_.size() != kNeighbourWeights)
    throw vyr::Exception("Inconsistent vector size")
        << "Inconsistent size of neighbour weights vector in VexelMulticlustering ( " << neighbour_weights_.size()
        << " ). Should be " << kNeighbourWeights << "\n";

  // Settings that would otherwise fail only inside an event (or never, giving a histogram
  // without bins) are refused here.
  if (nBins1_ == 0 || nBins2_ == 0)
    throw vyr::Exception("VexTriggerParameterError")
        << "The seeding histogram needs at least one bin on each axis: nBins_X1_histo_multicluster = " << nBins1_
        << ", nBins_X2_histo_multicluster = " << nBins2_;
  if (seedingSpace_ == RPhi) {
    // Equal limits would make the bin computation divide by zero. The negated form also refuses a
    // limit that is not a number.
    if (!(kROverZMin_ < kROverZMax_))
      throw vyr::Exception("VexTriggerParameterError")
          << "kROverZMin (" << kROverZMin_ << ") must be below kROverZMax (" << kROverZMax_ << ")";
    for (unsigned i = 0; i < binsSumsHisto_.size(); ++i) {
      const unsigned width = binsSumsHisto_[i];
      // The reach on each side is (width - 1) / 2 bins. Keeping it within nBins2_ means one added
      // or subtracted turn is enough to wrap a neighbour index in the phi smoothing. With 216
      // bins, a width of 433 reaches 216 and is accepted, while 435 reaches 217 and is refused.
      if (width == 0 || (width - 1) / 2 > nBins2_)
        throw vyr::Exception("VexTriggerParameterError")
            << "binSumsHisto[" << i << "] = " << width
            << ": a phi window must be at least 1 bin wide and reach at most " << nBins2_
            << " bins (nBins_X2_histo_multicluster) on each side";
    }
  } else {
    checkKernel(smoothing_ecal_);
    checkKernel(smoothing_hcal_);
  }
}

// Accepts kernels of n * n weights with odd n, so that there is a centre weight. 9 entries pass
// with n = 3, 8 fail because 2 * 2 is not 8, and 4 fail because 2 is even. An empty kernel passes
// the square test with n = 0 but is then refused as even.
void VexelHistoSeedingImpl::checkKernel(const std::vector<double>& kernel) {
  const unsigned size = static_cast<unsigned>(std::sqrt(static_cast<double>(kernel.size())));
  if (size * size != kernel.size())
    throw vyr::Exception("VexTriggerParameterError") << "Only square kernels can be used.";
  if (size % 2 != 1)
    throw vyr::Exception("VexTriggerParameterError") << "The kernel size must be an odd value.";
}

// The ranges used both to fill bins and to compute bin centres, so the two stay consistent. The
// lower limit belongs to the range and the upper one does not.
VexelHistoSeedingImpl::Boundaries VexelHistoSeedingImpl::boundaries() const {
  if (seedingSpace_ == RPhi)
    return {kROverZMin_, kROverZMax_, -kPi, kPi};
  return {-kXYLimit, kXYLimit, -kXYLimit, kXYLimit};
}

// Adds the mipPt of each 2D cluster to the bin of its projected position, in total and split by
// calorimeter part, along with the weighted position sums. A coordinate outside the range throws
// instead of being dropped.
VexelHistoSeedingImpl::Histogram VexelHistoSeedingImpl::fillHistoClusters(
    const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs) {
  Histogram histoClusters(nBins1_, nBins2_);
  const Boundaries b = boundaries();
  for (const auto& clu : clustersPtrs) {
    const l1t::VexelCluster& cluster = *clu;
    const GlobalPoint& proj = cluster.centreProj();
    const double px = proj.x(), py = proj.y();
    float x1, x2;
    bool phiAtPi = false;
    if (seedingSpace_ == RPhi) {
      x1 = static_cast<float>(std::sqrt(px * px + py * py));
      double phi = cluster.phi();
      // Takes off whole turns: phi = 4 gives round(0.64) = 1 and becomes 4 - 6.283 = -2.283.
      if (std::abs(phi) > kPi)
        phi -= 6.283185307179586 * std::round(phi * 0.15915494309189535);
      x2 = static_cast<float>(phi);
      // phi = pi (and values that round onto it in single precision) is the direction of -pi,
      // and a phi just above -pi may round below it in single precision: both go to the first
      // phi bin instead of ending the event as out of range.
      if ((x2 >= b.x2Max && phi <= kPi) || (x2 < b.x2Min && phi >= -kPi)) {
        // The flag forces bin 0 further down; the 0 stored in x2 just keeps the range check from
        // throwing.
        phiAtPi = true;
        x2 = 0.f;
      }
    } else {
      x1 = static_cast<float>(px);
      x2 = static_cast<float>(py);
    }
    // Written so that a not-a-number coordinate is out of bounds too.
    if (!(x1 >= b.x1Min && x1 < b.x1Max))
      throw vyr::Exception("OutOfBound") << "TC X1 = " << x1 << " out of the seeding histogram bounds " << b.x1Min
                                         << " - " << b.x1Max;
    if (!(x2 >= b.x2Min && x2 < b.x2Max))
      throw vyr::Exception("OutOfBound") << "TC X2 = " << x2 << " out of the seeding histogram bounds " << b.x2Min
                                         << " - " << b.x2Max;
    // The cast truncates, which is a floor here because the range check has excluded values below
    // the minimum. In XY with 4 bins, x1 = 0.1 gives 4 * 0.7 / 1.2 = 2.33 and so bin 2.
    const auto bin1 = static_cast<unsigned>(nBins1_ * (x1 - b.x1Min) / (b.x1Max - b.x1Min));
    const auto bin2 = phiAtPi ? 0u : static_cast<unsigned>(nBins2_ * (x2 - b.x2Min) / (b.x2Max - b.x2Min));
    const DetId id(cluster.detId());
    Bin& bin = histoClusters.at(triggerTools_.zside(id), bin1, bin2);
    const double mip = cluster.mipPt();
    bin[Bin::Sum] = static_cast<float>(bin[Bin::Sum] + mip);
    // The separate contents feed the XY smoothing, which uses a different kernel for each and then
    // rebuilds the sum from them.
    if (triggerTools_.isEm(id))
      bin[Bin::Ecal] = static_cast<float>(bin[Bin::Ecal] + mip);
    else
      bin[Bin::Hcal] = static_cast<float>(bin[Bin::Hcal] + mip);
    bin.weighted_x = static_cast<float>(bin.weighted_x + px * mip);
    bin.weighted_y = static_cast<float>(bin.weighted_y + py * mip);
  }
  // Turns the accumulated products into mean positions: mipPt 1 at x = 0.1 and mipPt 3 at x = 0.3
  // give (0.1 + 0.9) / 4 = 0.25. This has to happen before smoothing, which replaces the sum the
  // products belong to.
  for (Bin& bin : histoClusters.bins()) {
    bin.weighted_x /= bin[Bin::Sum];
    bin.weighted_y /= bin[Bin::Sum];
  }
  return histoClusters;
}

// Adds phi neighbours within the window of each X1 bin, halving their weight with every step away,
// and divides by the area so that rings of different size can be compared. It reads one histogram
// and writes another, so smoothed values never feed back into the sums.
VexelHistoSeedingImpl::Histogram VexelHistoSeedingImpl::fillSmoothPhiHistoClusters(
    const Histogram& histoClusters, const std::vector<unsigned>& binSums) const {
  Histogram histoSumPhiClusters(nBins1_, nBins2_);
  const double r1Range = kROverZMax_ - kROverZMin_;
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      // A width of 5 gives 2 bins on each side. An even width acts like the odd one below it: 4
      // gives 1, as 3 does.
      const unsigned nBinsSide = (binSums.at(bin1) - 1) / 2;
      const double a = std::pow(0.5, nBinsSide);
      const float r1 = static_cast<float>(bin1 * r1Range / nBins1_ + kROverZMin_);
      const float r2 = static_cast<float>(r1Range / nBins1_ + r1);
      // The area of one phi bin of the ring between r1 and r2, times the sum of the weights. With
      // 2 bins per side a = 0.25, and 2 * (1 - 0.25) + 1 = 2.5 equals 1 + 2 * (0.5 + 0.25).
      const double area = (double(r2) * r2 - double(r1) * r1) * kPi / nBins2_ * (2 * (1 - a) + 1);
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        const Bin& thisBin = histoClusters.at(z_side, bin1, bin2);
        float content = thisBin[Bin::Sum];
        for (unsigned bin22 = 1; bin22 <= nBinsSide; ++bin22) {
          const double weight = std::ldexp(1.0, static_cast<int>(bin22));
          // Signed, so that stepping below bin 0 shows up as a negative number. With 216 bins, bin
          // 1 minus 3 gives -2 and wraps to 214.
          int binToSumLeft = static_cast<int>(bin2) - static_cast<int>(bin22);
          if (binToSumLeft < 0)
            binToSumLeft += static_cast<int>(nBins2_);
          unsigned binToSumRight = bin2 + bin22;
          if (binToSumRight >= nBins2_)
            binToSumRight -= nBins2_;
          content = static_cast<float>(
              histoClusters.at(z_side, bin1, static_cast<unsigned>(binToSumLeft))[Bin::Sum] / weight + content);
          content = static_cast<float>(histoClusters.at(z_side, bin1, binToSumRight)[Bin::Sum] / weight + content);
        }
        Bin& out = histoSumPhiClusters.at(z_side, bin1, bin2);
        out[Bin::Sum] = static_cast<float>(content / area * 4.91e-5);
        // The mean position stays that of the bin's own clusters; neighbours change the content
        // and not the place.
        out.weighted_x = thisBin.weighted_x;
        out.weighted_y = thisBin.weighted_y;
      }
    }
  }
  return histoSumPhiClusters;
}

// Averages along the first axis with weights 0.5, 1 and 0.5. It runs on the output of the phi
// smoothing, so the contents are already per area.
VexelHistoSeedingImpl::Histogram VexelHistoSeedingImpl::fillSmoothRPhiHistoClusters(
    const Histogram& histoClusters) const {
  Histogram histoSumRPhiClusters(nBins1_, nBins2_);
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      // The divisor is the sum of the weights in use: 2 inside, 1.5 where one neighbour is
      // missing. Contents 2, 4, 6 give (1 + 4 + 3) / 2 = 4 for the middle bin.
      const double weight = (bin1 == 0 || bin1 == nBins1_ - 1) ? 1.5 : 2.;
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        const Bin& thisBin = histoClusters.at(z_side, bin1, bin2);
        const double content = thisBin[Bin::Sum];
        // The test comes before the subtraction because bin1 is unsigned and bin1 - 1 would wrap
        // at 0.
        const double contentDown = bin1 > 0 ? histoClusters.at(z_side, bin1 - 1, bin2)[Bin::Sum] : 0.;
        const double contentUp = bin1 < nBins1_ - 1 ? histoClusters.at(z_side, bin1 + 1, bin2)[Bin::Sum] : 0.;
        Bin& out = histoSumRPhiClusters.at(z_side, bin1, bin2);
        out[Bin::Sum] = static_cast<float>((0.5 * contentDown + content + 0.5 * contentUp) / weight);
        out.weighted_x = thisBin.weighted_x;
        out.weighted_y = thisBin.weighted_y;
      }
    }
  }
  return histoSumRPhiClusters;
}

// Convolves one content of the bins with a square kernel and leaves the others as they were. It
// moves the home of navigator_, which is why it is not const.
VexelHistoSeedingImpl::Histogram VexelHistoSeedingImpl::fillSmoothHistoClusters(const Histogram& histoClusters,
                                                                                const std::vector<double>& kernel,
                                                                                Bin::Content binContent) {
  checkKernel(kernel);
  const int kernelSize = static_cast<int>(std::sqrt(static_cast<double>(kernel.size())));
  const int kernelHalf = (kernelSize - 1) / 2;
  double kernelNorm = 0.;
  for (double w : kernel)
    kernelNorm += w;
  // Starts as a copy so that the other contents and the mean positions carry over. Values are read
  // from the untouched input, so the result does not depend on the scan order.
  Histogram histoSmooth(histoClusters);
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        navigator_.setHome(static_cast<int>(bin1), static_cast<int>(bin2));
        double content = 0.;
        for (int k1 = -kernelHalf; k1 <= kernelHalf; ++k1) {
          for (int k2 = -kernelHalf; k2 <= kernelHalf; ++k2) {
            const auto [x1, x2] = navigator_.offset(k1, k2);
            // A bin beyond the edge counts as 0 while the norm remains the full kernel sum, so
            // contents drop at the border. In XY, with a 3 x 3 kernel of ones and 9 in every bin,
            // a corner gets 4 * 9 / 9 = 4.
            const double value = (x1 < 0 || x2 < 0) ? 0.
                                                    : histoClusters.at(z_side, static_cast<unsigned>(x1),
                                                                       static_cast<unsigned>(x2))[binContent];
            // Row-major lookup: in a 3 x 3 kernel the offset (-1, 1) uses entry 0 * 3 + 2 = 2.
            content += kernel[(k1 + kernelHalf) * kernelSize + (k2 + kernelHalf)] * value;
          }
        }
        histoSmooth.at(z_side, bin1, bin2)[binContent] = static_cast<float>(content / kernelNorm);
      }
    }
  }
  return histoSmooth;
}

VexelHistoSeedingImpl::Histogram VexelHistoSeedingImpl::smoothed(const Histogram& filled) {
  if (seedingSpace_ == RPhi)
    return fillSmoothRPhiHistoClusters(fillSmoothPhiHistoClusters(filled, binsSumsHisto_));
  // The two passes touch different contents, so their order does not matter. Bin::Sum still holds
  // the unsmoothed total afterwards and must be rebuilt, since the seed searches read it.
  Histogram histo = fillSmoothHistoClusters(fillSmoothHistoClusters(filled, smoothing_ecal_, Bin::Ecal),
                                            smoothing_hcal_, Bin::Hcal);
  for (Bin& bin : histo.bins())
    bin[Bin::Sum] = bin[Bin::Ecal] + bin[Bin::Hcal];
  return histo;
}

// Appends a seed whose weight is the smoothed content of the bin; the EnergySplit association
// later shares 2D clusters by these weights. The position lies at z = -1 or 1, and that sign is
// what the clustering uses to match endcaps.
void VexelHistoSeedingImpl::setSeedEnergyAndPosition(std::vector<Seed>& seeds, int zside, unsigned bin1, unsigned bin2,
                                                     const Bin& histBin) const {
  float x = 0.f, y = 0.f;
  if (positionType_ == BinCentre) {
    const Boundaries b = boundaries();
    // The half bin moves from the lower edge to the middle: in XY with 4 bins, bin 2 gives 2.5 *
    // 1.2 / 4 - 0.6 = 0.15.
    const float x1 = static_cast<float>((bin1 + 0.5) * (b.x1Max - b.x1Min) / nBins1_ + b.x1Min);
    const float x2 = static_cast<float>((bin2 + 0.5) * (b.x2Max - b.x2Min) / nBins2_ + b.x2Min);
    if (seedingSpace_ == RPhi) {
      x = x1 * std::cos(x2);
      y = x1 * std::sin(x2);
    } else {
      x = x1;
      y = x2;
    }
  } else {
    x = histBin.weighted_x;
    y = histBin.weighted_y;
  }
  seeds.emplace_back(GlobalPoint(x, y, static_cast<float>(zside)), static_cast<double>(histBin[Bin::Sum]));
}

namespace {
  // Sum of the bin at a navigator offset, 0 for a bin that does not exist.
  template <typename H>
  double neighbourSum(const H& histo, int zside, std::pair<int, int> bin) {
    if (bin.first < 0 || bin.second < 0)
      return 0.;
    return histo.at(zside, static_cast<unsigned>(bin.first),
                    static_cast<unsigned>(bin.second))[VexelHistoSeedingImpl::Bin::Sum];
  }
}  // namespace

// Selects bins above the threshold that are not exceeded by any of their eight neighbours. Seeds
// come out with the negative endcap first, then by rising bin1 and bin2.
std::vector<VexelHistoSeedingImpl::Seed> VexelHistoSeedingImpl::computeMaxSeeds(const Histogram& histoClusters) {
  std::vector<Seed> seeds;
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        const Bin& bin = histoClusters.at(z_side, bin1, bin2);
        const double c = bin[Bin::Sum];
        if (!(c > histoThreshold_))
          continue;
        navigator_.setHome(static_cast<int>(bin1), static_cast<int>(bin2));
        auto n = [&](int d1, int d2) { return neighbourSum(histoClusters, z_side, navigator_.offset(d1, d2)); };
        // Opposite neighbours get opposite comparisons, so two equal adjacent bins give one seed
        // instead of two or none. For equal bins along the first axis the higher index wins; along
        // the second axis the lower one does. A missing neighbour counts as 0 and cannot beat a
        // bin with positive content.
        const bool isMax = n(-1, 0) <= c && n(0, 1) <= c && n(-1, 1) <= c && n(1, 1) <= c && n(1, 0) < c &&
                           n(0, -1) < c && n(-1, -1) < c && n(1, -1) < c;
        if (isMax)
          setSeedEnergyAndPosition(seeds, z_side, bin1, bin2, bin);
      }
    }
  }
  return seeds;
}

// Compares a bin with a weighted sum of its neighbours instead of with each one, so a bin can
// qualify although a single neighbour is higher.
std::vector<VexelHistoSeedingImpl::Seed> VexelHistoSeedingImpl::computeInterpolatedMaxSeeds(
    const Histogram& histoClusters) {
  std::vector<Seed> seeds;
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        const Bin& bin = histoClusters.at(z_side, bin1, bin2);
        const double c = bin[Bin::Sum];
        navigator_.setHome(static_cast<int>(bin1), static_cast<int>(bin2));
        auto n = [&](int d1, int d2) { return neighbourSum(histoClusters, z_side, navigator_.offset(d1, d2)); };
        // Weight k belongs to the offset (1 - k / 3, k % 3 - 1); the centre (k = 4) is not used.
        double interpolated = 0.;
        // For example k = 0 reads the offset (1, -1), k = 5 reads (0, 1) and k = 8 reads (-1, 1).
        // The order of the configured weights has to follow this.
        for (int k = 0; k < 9; ++k) {
          if (k == 4)
            continue;
          interpolated += neighbour_weights_.at(k) * n(1 - k / 3, k % 3 - 1);
        }
        // The neighbour sum is rounded to single precision first, which can decide borderline
        // cases. Equality is enough here: with a sum of 4 and a threshold of 1, a content of 5 is
        // accepted.
        if (c >= static_cast<double>(static_cast<float>(interpolated)) + histoThreshold_)
          setSeedEnergyAndPosition(seeds, z_side, bin1, bin2, bin);
      }
    }
  }
  return seeds;
}

// Neighbours are not looked at, so a group of adjacent bins above the threshold gives one seed per
// bin.
std::vector<VexelHistoSeedingImpl::Seed> VexelHistoSeedingImpl::computeThresholdSeeds(const Histogram& histoClusters) {
  std::vector<Seed> seeds;
  for (int z_side : {-1, 1}) {
    for (unsigned bin1 = 0; bin1 < nBins1_; ++bin1) {
      for (unsigned bin2 = 0; bin2 < nBins2_; ++bin2) {
        const Bin& bin = histoClusters.at(z_side, bin1, bin2);
        if (static_cast<double>(bin[Bin::Sum]) > histoThreshold_)
          setSeedEnergyAndPosition(seeds, z_side, bin1, bin2, bin);
      }
    }
  }
  return seeds;
}

// Finds the local maxima first, then looks for further maxima that were hidden behind the slope of
// a stronger one. Primary seeds of both endcaps precede the secondary ones in the result.
std::vector<VexelHistoSeedingImpl::Seed> VexelHistoSeedingImpl::computeSecondaryMaxSeeds(
    const Histogram& histoClusters) {
  std::vector<Seed> seeds;
  FlagHistogram primary(nBins1_, nBins2_);
  FlagHistogram vetoed(nBins1_, nBins2_);
  const int rows = static_cast<int>(nBins1_);
  const int columns = static_cast<int>(nBins2_);
  // Neighbour offsets with whether the neighbour may equal the bin (true) or must be below it.
  struct Neighbour {
    int d1, d2;
    bool orEqual;
  };
  // Opposite offsets again differ in strictness, so a tie between adjacent bins has one winner.
  // Along the first axis the lower index wins here, unlike in computeMaxSeeds.
  static constexpr Neighbour kNeighbours[8] = {{1, 0, true},   {0, 1, true},   {1, 1, true},   {-1, 1, true},
                                               {-1, 0, false}, {0, -1, false}, {1, -1, false}, {-1, -1, false}};
  // One turn is enough because the offsets used are at most 1 in size.
  auto column = [columns](int j) { return j < 0 ? j + columns : (j >= columns ? j - columns : j); };
  auto holds = [](double n, double c, bool orEqual) { return orEqual ? n <= c : n < c; };

  for (int z_side : {-1, 1}) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        const Bin& bin = histoClusters.at(z_side, i, j);
        const double c = bin[Bin::Sum];
        if (!(c > histoThreshold_))
          continue;
        bool isMax = true;
        for (const auto& nb : kNeighbours) {
          const int i2 = i + nb.d1;
          const double n = (i2 < 0 || i2 >= rows) ? 0. : histoClusters.at(z_side, i2, column(j + nb.d2))[Bin::Sum];
          if (!holds(n, c, nb.orEqual)) {
            isMax = false;
            break;
          }
        }
        if (!isMax)
          continue;
        setSeedEnergyAndPosition(seeds, z_side, i, j, bin);
        // A primary bin blocks its eight neighbours from becoming secondary seeds. Columns wrap
        // around, while rows outside the grid are skipped.
        primary.at(z_side, i, j) = 1;
        vetoed.at(z_side, i, column(j - 1)) = 1;
        vetoed.at(z_side, i, column(j + 1)) = 1;
        for (int i2 : {i - 1, i + 1}) {
          if (i2 < 0 || i2 >= rows)
            continue;
          for (int d2 : {-1, 0, 1})
            vetoed.at(z_side, i2, column(j + d2)) = 1;
        }
      }
    }
  }

  // This needs a finished first pass, because a veto may come from a bin that is scanned later
  // than the one it blocks.
  for (int z_side : {-1, 1}) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        if (primary.at(z_side, i, j) || vetoed.at(z_side, i, j))
          continue;
        const Bin& bin = histoClusters.at(z_side, i, j);
        const double c = bin[Bin::Sum];
        bool isMax = true;
        for (const auto& nb : kNeighbours) {
          const int i2 = i + nb.d1;
          double n = 0.;
          if (i2 >= 0 && i2 < rows) {
            const int j2 = column(j + nb.d2);
            // Vetoed neighbours are left out of the comparison. With 10, 8, 6, 0 along a row and
            // nothing around, 10 is primary and vetoes 8; 6 then ignores the 8 and becomes a
            // secondary seed if it is above the threshold.
            if (vetoed.at(z_side, i2, j2))
              continue;
            n = histoClusters.at(z_side, i2, j2)[Bin::Sum];
          }
          if (!holds(n, c, nb.orEqual)) {
            isMax = false;
            break;
          }
        }
        // Secondary seeds set no veto of their own; the tie rule alone keeps equal neighbours
        // apart.
        if (isMax && c > histoThreshold_)
          setSeedEnergyAndPosition(seeds, z_side, i, j, bin);
      }
    }
  }
  return seeds;
}

void VexelHistoSeedingImpl::findHistoSeeds(const std::vector<edm::Ptr<l1t::VexelCluster>>& clustersPtrs,
                                           std::vector<Seed>& seeds) {
  // Smoothing comes before every selection, so the threshold applies to smoothed contents and not
  // to raw mipPt sums.
  const Histogram histoClusters = smoothed(fillHistoClusters(clustersPtrs));
  std::vector<Seed> found;
  switch (seedingType_) {
    case HistoMaxC3d:
      found = computeMaxSeeds(histoClusters);
      break;
    case HistoSecondaryMaxC3d:
      found = computeSecondaryMaxSeeds(histoClusters);
      break;
    case HistoThresholdC3d:
      found = computeThresholdSeeds(histoClusters);
      break;
    case HistoInterpolatedMaxC3d:
      found = computeInterpolatedMaxSeeds(histoClusters);
      break;
  }
  // The caller's vector is replaced, not extended, and just at the end: if an earlier step throws,
  // it keeps its former content.
  seeds = std::move(found);
}
