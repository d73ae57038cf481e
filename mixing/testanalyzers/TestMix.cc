/*
 * Reads the crossing frames made under the label "mix", walks each through a MixCollection and
 * prints every object with its crossing and trigger flag. analyze takes one block per kind of
 * object and reports a missing frame instead of stopping. The tests with several frames share one
 * SeveralFrames object: severalFramesBlock fills it, then reuseCheck and abnormalConditions use
 * what it holds, so that order has to stay. The frames are held as plain pointers into the event
 * and are valid only while it is being analyzed.
 */
#include "mixing/testanalyzers/TestMix.h"

#include <iostream>
#include <memory>

#include "platform/dataformats/EncodedEventId.h"

namespace edm {

  namespace {
    // This label also occurs in both lists of the constructor, so the same frame is read alone and
    // in combination.
    constexpr const char* kTrackerHits = "g4SimHitsTrackerHitsTECHighTof";
    constexpr const char* kCaloHits = "g4SimHitsEcalHitsEB";
    // Wide enough to stand for all crossings; the hit and calorimeter blocks use -1 to 1 instead.
    constexpr std::pair<int, int> kWholeWindow{-999, 999};

    // ", from EncodedEventId: " bcr " " evt
    template <typename T>
    std::ostream& encoded(std::ostream& os, const T& object) {
      // Prints the crossing and event number stored in the object itself, so that they can be
      // compared with what the iterator says. Returning the stream lets the caller go on with the
      // same line.
      const EncodedEventId id = object.eventId();
      return os << ", from EncodedEventId: " << id.bunchCrossing() << " " << id.event();
    }

    // Event number, particles and vertices of a generator product (-1, 0, 0 without an event).
    void printHepMC(std::ostream& os, const edm::HepMCProduct& p) {
      const auto* e = p.GetEvent();
      os << " has event number " << (e ? e->event_number() : -1) << ", " << (e ? e->particles_size() : 0)
         << " particles and " << (e ? e->vertices_size() : 0) << " vertices";
    }

    // Turns a failed read into a null pointer, which lets callers test and use the result in one
    // step. The event keeps ownership of the product.
    template <typename T>
    const T* read(const edm::Event& event, const edm::EDGetTokenT<T>& token) {
      edm::Handle<T> h;
      return event.getByToken(token, h) ? h.product() : nullptr;
    }
  }  // namespace

  // The two lists name the same frames in opposite order, so that combining them either way can be
  // compared.
  TestMix::TestMix(const edm::ParameterSet& pset)
      : level_(pset.getUntrackedParameter<int>("PrintLevel")),
        listA_{"g4SimHitsTrackerHitsTECHighTof", "g4SimHitsTrackerHitsTECLowTof"},
        listB_{"g4SimHitsTrackerHitsTECLowTof", "g4SimHitsTrackerHitsTECHighTof"} {
    std::cout << "Constructed testMix , level " << level_ << std::endl;
    trackToken_ = consumes<CrossingFrame<SimTrack>>(edm::InputTag("mix", "g4SimHits"));
    vertexToken_ = consumes<CrossingFrame<SimVertex>>(edm::InputTag("mix", "g4SimHits"));
    hitToken_ = consumes<Hits>(edm::InputTag("mix", kTrackerHits));
    caloToken_ = consumes<CrossingFrame<PCaloHit>>(edm::InputTag("mix", kCaloHits));
    // Tokens are added in list order, so listAToken_[i] belongs to listA_[i]; the same holds for
    // list B. severalFramesBlock relies on this when it prints the labels.
    for (const auto& l : listA_)
      listAToken_.push_back(consumes<Hits>(edm::InputTag("mix", l)));
    for (const auto& l : listB_)
      listBToken_.push_back(consumes<Hits>(edm::InputTag("mix", l)));
    hepmcToken_ = consumes<CrossingFrame<edm::HepMCProduct>>(edm::InputTag("mix", "generatorSmeared"));
  }

