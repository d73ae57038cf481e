/*
 * Reads pile-up events alongside each signal event and prints whether each of them holds the
 * wanted product. For every crossing in the window, analyze gives PileUp::readPileUp a callback
 * and a list for the event ids; at crossing 0 the callback is getBranches, which looks the product
 * up in the pile-up event's own registry. The id lists are members and are never cleared, so the
 * printed total grows over the job. The constructor must have built the pile-up input before the
 * first event, and endJob ends its stream.
 */
#include "mixing/secsource/SecSourceAnalyzer.h"

#include <iostream>

#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/framework/ModuleContext.h"
#include "platform/framework/ModuleFactory.h"

namespace edm {

  namespace {
    // Whether the pile-up event holds a product of type T under the tag.
    template <typename T>
    bool present(const EventPrincipal& ep, const InputTag& tag) {
      // A negative index means that the type and tag are not registered. A registered product can
      // still be absent from this particular event, in which case its slot is null, so both
      // conditions are tested.
      const int index = ep.registry().find(typeid(T), tag);
      return index >= 0 && ep.slot(unsigned(index)) != nullptr;
    }

    // Counts the filled slots, not the registered products; each comparison adds 0 or 1.
    std::size_t productCount(const EventPrincipal& ep) {
      std::size_t n = 0;
      for (unsigned i = 0; i < ep.registry().products().size(); ++i)
        n += ep.slot(i) != nullptr;
      return n;
    }
  }  // namespace

  // The configuration is created before the input because the header declares config_ ahead of
  // input_, and the input's constructor takes it; swapping the declarations would pass on an empty
  // pointer.
  SecSourceAnalyzer::SecSourceAnalyzer(const edm::ParameterSet& pset)
      // The distribution of the shared configuration: 10 empty bins over [0, 10); it is neither
      // filled nor written.
      : config_(std::make_shared<PileUpConfig>("input", 1.0, std::vector<double>(10, 0.0), false)),
        input_(std::make_unique<PileUp>(pset.getParameter<edm::ParameterSet>("input"), config_, consumesCollector(),
                                        false)) {
    dataStep2_ = pset.getParameter<bool>("dataStep2");
    // Only the tag of the selected mode is read, so a configuration may leave the other one out.
    label_ = pset.getParameter<edm::InputTag>(dataStep2_ ? "collPCF" : "collSimTrack");
    eventsPerCrossing_ = pset.getUntrackedParameter<int>("eventsPerCrossing", 1);
    if (eventsPerCrossing_ < 0)
      throw edm::Exception(edm::errors::Configuration)
          << pset.path() << (pset.path().empty() ? "" : ".") << "eventsPerCrossing: " << eventsPerCrossing_
          << " pile-up events asked for; it must not be negative";
  }

  SecSourceAnalyzer::~SecSourceAnalyzer() = default;

  void SecSourceAnalyzer::analyze(const edm::Event& event, const edm::EventSetup&) {
    // Resizing to the same length keeps the existing lists, and with them the ids of earlier
    // events. With both bounds at 0 the length is 0 - 0 + 1 = 1.
    vectorEventIDs_.resize(std::size_t(maxBunch_ - minBunch_ + 1));
    std::size_t total = 0;
    for (int c = minBunch_; c <= maxBunch_; ++c) {
      auto& ids = vectorEventIDs_[std::size_t(c - minBunch_)];
      PileUp::Callback callback;
      if (c == 0)
        callback = [this](const EventPrincipal& ep, std::size_t) { return getBranches(ep, nullptr); };
      else
        callback = [this](const EventPrincipal& ep, std::size_t) { return dummyFunction(ep); };
      input_->readPileUp(event.id(), ids, callback, c == 0 ? eventsPerCrossing_ : 0, event.streamID());
      // Adds everything the list holds so far: with one pile-up event per signal event, the second
      // event reports 2.
      total += ids.size();
    }
    std::cout << "-> The std::vector<EventPrincipalVector> of the secondary source 'input' has been filled with "
              << total << " element corresponding to " << (maxBunch_ - minBunch_ + 1) << " bunch." << std::endl;
  }

  // Returns true whether or not the product was found; the outcome is only printed. The calling
  // context is not used, and analyze passes null for it.
  bool SecSourceAnalyzer::getBranches(const EventPrincipal& ep, const ModuleCallingContext*) {
    // The lookups run as this module working on the pile-up event; the sentry restores the
    // thread's context also when they throw.
    const ModuleContext* outer = currentModuleContext();
    // Starts from a copy of the surrounding context, if there is one, so that the fields not set
    // below keep their values. It is declared before the sentry and therefore outlives it.
    ModuleContext ctx;
    if (outer)
      ctx = *outer;
    ctx.label = &moduleLabel();
    ctx.type = &moduleType();
    ctx.transition = Transition::Event;
    ctx.event = ep.id();
    ModuleContextSentry sentry(&ctx);

    std::cout << "-> Get the event:  id " << ep.id() << std::endl;
    std::cout << "-> dataStep2_ = " << dataStep2_ << std::endl;
    // Set anew on each call, because a second-step lookup overwrites tag_ below; otherwise the
    // next event would print that tag instead of the configured one.
    tag_ = label_;
    std::cout << "-> Will try to get the branch with the tag : " << tag_ << std::endl;
    std::cout << " and the EventPrincipal ep with a size = " << productCount(ep) << std::endl;
    if (dataStep2_) {
      // The lookup uses this fixed tag; the configured "collPCF" appears in the printed text only.
      tag_ = InputTag("CFwriter", "g4SimHits", "");
      std::cout << (present<PCrossingFrame<SimTrack>>(ep, tag_) ? "-> Could get PCrossingFrame<SimTrack> !"
                                                                : "-> Could not get PCrossingFrame<SimTrack> !")
                << std::endl;
    } else {
      std::cout << (present<std::vector<SimTrack>>(ep, tag_) ? "-> Could get SimTrack !"
                                                             : "-> Could not get SimTrack !")
                << std::endl;
    }
    return true;
  }

  void SecSourceAnalyzer::endJob() { input_->endStream(); }

}  // namespace edm

// Registered here: the pile-up source's unit comes after the subsystem's registration plug-in.
EDM_REGISTER_MODULE_AS(edm::SecSourceAnalyzer, "SecSourceAnalyzer");
