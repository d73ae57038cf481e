/*
 * Books eleven histograms in the constructor, fills them in each event from six crossing frames
 * and writes them out in endJob. analyze makes one walk per product; a walk gets its frame through
 * read(), and if that is null it reports so and returns, leaving the other walks to run. The walks
 * share histograms_, indexed by the Histogram enumeration, and outputFile_, which beginJob opens
 * and endJob closes. Two tables must follow the enumeration: kBookings describes each histogram by
 * position, and kWriteOrder lists the enumerators in the order of the output keys.
 */
#include "mixing/testanalyzers/TestMixedSource.h"

#include <iostream>

#include "platform/dataformats/EncodedEventId.h"
#include "platform/dataformats/MixCollection.h"
#include "platform/rootio/TFile.h"

namespace edm {

  namespace {
    // These names serve twice, as the product instance asked for in the constructor and as the
    // label printed in the log, so the text names what was read.
    constexpr const char* kTEC = "g4SimHitsTrackerHitsTECHighTof";
    constexpr const char* kCSC = "g4SimHitsMuonCSCHits";
    constexpr const char* kEB = "g4SimHitsEcalHitsEB";
    constexpr std::pair<int, int> kWholeWindow{-999, 999};

    // Names and titles in the order of the Histogram enumeration; true: a time axis.
    struct Booking {
      const char* name;
      const char* title;
      bool time;
    };
    // Looked up by enumerator value, so a row must sit at its enumerator's position. A row too
    // many does not compile, but a missing one leaves a null name at the end of the array.
    constexpr Booking kBookings[TestMixedSource::kHistograms] = {
        {"histoTrackSignal", "Bunchcrossings", false},
        {"histoTrackPileups", "Bunchcrossings", false},
        {"histoVertex", "Bunchcrossings", false},
        {"histoPCaloHit", "Bunchcrossings", false},
        {"histoPSimHitTrackerHitsTECHighTofSignal", "Bunchcrossings", false},
        {"histoPSimHitTrackerHitsTECHighTofPileups", "Bunchcrossings", false},
        {"histoPSimHitMuonCSCHitsSignal", "Bunchcrossings", false},
        {"histoPSimHitMuonCSCHitsPileups", "Bunchcrossings", false},
        {"TrackerHit_Tof_bcr", "TrackerHit_ToF", true},
        {"SignalTrackerHit_Tof_bcr", "TrackerHit_ToF", true},
        {"histoHepMCProduct", "Bunchcrossings", false},
    };
    // The order in which endJob writes them.
    constexpr TestMixedSource::Histogram kWriteOrder[] = {TestMixedSource::kTrackPileups,
                                                          TestMixedSource::kTrackSignal,
                                                          TestMixedSource::kVertex,
                                                          TestMixedSource::kPCaloHit,
                                                          TestMixedSource::kTECHighTofPileups,
                                                          TestMixedSource::kTECHighTofSignal,
                                                          TestMixedSource::kSignalTrackerTof,
                                                          TestMixedSource::kTrackerTof,
                                                          TestMixedSource::kCSCSignal,
                                                          TestMixedSource::kCSCPileups,
                                                          TestMixedSource::kHepMC};

    // Returns null when the event lacks the product, so the caller can report it and go on. The
    // object belongs to the event: do not delete it or keep the pointer beyond the event.
    template <typename T>
    const T* read(const edm::Event& event, const edm::EDGetTokenT<T>& token) {
      edm::Handle<T> h;
      return event.getByToken(token, h) ? h.product() : nullptr;
    }
  }  // namespace

