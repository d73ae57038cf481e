/*
 * Chooses how many pile-up events each bunch crossing gets and reads them from an input source
 * shared between objects of equal configuration. The constructor checks the settings and turns
 * histogram weights into running sums; CalculatePileup draws the counts for a range of crossings,
 * and readPileUp then fetches the events for one count, offering each to the caller's callback. In
 * sequential mode the read position carries over between readPileUp calls for the same signal
 * event.
 */
#include "platform/mixing/PileUp.h"

#include <CLHEP/Random/RandPoisson.h>
#include <CLHEP/Random/RandomEngine.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Service.h"

namespace edm {

  namespace {
    // More pile-up events than this per crossing is a configuration mistake, not a physics case.
    constexpr int kMaxPerCrossing = 10000;

    // Sources shared by the streams' pile-up objects with the same source configuration.
    std::shared_ptr<const VectorInputSource> sharedSource(const ParameterSet& ps) {
      static std::mutex mutex;
      // Weak pointers let a source go when its last user does; an expired entry is simply filled
      // again on the next request.
      static std::map<std::string, std::weak_ptr<const VectorInputSource>> sources;
      const std::string key = ps.baseDir() + "\n" + ps.dump(0);
      // Held while the source is made, so a second caller with the same configuration waits for it
      // instead of building a duplicate.
      std::lock_guard lock(mutex);
      if (auto existing = sources[key].lock())
        return existing;
      std::shared_ptr<const VectorInputSource> made = makeVectorInputSource(ps);
      sources[key] = made;
      return made;
    }

    CLHEP::HepRandomEngine& engineOf(StreamID stream) {
      Service<RandomNumberGenerator> rng;
      if (!rng.isAvailable())
        throw Exception(errors::Configuration)
            << "pile-up drawn at random needs the RandomNumberGeneratorService in the job's \"services\"";
      return rng->getEngine(stream);
    }
  }  // namespace

  PileUp::PileUp(const ParameterSet& pset, const std::shared_ptr<PileUpConfig>& config, ConsumesCollector, bool)
      : type_(pset.getParameter<std::string>("type")),
        averageNumber_(config->averageNumber_),
        sequential_(pset.getUntrackedParameter<bool>("sequential", false)),
        input_(sharedSource(pset.getParameter<ParameterSet>("source"))),
        fileNameHash_(std::hash<std::string>()(input_->description())) {
    if (type_ != "none" && type_ != "fixed" && type_ != "poisson" && type_ != "histo")
      throw Exception(errors::Configuration) << pset.path() << ": pile-up \"type\" '" << type_
                                             << "' is none of \"none\", \"fixed\", \"poisson\", \"histo\"";
    // Written as a negated range test so that NaN is rejected too.
    if (!(averageNumber_ >= 0 && averageNumber_ <= kMaxPerCrossing) ||
        (type_ == "fixed" && averageNumber_ != std::floor(averageNumber_)))
      throw Exception(errors::Configuration)
          << pset.path() << ": \"averageNumber\" " << averageNumber_ << " must be a number from 0 to "
          << kMaxPerCrossing << " (a whole one for \"fixed\")";
    if (config->histogram_.size() > std::size_t(kMaxPerCrossing) + 1)
      throw Exception(errors::Configuration)
          << pset.path() << ": \"histogram\" has more than " << kMaxPerCrossing + 1 << " weights";
    if (type_ == "histo") {
      double sum = 0;
      for (std::size_t k = 0; k < config->histogram_.size(); ++k) {
        const double w = config->histogram_[k];
        if (!(w >= 0) || !std::isfinite(w))
          throw Exception(errors::Configuration)
              << pset.path() << ": \"histogram\" weight " << k << " is " << w << "; weights must be non-negative";
        sum += w;
        cumulative_.push_back(sum);
        histogramMean_ += double(k) * w;
      }
      // An empty histogram also ends here, so drawCount can rely on at least one running sum.
      if (!(sum > 0))
        throw Exception(errors::Configuration) << pset.path() << ": \"histogram\" needs a positive weight";
      // Weights 0.2, 0.5, 0.3 become 0.2, 0.7, 1.0, and the mean count is 0.5 + 2 x 0.3 = 1.1.
      for (double& c : cumulative_)
        c /= sum;
      histogramMean_ /= sum;
    }
  }

  PileUp::~PileUp() = default;

