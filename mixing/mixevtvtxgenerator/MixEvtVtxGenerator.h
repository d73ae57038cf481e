#ifndef MIXING_MIXEVTVTXGENERATOR_MIXEVTVTXGENERATOR_H
#define MIXING_MIXEVTVTXGENERATOR_MIXEVTVTXGENERATOR_H

// Prepares a signal generator event for embedding: copies the signal HepMCProduct (whose vertex
// must not be smeared yet), moves the copy onto a vertex taken from elsewhere and puts it with an
// empty instance label. The vertex is
//   - with "useRecVertex": the first reconstructed vertex of "vertexLabel" plus "vtxOffset" (cm),
//     times 10 (mm), at time 0;
//   - with "useCF": the vertex of the first background generator event of the mixing module's
//     CrossingFrame<edm::HepMCProduct> "mixLabel";
//   - else the signal event's own vertex.
// The vertex of a generator event is its signal-process vertex, else the first vertex whose
// number of incoming particles is not one, else its last vertex.
//
//   "matchVtx": { "@type": "MixEvtVtxGenerator", "signalLabel": "generator", "mixLabel": "mix:generatorSmeared",
//                 "useCF": true }
//   "matchVtx": { "@type": "MixEvtVtxGenerator", "signalLabel": "generator", "useRecVertex": true,
//                 "vertexLabel": "primaryVertices", "vtxOffset": [0.1, 0, -1] }
//
// No vertex to take ends the event with a "MatchVtx" error: a generator event without any vertex,
// an empty reconstructed-vertex collection; a "vtxOffset" of fewer than three entries is refused
// at construction.

#include <memory>
#include <vector>

#include "platform/dataformats/CrossingFrame.h"
#include "platform/dataformats/HepMCProduct.h"
#include "platform/dataformats/Vertex.h"
#include "platform/framework/ModuleKinds.h"

class MixEvtVtxGenerator : public edm::stream::EDProducer<> {
public:
  explicit MixEvtVtxGenerator(const edm::ParameterSet& pset);
  ~MixEvtVtxGenerator() override;

  void produce(edm::Event& event, const edm::EventSetup& setup) override;
  virtual HepMC::FourVector* getVertex(edm::Event& event);
  virtual HepMC::FourVector* getRecVertex(edm::Event& event);

private:
  HepMC::FourVector* setVertexOf(const HepMC::GenEvent& evt);
  HepMC::FourVector& currentVertex();

  bool useRecVertex_;
  std::vector<double> vtxOffset_;
  bool useCF_ = false;
  edm::InputTag vertexLabel_;
  edm::EDGetTokenT<CrossingFrame<edm::HepMCProduct>> cfToken_;
  edm::EDGetTokenT<std::vector<reco::Vertex>> vertexToken_;
  edm::EDGetTokenT<edm::HepMCProduct> signalToken_;
  std::unique_ptr<HepMC::FourVector> vertex_;
};

#endif