  TestMixedSource::TestMixedSource(const edm::ParameterSet& pset)
      : fileName_(pset.getParameter<std::string>("fileName")),
        minBunch_(pset.getParameter<int>("minBunch")),
        maxBunch_(pset.getParameter<int>("maxBunch")) {
    // Both ends count, hence the + 1: crossings -2 to 2 give 5 bins on an axis from -2 to 3, and
    // crossing 2 falls in the last bin because an upper edge lies outside its bin. The time axis
    // for the same settings runs from -50 to 100.
    const int bunches = maxBunch_ - minBunch_ + 1;
    const double timeLow = double(25 * minBunch_), timeHigh = double(25 * maxBunch_ + 50);
    for (int h = 0; h < kHistograms; ++h) {
      const Booking& b = kBookings[h];
      histograms_[std::size_t(h)] = b.time ? std::make_unique<TH1I>(b.name, b.title, 100, timeLow, timeHigh)
                                           : std::make_unique<TH1I>(b.name, b.title, bunches, double(minBunch_),
                                                                    double(maxBunch_ + 1));
      // histograms_ owns the object; a directory still holding it could delete it on closing and
      // leave the unique_ptr dangling.
      histograms_[std::size_t(h)]->SetDirectory(nullptr);  // written by endJob alone
    }
    trackToken_ = consumes<CrossingFrame<SimTrack>>(edm::InputTag("mix", "g4SimHits"));
    vertexToken_ = consumes<CrossingFrame<SimVertex>>(edm::InputTag("mix", "g4SimHits"));
    tecToken_ = consumes<CrossingFrame<PSimHit>>(edm::InputTag("mix", kTEC));
    caloToken_ = consumes<CrossingFrame<PCaloHit>>(edm::InputTag("mix", kEB));
    cscToken_ = consumes<CrossingFrame<PSimHit>>(edm::InputTag("mix", kCSC));
    hepmcToken_ = consumes<CrossingFrame<edm::HepMCProduct>>(edm::InputTag("mix", "generatorSmeared"));
  }

  TestMixedSource::~TestMixedSource() { std::cout << " Destructor TestMixed" << std::endl; }

  void TestMixedSource::beginJob() {
    outputFile_.open("test.log", std::ios::out | std::ios::trunc);
    // A failed open does not stop the job: later output to the stream is discarded and the
    // histograms are still filled.
    if (!outputFile_.is_open())
      std::cout << "Unable to open file!" << std::endl;
  }

  void TestMixedSource::analyze(const edm::Event& event, const edm::EventSetup&) {
    // The call order fixes the order of the sections in test.log and of the lines on standard
    // output, both of which the tests compare with exact text.
    tracks(event);
    vertices(event);
    generatorEvents(event);
    caloHits(event);
    // The last argument is true for this label only, so the two time-of-flight histograms hold
    // hits of kTEC and none of kCSC.
    trackerHits(event, tecToken_, kTEC, kTECHighTofSignal, kTECHighTofPileups, true);
    trackerHits(event, cscToken_, kCSC, kCSCSignal, kCSCPileups, false);
  }