  TestMix::~TestMix() = default;

  void TestMix::analyze(const edm::Event& event, const edm::EventSetup&) {
    // Tracks are read first but printed after the hits, so a message about missing tracks comes
    // ahead of the hit output.
    const auto* tracks = read(event, trackToken_);
    if (!tracks)
      std::cout << " Could not read SimTracks!!!!" << std::endl;
    if (const auto* hits = read(event, hitToken_))
      hitBlock(*hits, kTrackerHits);
    else
      std::cout << " Could not read SimHits with label " << kTrackerHits << "!!!!" << std::endl;
    if (const auto* calo = read(event, caloToken_))
      caloBlock(*calo, kCaloHits);
    else
      std::cout << " Could not read CaloHits with label " << kCaloHits << "!!!!" << std::endl;
    if (tracks)
      trackBlock(*tracks);
    if (const auto* vertices = read(event, vertexToken_))
      vertexBlock(*vertices);
    else
      std::cout << " Could not read Simvertices !!!!" << std::endl;
    // A fresh object for each event, so no frame pointer from an earlier event is carried over.
    SeveralFrames several;
    severalFramesBlock(event, several);
    if (const auto* hepmc = read(event, hepmcToken_))
      generatorBlock(*hepmc);
    else
      std::cout << " Could not read HepMCProducts!!!!" << std::endl;
    // Two entries mean that both frames of list B were read and walked; only then has secondWalked
    // been set to a count worth comparing.
    if (several.second.size() == 2)
      reuseCheck(several);
    std::cout << "\n=================== Starting tests for abnormal conditions ===================" << std::endl;
    // This needs only the first frame of list A. The last read may still have failed, and
    // abnormalConditions deals with that.
    if (several.firstRead)
      abnormalConditions(several);
  }

