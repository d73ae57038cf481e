/*
 * Prints for each event whether the input of the configured mode can be read. The constructor
 * registers both inputs, and analyze then tries only the one that dataStep2_ selects.
 */
#include "mixing/testanalyzers/InputAnalyzer.h"

#include <iostream>

namespace edm {

  // Both tags are read and both products declared in either mode, so a configuration has to give
  // "collPCF" and "collSimTrack" even though only one is looked up.
  InputAnalyzer::InputAnalyzer(const edm::ParameterSet& pset) : dataStep2_(pset.getParameter<bool>("dataStep2")) {
    labelPCF_ = consumes<PCrossingFrame<SimTrack>>(pset.getParameter<edm::InputTag>("collPCF"));
    labelSimTr_ = consumes<std::vector<SimTrack>>(pset.getParameter<edm::InputTag>("collSimTrack"));
  }

  InputAnalyzer::~InputAnalyzer() = default;

  void InputAnalyzer::analyze(const edm::Event& event, const edm::EventSetup&) {
    std::cout << " dataStep2_ = " << dataStep2_ << std::endl;
    if (dataStep2_) {
      edm::Handle<PCrossingFrame<SimTrack>> frame;
      if (event.getByToken(labelPCF_, frame))
        std::cout << "-> Could read PCrossingFrame<SimTracks> !!!!" << std::endl;
      else
        std::cout << "-> Could not read PCrossingFrame<SimTracks> !!!!" << std::endl;
      // The simulated tracks are not looked at in this mode, whether or not the frame was found.
      return;
    }
    edm::Handle<std::vector<SimTrack>> tracks;
    if (!event.getByToken(labelSimTr_, tracks)) {
      // Reported, and nothing to go over.
      std::cout << "-> Could not read SimTracks !!!!" << std::endl;
      return;
    }
    std::cout << "-> Could read SimTracks !!!!" << std::endl;
    std::size_t n = 0;
    for ([[maybe_unused]] const SimTrack& t : *tracks)
      ++n;
  }

}  // namespace edm
