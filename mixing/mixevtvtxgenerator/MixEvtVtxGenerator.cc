/*
 * Puts a copy of the signal generator event with a vertex taken from a configured source, so that
 * the signal can be embedded at that position. The source is a reconstructed vertex plus an
 * offset, the background event in the crossing frame, or the signal's own generator event.
 * produce() checks the signal, copies it, gets a position through getRecVertex() or getVertex()
 * and applies it to the copy. Both paths write into one vector owned by the module, so the
 * position behind the returned pointer holds only until the next call.
 */
#include "mixing/mixevtvtxgenerator/MixEvtVtxGenerator.h"

#include <iostream>
#include <utility>

#include "platform/dataformats/MixCollection.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"

MixEvtVtxGenerator::MixEvtVtxGenerator(const edm::ParameterSet& pset)
    : useRecVertex_(pset.exists("useRecVertex") ? pset.getParameter<bool>("useRecVertex") : false), vtxOffset_(3, 0.0) {
  produces<edm::HepMCProduct>();
  if (pset.exists("vtxOffset"))
    vtxOffset_ = pset.getParameter<std::vector<double>>("vtxOffset");
  // Checked here because getRecVertex() indexes 0 to 2 without a test; entries beyond the third
  // are ignored.
  if (vtxOffset_.size() < 3)
    throw vyr::Exception("MatchVtx") << "\"vtxOffset\" has " << vtxOffset_.size()
                                     << " entries; it needs three (x, y, z in cm)\n";
  if (useRecVertex_) {
    useCF_ = false;
    vertexLabel_ = pset.getParameter<edm::InputTag>("vertexLabel");
    vertexToken_ = consumes<std::vector<reco::Vertex>>(vertexLabel_);
  } else {
    useCF_ = pset.getUntrackedParameter<bool>("useCF", false);
    cfToken_ = consumes<CrossingFrame<edm::HepMCProduct>>(pset.getParameter<edm::InputTag>("mixLabel"));
  }
  signalToken_ = consumes<edm::HepMCProduct>(pset.getParameter<edm::InputTag>("signalLabel"));
}

MixEvtVtxGenerator::~MixEvtVtxGenerator() = default;

void MixEvtVtxGenerator::produce(edm::Event& event, const edm::EventSetup&) {
  const edm::HepMCProduct& signal = event.get(signalToken_);
  if (signal.isVtxGenApplied())
    throw vyr::Exception("MatchVtx")
        << "Signal HepMCProduct is not compatible for embedding - it's vertex is already smeared.\n";
  if (!signal.GetEvent())
    throw vyr::Exception("MatchVtx") << "Signal HepMCProduct holds no generator event\n";
  // The position is applied to a copy of the generator event, so the input product stays as it
  // was.
  auto copy = std::make_unique<edm::HepMCProduct>(std::make_unique<HepMC::GenEvent>(*signal.GetEvent()));
  HepMC::FourVector* vertex = useRecVertex_ ? getRecVertex(event) : getVertex(event);
  copy->applyVtxGen(vertex);
  event.put(std::move(copy));
}

HepMC::FourVector& MixEvtVtxGenerator::currentVertex() {
  if (!vertex_)
    vertex_ = std::make_unique<HepMC::FourVector>(0., 0., 0., 0.);
  return *vertex_;
}

HepMC::FourVector* MixEvtVtxGenerator::getVertex(edm::Event& event) {
  const HepMC::GenEvent* evt = nullptr;
  if (useCF_) {
    const auto& frame = event.get(cfToken_);
    MixCollection<edm::HepMCProduct> mix(&frame, std::make_pair(-999, 999));
    // The background is read at index 1, so a second entry must exist. Unlike the signal, it must
    // already be smeared, since its position is the one handed on.
    if (mix.size() < 2)
      throw vyr::Exception("MatchVtx") << "Mixing has " << mix.size() << " sub-events, should have been at least 2\n";
    const edm::HepMCProduct& background = mix.getObject(1);
    if (!background.isVtxGenApplied())
      throw vyr::Exception("MatchVtx") << "Input background does not have smeared vertex!\n";
    evt = background.GetEvent();
  } else {
    evt = event.get(signalToken_).GetEvent();
  }
  if (!evt)
    throw vyr::Exception("MatchVtx") << "the generator product holds no generator event\n";
  return setVertexOf(*evt);
}

HepMC::FourVector* MixEvtVtxGenerator::setVertexOf(const HepMC::GenEvent& evt) {
  HepMC::GenVertex chosen = evt.signal_process_vertex();
  // Without a signal-process vertex, the first vertex whose number of incoming particles is not 1
  // is taken. For counts 1, 1, 2, 1 that is the third; if every count is 1, the last vertex stays
  // chosen; with no vertices it stays null and the check below throws.
  if (!chosen) {
    for (auto it = evt.vertices_begin(); it != evt.vertices_end(); ++it) {
      chosen = *it;
      if (chosen->particles_in_size() != 1)
        break;
    }
  }
  if (!chosen) {
    std::cout << "End reached, No Gen Vertex!" << std::endl;
    throw vyr::Exception("MatchVtx") << "the generator event (number " << evt.event_number()
                                     << ") has no signal-process vertex and no vertex at all: no vertex to embed on\n";
  }
  const auto& p = chosen->position();
  HepMC::FourVector& v = currentVertex();
  v.set(p.x(), p.y(), p.z(), p.t());
  edm::LogInfo("MatchVtx") << " setting vertex "
                           << " aX " << v.x() << " aY " << v.y() << " aZ " << v.z() << " aT " << v.t() << "\n";
  return &v;
}

HepMC::FourVector* MixEvtVtxGenerator::getRecVertex(edm::Event& event) {
  const auto& vertices = event.get(vertexToken_);
  if (vertices.empty())
    throw vyr::Exception("MatchVtx") << "the reconstructed vertex collection '" << vertexLabel_.encode()
                                     << "' is empty: no vertex to embed on\n";
  const reco::Vertex& first = vertices.front();
  HepMC::FourVector& v = currentVertex();
  // Reconstructed positions and offsets are in cm and HepMC positions in mm, hence the factor 10:
  // x = 0.10 with an offset of 0.02 gives 1.2.
  v.set((first.x() + vtxOffset_[0]) * 10.0, (first.y() + vtxOffset_[1]) * 10.0, (first.z() + vtxOffset_[2]) * 10.0,
        0.0);
  return &v;
}

EDM_REGISTER_MODULE(MixEvtVtxGenerator);