  void TestMix::hitBlock(const Hits& frame, const std::string& label) const {
    std::cout << "\n\n=================== Starting SimHit access, subdet " << label
              << "  ===================" << std::endl;
    // Only crossings -1, 0 and 1 are visited, so an object from crossing 2 is neither printed nor
    // numbered.
    MixCollection<PSimHit> col(&frame, std::make_pair(-1, 1));
    std::cout << col << std::endl;
    int i = 0;
    // The iterator moves on with next(); i only numbers the printed lines. Crossing and trigger
    // flag belong to the iterator, not to the hit, which is why they are read with a dot.
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      std::cout << " Hit " << i << " has tof " << it->timeOfFlight() << " trackid " << it->trackId() << " bunchcr "
                << it.bunchCrossing() << " trigger " << it.trigger();
      encoded(std::cout, *it) << " bcr from MixCol " << it.bunchCrossing() << std::endl;
    }
  }

  void TestMix::caloBlock(const CrossingFrame<PCaloHit>& frame, const std::string& label) const {
    std::cout << "\n\n=================== Starting CaloHit access, subdet " << label
              << "  ===================" << std::endl;
    // The same window and walk as for the tracker hits, with the time and track id under the names
    // that calorimeter hits use.
    MixCollection<PCaloHit> col(&frame, std::make_pair(-1, 1));
    std::cout << col << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      std::cout << " CaloHit " << i << " has tof " << it->time() << " trackid " << it->geantTrackId() << " bunchcr "
                << it.bunchCrossing() << " trigger " << it.trigger();
      encoded(std::cout, *it) << std::endl;
    }
  }

  void TestMix::trackBlock(const CrossingFrame<SimTrack>& frame) const {
    std::cout << "\n=================== Starting SimTrack access ===================" << std::endl;
    // Takes the wide window, so signal and pile-up counts cover every crossing from -999 to 999.
    MixCollection<SimTrack> col(&frame, kWholeWindow);
    std::cout << " \nWe got " << col.sizeSignal() << " signal tracks and " << col.sizePileup()
              << " pileup tracks, total: " << col.size() << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      std::cout << " SimTrack " << i << " has genpart index  " << it->genpartIndex() << " vertex Index "
                << it->vertIndex() << " bunchcr " << it.bunchCrossing() << " trigger " << it.trigger();
      encoded(std::cout, *it) << std::endl;
    }
  }

  void TestMix::vertexBlock(const CrossingFrame<SimVertex>& frame) const {
    std::cout << "\n=================== Starting SimVertex access ===================" << std::endl;
    MixCollection<SimVertex> col(&frame, kWholeWindow);
    std::cout << " \nWe got " << col.sizeSignal() << " signal vertices and " << col.sizePileup()
              << " pileup vertices, total: " << col.size() << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      std::cout << " SimVertex " << i << " has parent index  " << it->parentIndex() << " bunchcr " << it.bunchCrossing()
                << " trigger " << it.trigger();
      encoded(std::cout, *it) << std::endl;
      // Prints the vertex again through a reference obtained with operator*; apart from the
      // opening words, both lines should show the same values.
      const SimVertex& v = *it;
      std::cout << "Same with op*: " << i << " has parent index  " << v.parentIndex() << " bunchcr "
                << it.bunchCrossing() << " trigger " << it.trigger();
      encoded(std::cout, v) << std::endl;
    }
  }

  // Reads list A and then list B, keeping the frames found in first and second. lastRead is
  // overwritten by each read and so ends up as the result of the last attempt, null if that one
  // failed. firstRead stays set once list A's first frame has been found, whatever follows.
  void TestMix::severalFramesBlock(const edm::Event& event, SeveralFrames& s) const {
    const char* heading = "\n=================== Starting test for coll of several ROU-s ===================";
    std::cout << heading << std::endl;
    s.lastRead = read(event, listAToken_[0]);
    if (s.lastRead) {
      s.firstRead = true;
      std::cout << heading << std::endl;
      s.first.push_back(s.lastRead);
      std::cout << " \nFirst container " << listA_[0] << " Nr signals " << s.lastRead->getNrSignals() << ", Nr pileups "
                << s.lastRead->getNrPileups() << std::endl;
      s.lastRead = read(event, listAToken_[1]);
      if (s.lastRead) {
        s.first.push_back(s.lastRead);
        std::cout << " \nSecond container " << listA_[1] << " Nr signals " << s.lastRead->getNrSignals()
                  << ", Nr pileups " << s.lastRead->getNrPileups() << std::endl;
        // Combines both frames into one collection, so the sizes are sums and the walk passes over
        // the hits of both with a single running number.
        MixCollection<PSimHit> all(s.first, kWholeWindow);
        std::cout << " \nFor all containers we got " << all.sizeSignal() << " signal hits and " << all.sizePileup()
                  << " pileup hits, total: " << all.size() << std::endl;
        int i = 0;
        for (auto it = all.begin(); it != all.end(); it.next(), ++i) {
          std::cout << " Hit " << i << " of all hits has tof " << it->timeOfFlight() << " trackid " << it->trackId()
                    << " bunchcr " << it.bunchCrossing() << " trigger " << it.trigger();
          encoded(std::cout, *it) << std::endl;
        }
      }
    } else {
      std::cout << " Could not read SimHits with label " << listA_[0] << "!!!!" << std::endl;
    }
    // List B is tried whatever happened with list A, so its combination can be tested even when
    // the block above found nothing.
    s.lastRead = read(event, listBToken_[0]);
    if (!s.lastRead) {
      std::cout << " Could not read SimHits with label " << listB_[0] << "!!!!" << std::endl;
      return;
    }
    s.second.push_back(s.lastRead);
    // If this read fails, the method returns without a message; second then holds one frame, and
    // analyze skips the reuse check.
    s.lastRead = read(event, listBToken_[1]);
    if (!s.lastRead)
      return;
    s.second.push_back(s.lastRead);
    MixCollection<PSimHit> all(s.second, kWholeWindow);
    std::cout << " \nSame containers, different order: we got " << all.sizeSignal() << " signal hits and "
              << all.sizePileup() << " pileup hits, total: " << all.size() << std::endl;
    int i = 0;
    for (auto it = all.begin(); it != all.end(); it.next(), ++i) {
      const EncodedEventId id = it->eventId();
      std::cout << " Hit " << i << " of all hits has tof " << it->timeOfFlight() << " trackid " << it->trackId()
                << " bunchcr " << it.bunchCrossing() << " trigger " << it.trigger()
                << ", bcr from Id: " << id.bunchCrossing() << " evtnr in id " << id.event() << std::endl;
    }
    // After the loop, i equals the number of hits walked, for example 5 after hits 0 to 4;
    // reuseCheck counts again and compares.
    s.secondWalked = i;
  }

  void TestMix::generatorBlock(const CrossingFrame<edm::HepMCProduct>& frame) const {
    MixCollection<edm::HepMCProduct> col(&frame, kWholeWindow);
    std::cout << " \nWe got " << col.sizeSignal() << " signal hepmc products and " << col.sizePileup()
              << " pileup hepmcs, total: " << col.size() << std::endl;
    int i = 0;
    for (auto it = col.begin(); it != col.end(); it.next(), ++i) {
      std::cout << " edm::HepMCProduct " << i;
      printHepMC(std::cout, *it);
      std::cout << ",  bunchcr= " << it.bunchCrossing() << " trigger= " << it.trigger()
                << " sourcetype= " << it.sourceIndex() << std::endl;
      // getObject takes the position within the collection, which matches i because the loop
      // starts at the first object and counts each step. The copy is then printed the same way, so
      // the two lines should agree.
      const edm::HepMCProduct copy(col.getObject(unsigned(i)));
      std::cout << "same with getObject:hepmc product   " << i;
      printHepMC(std::cout, copy);
      std::cout << std::endl;
    }
  }

  // Builds a second collection over the same two frames and counts its objects. A different number
  // from the first walk would mean that walking the frames once had changed what a later walk
  // sees.
  void TestMix::reuseCheck(const SeveralFrames& s) const {
    MixCollection<PSimHit> all(s.second, kWholeWindow);
    int n = 0;
    for (auto it = all.begin(); it != all.end(); it.next())
      ++n;
    if (n != s.secondWalked)
      std::cout << " Problem when re-using iterator!!" << std::endl;
    else
      std::cout << " \nNo problem when re-using iterator." << std::endl;
  }

  // Runs last in analyze because case 1 may throw and nothing here catches it; any output placed
  // after it would be lost.
  void TestMix::abnormalConditions(const SeveralFrames& s) const {
    // Case 0 reports the first combined collection; without list A's second frame there is none,
    // and it reports an empty one.
    std::unique_ptr<MixCollection<PSimHit>> first;
    // Stays empty unless both frames of list A were read; the printing below tests for that before
    // using it.
    if (s.first.size() == 2)
      first = std::make_unique<MixCollection<PSimHit>>(s.first, kWholeWindow);
    std::cout << "\n[ Testing abnormal conditions case 0]Should be all ok: registry: " << (first && first->registry())
              << " size: " << (first ? first->size() : 0) << std::endl;
    // The heading is written and flushed before the collection is built, so it appears even when
    // the constructor throws. If all reads succeeded, the frame used is the second one of list B.
    std::cout << "\n[ Testing abnormal conditions case 1] Should throw an exception " << std::endl;
    // A window that does not reach from -10 to 20 throws "BadRunRange"; a failed last read gives
    // "InvalidPtr".
    [[maybe_unused]] MixCollection<PSimHit> outside(s.lastRead, std::make_pair(-10, 20));
  }

}  // namespace edm