  bool PileUp::doPileUp(int) const {
    if (type_ == "none")
      return false;
    // A histogram with a single weight can only give the count 0.
    return type_ == "histo" ? cumulative_.size() > 1 : averageNumber_ > 0;
  }

  int PileUp::drawCount(CLHEP::HepRandomEngine* engine) const {
    if (type_ == "fixed")
      return int(averageNumber_);
    if (type_ == "poisson")
      // A distribution object of this call: the static draw keeps its cached mean and terms in
      // shared state, which streams drawing at once would corrupt.
      return int(CLHEP::RandPoisson(*engine, averageNumber_).fire());
    const double u = engine->flat();
    // The first running sum above u gives the count: with sums 0.2, 0.7, 1.0, u = 0.1 gives 0 and
    // u = 0.2 gives 1. The strict comparison passes over counts of weight zero, and the clamp
    // below keeps the result a valid index.
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
    return int(std::min<std::ptrdiff_t>(it - cumulative_.begin(), std::ptrdiff_t(cumulative_.size()) - 1));
  }

  void PileUp::CalculatePileup(int minBunch, int maxBunch, std::vector<int>& PileupSelected,
                               std::vector<float>& TrueNumInteractions, StreamID stream) {
    PileupSelected.clear();
    TrueNumInteractions.clear();
    const bool any = doPileUp(0);
    // The engine is fetched only for a real draw, so "none", "fixed" and zero averages work
    // without the random-number service.
    CLHEP::HepRandomEngine* engine = any && type_ != "fixed" ? &engineOf(stream) : nullptr;
    const float trueNumber = float(type_ == "histo" ? histogramMean_ : (type_ == "none" ? 0.0 : averageNumber_));
    for (int bx = minBunch; bx <= maxBunch; ++bx) {
      PileupSelected.push_back(any ? drawCount(engine) : 0);
      TrueNumInteractions.push_back(trueNumber);
    }
  }

  std::size_t PileUp::nextIndex(const EventID& signal, CLHEP::HepRandomEngine* engine) {
    const std::size_t n = input_->size();
    // The cap keeps a product rounded up to n inside the source; n must not be 0 here, which
    // readPileUp ensures.
    if (engine)
      return std::min(std::size_t(engine->flat() * double(n)), n - 1);
    if (!(signal == current_)) {
      current_ = signal;
      // Example: average 2 over 7 crossings gives 14 entries per event, so event 3 starts at 28,
      // which is entry 8 of a 10-entry source. This relies on setCrossingCount having been called;
      // later calls for the same event just continue from next_.
      const double expected = (type_ == "histo" ? histogramMean_ : averageNumber_) * double(crossings_);
      const auto perEvent = static_cast<unsigned long long>(std::ceil(expected));
      next_ = std::size_t(((signal.event() > 0 ? signal.event() - 1 : 0) * perEvent) % n);
    }
    const std::size_t index = next_;
    next_ = (next_ + 1) % n;
    return index;
  }

  void PileUp::readPileUp(const EventID& signal, std::vector<SecondaryEventIDAndFileInfo>& ids,
                          const Callback& eventOperator, int pileEventCnt, StreamID stream) {
    if (pileEventCnt <= 0)
      return;
    // The principal is tied to a stream, so it is rebuilt only when the stream changes.
    if (!principal_ || principal_->streamID() != stream)
      principal_ = std::make_unique<EventPrincipal>(&input_->registry(), stream);
    const std::size_t n = input_->size();
    // A null engine makes nextIndex read in order.
    CLHEP::HepRandomEngine* engine = sequential_ || n == 0 ? nullptr : &engineOf(stream);
    // A source whose events the callback keeps refusing is given up after a library's worth.
    const std::size_t maxReads = n == 0 ? 0 : std::size_t(pileEventCnt) + n;
    int accepted = 0;
    for (std::size_t reads = 0; accepted < pileEventCnt && reads < maxReads; ++reads) {
      // Each read overwrites the same principal, so the callback must take what it needs before
      // returning.
      input_->readEvent(nextIndex(signal, engine), *principal_);
      if (eventOperator(*principal_, fileNameHash_)) {
        ids.emplace_back(principal_->id(), fileNameHash_);
        ++accepted;
      }
    }
    if (accepted < pileEventCnt)
      LogWarning("PileUp") << "Could not read enough pileup events: only " << accepted << " out of " << pileEventCnt
                           << " requested.";
  }

  void PileUp::endStream() { principal_.reset(); }

}  // namespace edm
