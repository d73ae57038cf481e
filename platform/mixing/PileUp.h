#ifndef PLATFORM_MIXING_PILEUP_H
#define PLATFORM_MIXING_PILEUP_H

// One pile-up source of a mixing module: how many pile-up events each bunch crossing gets, and
// reading them from a vector input source.
//
//   "input": { "type": "poisson",              // "none", "fixed", "poisson" or "histo"
//              "averageNumber": 50,            // fixed: the count; poisson: the mean (0..10000)
//              "histogram": [0.2, 0.5, 0.3],   // histo: weights of the counts 0, 1, 2, ...
//              "sequential": false,            // false: events drawn at random
//              "source": { "type": "EventFileVectorSource", ... } }   // see VectorInputSource
//
// Draws come from the calling module's engine of the random-number service, which is reseeded for
// every event from the job seed, the module label and the event id: an event gets the same pile-up
// whatever the number of streams. Sequential reading starts, for event number n, at entry
// (n - 1) x (expected events per signal event) of the source and goes on in order (wrapping), so it
// does not depend on the order in which streams run the events either. Nothing is drawn when no
// event is wanted (average 0, or type "none").
//
// The true number of interactions of a crossing is the average ("fixed", "poisson") or the mean of
// the histogram ("histo"). The source is shared by every stream's pile-up with the same
// configuration.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataformats/SecondaryEventIDAndFileInfo.h"
#include "platform/framework/Event.h"
#include "platform/framework/ParameterSet.h"
#include "platform/mixing/VectorInputSource.h"

namespace CLHEP {
  class HepRandomEngine;
}

namespace edm {

  struct PileUpConfig {
    PileUpConfig(std::string sourceName, double averageNumber, std::vector<double> histogram, bool playback)
        : sourcename_(std::move(sourceName)),
          averageNumber_(averageNumber),
          histogram_(std::move(histogram)),
          playback_(playback) {}
    std::string sourcename_;
    double averageNumber_;
    std::vector<double> histogram_;  // weights of the counts 0, 1, 2, ... ("histo")
    bool playback_;
  };

  class PileUp {
  public:
    // Called for each pile-up event read (and the hash of its source); true accepts it.
    using Callback = std::function<bool(const EventPrincipal&, std::size_t fileNameHash)>;

    PileUp(const ParameterSet& pset, const std::shared_ptr<PileUpConfig>& config, ConsumesCollector iC,
           bool mixingConfigFromDB);
    ~PileUp();

    // False when this source never mixes anything (type "none" or average 0).
    bool doPileUp(int bunchCrossing) const;
    // Pile-up counts and true numbers of interactions for the crossings minBunch..maxBunch.
    void CalculatePileup(int minBunch, int maxBunch, std::vector<int>& PileupSelected,
                         std::vector<float>& TrueNumInteractions, StreamID stream);
    // Reads events and hands them to `eventOperator` until `pileEventCnt` are accepted; the ids of
    // the accepted ones are appended to `ids`. Warns under "PileUp" on a short read.
    void readPileUp(const EventID& signal, std::vector<SecondaryEventIDAndFileInfo>& ids, const Callback& eventOperator,
                    int pileEventCnt, StreamID stream);
    void endStream();

    const std::string& type() const { return type_; }
    double averageNumber() const { return averageNumber_; }
    const VectorInputSource& input() const { return *input_; }
    std::size_t fileNameHash() const { return fileNameHash_; }
    // Expected number of events per signal event (for the sequential start).
    void setCrossingCount(int crossings) { crossings_ = crossings; }

  private:
    int drawCount(CLHEP::HepRandomEngine* engine) const;
    // The next entry to read: drawn with the engine, or in order without one.
    std::size_t nextIndex(const EventID& signal, CLHEP::HepRandomEngine* engine);

    std::string type_;
    double averageNumber_;
    std::vector<double> cumulative_;  // "histo": running sums of the weights, normalised to 1
    double histogramMean_ = 0;
    bool sequential_;
    int crossings_ = 1;
    std::shared_ptr<const VectorInputSource> input_;
    std::size_t fileNameHash_;
    std::unique_ptr<EventPrincipal> principal_;  // this stream's, reused for every event read
    EventID current_;                            // the signal event being mixed
    std::size_t next_ = 0;                       // sequential: next entry of the source
  };

}  // namespace edm

#endif
