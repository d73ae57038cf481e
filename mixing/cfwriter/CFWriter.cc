/*
 * Turns the crossing frames that the module labelled "mix" has put into the event into their
 * persistent form, one PCrossingFrame product per configured object. The constructor walks
 * "mixObjects" and, through addSingle and addHits, declares the products and stores their instance
 * labels. For each event, produce goes through the stored flags and labels and lets writeFrame
 * fetch, convert and put each frame. The labels link the two phases: a product is put under the
 * same instance name it was declared with.
 */
#include "mixing/cfwriter/CFWriter.h"

#include <memory>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/PCaloHit.h"
#include "platform/dataformats/PCrossingFrame.h"
#include "platform/dataformats/PSimHit.h"
#include "platform/dataformats/SimTrack.h"
#include "platform/dataformats/SimVertex.h"
#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace edm {

  namespace {
    // Joins label and instance without a separator, so "g4SimHits:VexelHitsEE" gives
    // "g4SimHitsVexelHitsEE".
    std::string productLabel(const InputTag& tag) { return tag.label() + tag.instance(); }
  }  // namespace

  CFWriter::CFWriter(const ParameterSet& ps) {
    const auto mixObjects = ps.getParameter<ParameterSet>("mixObjects");
    // The entry's own name plays no part in the choice; "type" alone decides. An entry without
    // "type" is skipped silently, one with an unsupported type only logs a warning, and the job
    // goes on.
    for (const auto& name : mixObjects.getParameterNames()) {
      const auto set = mixObjects.getParameter<ParameterSet>(name);
      if (!set.exists("type"))
        continue;
      const auto type = set.getParameter<std::string>("type");
      const auto tags = set.getParameter<std::vector<InputTag>>("input");
      if (type == "SimTrack" || type == "SimVertex" || type == "HepMCProduct")
        addSingle(type, tags);
      else if (type == "PCaloHit" || type == "PSimHit")
        addHits(set, type, tags);
      else
        LogWarning("MixingModule") << "You did not mix a type of object(" << type << ").";
    }
  }

  CFWriter::~CFWriter() = default;

  // Only the tag determines the label; the type and sub-detector arguments are ignored.
  void CFWriter::branchesActivate(const std::string&, const std::string&, InputTag& tag, std::string& label) {
    label = productLabel(tag);
  }

  void CFWriter::addSingle(const std::string& type, const std::vector<InputTag>& tags) {
    // Single objects use the first tag alone; further tags are ignored.
    InputTag tag = tags.empty() ? InputTag() : tags.front();
    std::string label;
    branchesActivate(type, "", tag, label);
    if (type == "SimTrack") {
      useSimTrack_ = true;
      trackLabel_ = label;
      produces<PCrossingFrame<SimTrack>>(label);
      consumes<std::vector<SimTrack>>(tag);
      LogInfo("MixingModule") << "Add PCrossingFrame<SimTrack> " << type << "s with InputTag= " << tag.encode()
                              << ", label will be " << label;
    } else if (type == "SimVertex") {
      useSimVertex_ = true;
      vertexLabel_ = label;
      produces<PCrossingFrame<SimVertex>>(label);
      consumes<std::vector<SimVertex>>(tag);
      LogInfo("MixingModule") << "Add SimVertexContainer " << type << "s with InputTag= " << tag.encode()
                              << ", label will be " << label;
    } else {
      useHepMCProduct_ = true;
      hepMCLabel_ = label;
      produces<PCrossingFrame<HepMCProduct>>(label);
      consumes<HepMCProduct>(tag);
      LogInfo("MixingModule") << "Add HepMCProduct " << type << "s with InputTag= " << tag.encode()
                              << ", label will be " << label;
    }
  }

  void CFWriter::addHits(const ParameterSet& set, const std::string& type, const std::vector<InputTag>& tags) {
    const auto subdets = set.getParameter<std::vector<std::string>>("subdets");
    // No tag or one tag serves every sub-detector, while two or more are paired by position and
    // must cover them all. Two tags for three sub-detectors throw here, since tags[i] would run
    // past the end below; three tags for two leave the last unused.
    if (tags.size() >= 2 && tags.size() < subdets.size())
      throw Exception(errors::Configuration)
          << set.path() << ": \"input\" has " << tags.size() << " tags for " << subdets.size()
          << " \"subdets\" entries; give one tag for all or one per sub-detector";
    const bool calo = type == "PCaloHit";
    (calo ? usePCaloHit_ : usePSimHit_) = true;
    for (std::size_t i = 0; i < subdets.size(); ++i) {
      InputTag tag = tags.empty() ? InputTag() : tags.size() == 1 ? tags.front() : tags[i];
      std::string label;
      branchesActivate(type, subdets[i], tag, label);
      if (calo) {
        produces<PCrossingFrame<PCaloHit>>(label);
        consumes<std::vector<PCaloHit>>(tag);
        LogInfo("MixingModule") << "Add PCrossingFrame<PCaloHit> " << type << "s with InputTag= " << tag.encode()
                                << ", label will be " << label;
        // The order of "subdets" is kept, and produce later writes the hit frames in that order.
        wantedCaloHits_.push_back(label);
      } else {
        produces<PCrossingFrame<PSimHit>>(label);
        consumes<std::vector<PSimHit>>(tag);
        LogInfo("MixingModule") << "Add PSimHitContainer " << type << "s with InputTag= " << tag.encode()
                                << ", label will be " << label;
        wantedTrackerHits_.push_back(label);
      }
    }
  }

  // Runs need no preparation, as the writing is all done in produce.
  void CFWriter::beginRun(const Run&, const EventSetup&) {}
  void CFWriter::put(Event&) {}

  // A missing frame is not an error: a message is logged, nothing is put for that label and the
  // event continues. The message opens the "<" itself, so the caller's text has to supply the
  // closing ">".
  template <typename T>
  void CFWriter::writeFrame(Event& event, const std::string& readInstance, const std::string& putInstance,
                            const std::string& what) {
    Handle<CrossingFrame<T>> frame;
    if (event.getByLabel(InputTag("mix", readInstance, ""), frame))
      event.put(std::make_unique<PCrossingFrame<T>>(*frame), putInstance);
    else
      LogInfo("MixingModule") << " Please, check if the object <" << what << " has been mixed by the MixingModule!";
  }

  void CFWriter::produce(Event& event, const EventSetup&) {
    // The single objects are read under fixed instance names, whatever tag was configured; the tag
    // only shapes the output name.
    if (useSimTrack_)
      writeFrame<SimTrack>(event, "g4SimHits", trackLabel_, "SimTrack>");
    if (useSimVertex_)
      writeFrame<SimVertex>(event, "g4SimHits", vertexLabel_, "SimVertex>");
    // For hits one label serves both as the instance read from "mix" and as the instance written,
    // so the mixing step has to name its hit frames by the same joined form.
    if (usePCaloHit_)
      for (const auto& label : wantedCaloHits_)
        writeFrame<PCaloHit>(event, label, label, "PCaloHit> " + label);
    if (usePSimHit_)
      for (const auto& label : wantedTrackerHits_)
        writeFrame<PSimHit>(event, label, label, "PSimHit> " + label);
    if (useHepMCProduct_)
      writeFrame<HepMCProduct>(event, "generatorSmeared", hepMCLabel_, "HepMCProduct>");
  }

}  // namespace edm