  void TestMixedSource::tracks(const edm::Event& event) {
    const auto* frame = read(event, trackToken_);
    if (!frame) {
      outputFile_ << " Could not read SimTracks!!!!"
                  << " Please, check if the object SimTracks has been declared in the"
                  << " MixingModule configuration file." << std::endl;
      return;
    }
    outputFile_ << "\n=================== Starting SimTrack access ===================" << std::endl;
    MixCollection<SimTrack> col(frame, kWholeWindow);
    std::cout << " \nWe got " << col.sizeSignal() << " signal tracks and " << col.sizePileup()
              << " pileup tracks, total: " << col.size() << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      histograms_[it.trigger() ? kTrackSignal : kTrackPileups]->Fill(double(it.bunchCrossing()));
      // Samples one object in four: of ten tracks, those with index 3 and 7 are printed, and fewer
      // than four tracks print none.
      if (i % 4 == 3) {
        const EncodedEventId id = it->eventId();
        outputFile_ << " SimTrack " << i << " has genpart index  " << it->genpartIndex() << " vertex Index "
                    << it->vertIndex() << " bunchcr " << it.bunchCrossing() << " trigger " << it.trigger()
                    << ", from EncodedEventId: " << id.bunchCrossing() << " " << id.event() << std::endl;
      }
    }
  }

  void TestMixedSource::vertices(const edm::Event& event) {
    const auto* frame = read(event, vertexToken_);
    if (!frame) {
      outputFile_ << " Could not read Simvertices !!!!" << std::endl;
      return;
    }
    outputFile_ << "\n=================== Starting SimVertex access ===================" << std::endl;
    MixCollection<SimVertex> col(frame, kWholeWindow);
    outputFile_ << " \nWe got " << col.sizeSignal() << " signal vertices and " << col.sizePileup()
                << " pileup vertices, total: " << col.size() << std::endl;
    // Signal and pile-up vertices share one histogram. A crossing outside minBunch to maxBunch
    // lands in the underflow or overflow cell and still counts as an entry.
    for (auto it = col.begin(); it != col.end(); it.next())
      histograms_[kVertex]->Fill(double(it.bunchCrossing()));
  }

  void TestMixedSource::generatorEvents(const edm::Event& event) {
    const auto* frame = read(event, hepmcToken_);
    if (!frame) {
      std::cout << " Could not read HepMCProducts!!!!" << std::endl;
      return;
    }
    outputFile_ << "\n=================== Starting HepMCProduct access ===================" << std::endl;
    MixCollection<edm::HepMCProduct> col(frame, kWholeWindow);
    outputFile_ << " \nWe got " << col.sizeSignal() << " signal hepmc products and " << col.sizePileup()
                << " pileup hepmcs, total: " << col.size() << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      histograms_[kHepMC]->Fill(double(it.bunchCrossing()));
      // Fetches the object by index as well as through the iterator and copies it, so the lookup
      // and the copy constructor run for each product. i must advance with the iterator to stay
      // below col.size().
      [[maybe_unused]] const edm::HepMCProduct copy(col.getObject(unsigned(i)));
    }
  }

  void TestMixedSource::caloHits(const edm::Event& event) {
    const auto* frame = read(event, caloToken_);
    if (!frame) {
      outputFile_ << " Could not read CaloHits with label " << kEB << "!!!!" << std::endl;
      return;
    }
    outputFile_ << "\n\n=================== Starting CaloHit access, subdet " << kEB
                << "  ===================" << std::endl;
    MixCollection<PCaloHit> col(frame, kWholeWindow);
    for (auto it = col.begin(); it != col.end(); it.next())
      histograms_[kPCaloHit]->Fill(double(it.bunchCrossing()));
  }

  // One walk for both hit labels: the caller picks the two bunch-crossing histograms, and
  // timeOfFlight decides whether the time histograms are filled as well.
  void TestMixedSource::trackerHits(const edm::Event& event, const edm::EDGetTokenT<CrossingFrame<PSimHit>>& token,
                                    const std::string& label, Histogram signal, Histogram pileups, bool timeOfFlight) {
    const auto* frame = read(event, token);
    if (!frame) {
      outputFile_ << " Could not read SimHits with label " << label << "!!!!" << std::endl;
      return;
    }
    outputFile_ << "\n\n=================== Starting SimHit access, subdet " << label
                << "  ===================" << std::endl;
    MixCollection<PSimHit> col(frame, kWholeWindow);
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      const double tof = double(it->timeOfFlight());
      if (it.trigger()) {
        // Signal hits are entered at 0 without asking the iterator, unlike signal tracks; on an
        // axis from -5 to 4 that is bin 6.
        histograms_[signal]->Fill(0.);
        if (timeOfFlight)
          histograms_[kSignalTrackerTof]->Fill(tof);
      } else {
        histograms_[pileups]->Fill(double(it.bunchCrossing()));
        if (timeOfFlight) {
          std::cout << " cfi->timeOfFlight() = " << tof << std::endl;
          histograms_[kTrackerTof]->Fill(tof);
        }
      }
      if (i % 4 == 3) {
        const EncodedEventId id = it->eventId();
        outputFile_ << " Hit " << i << " has tof " << tof << " trackid " << it->trackId() << " bunchcr "
                    << it.bunchCrossing() << " trigger " << it.trigger()
                    << ", from EncodedEventId: " << id.bunchCrossing() << " " << id.event() << " bcr from MixCol "
                    << it.bunchCrossing() << std::endl;
      }
    }
  }

  void TestMixedSource::endJob() {
    if (outputFile_.is_open())
      outputFile_.close();
    std::cout << " fileName = " << fileName_ << std::endl;
    // Declared before the file, so it is destroyed after it and restores the previous directory
    // once the file is gone.
    TDirectory::TContext keep;  // the file must not stay other code's current directory
    TFile file(fileName_.c_str(), "RECREATE", "", 101);
    // Write() puts a histogram into the current directory, which opening the file has just set, so
    // this loop must come after the opening.
    for (Histogram h : kWriteOrder)
      histograms_[h]->Write();
    // The histograms are attached to no directory, so this call does not write them a second time.
    file.Write();
    file.Close();
  }

}  // namespace edm
