// A small stand-in chain for the demo job: a producer of random energy deposits and an
// analyzer that summarises them at the end of the job.

#include <CLHEP/Random/RandExponential.h>
#include <CLHEP/Random/RandFlat.h>

#include <iomanip>
#include <iostream>
#include <vector>

#include "platform/framework/ModuleKinds.h"
#include "platform/framework/RandomNumberGenerator.h"
#include "platform/framework/Worker.h"

namespace demo {
  struct Deposit {
    int layer;
    float energy;  // GeV
  };
  using Deposits = std::vector<Deposit>;
}  // namespace demo

class DemoRandomProducer : public edm::stream::EDProducer<> {
public:
  explicit DemoRandomProducer(const edm::ParameterSet& p)
      : perEvent_(p.getParameter<unsigned>("depositsPerEvent")),
        layers_(p.getParameter<int>("layers")),
        meanEnergy_(p.getParameter<double>("meanEnergy")) {
    if (layers_ < 1)
      throw vyr::Exception("BadConfiguration") << "\"layers\" must be at least 1, not " << layers_;
    produces<demo::Deposits>();
  }
  void produce(edm::Event& event, const edm::EventSetup&) override {
    edm::Service<edm::RandomNumberGenerator> rng;
    CLHEP::HepRandomEngine& engine = rng->getEngine(event.streamID());
    auto out = std::make_unique<demo::Deposits>();
    out->reserve(perEvent_);
    for (unsigned i = 0; i < perEvent_; ++i)
      out->push_back({static_cast<int>(CLHEP::RandFlat::shootInt(&engine, layers_)) + 1,
                      static_cast<float>(CLHEP::RandExponential::shoot(&engine, meanEnergy_))});
    event.put(std::move(out));
  }

private:
  unsigned perEvent_;
  int layers_;
  double meanEnergy_;
};

class DemoSummaryAnalyzer : public edm::one::EDAnalyzer<> {
public:
  explicit DemoSummaryAnalyzer(const edm::ParameterSet& p)
      : token_(consumes<demo::Deposits>(p.getParameter<edm::InputTag>("deposits"))) {}
  void analyze(const edm::Event& event, const edm::EventSetup&) override {
    const auto& deposits = event.get(token_);
    ++events_;
    for (const auto& d : deposits) {
      if (d.layer >= static_cast<int>(perLayer_.size()))
        perLayer_.resize(d.layer + 1);
      perLayer_[d.layer] += d.energy;
      total_ += d.energy;
      ++count_;
    }
  }
  void endJob() override {
    std::cout << "demo summary: " << events_ << " events, " << count_ << " deposits, " << std::fixed
              << std::setprecision(2) << total_ << " GeV in all\n";
    for (std::size_t l = 1; l < perLayer_.size(); ++l)
      std::cout << "  layer " << std::setw(2) << l << ": " << std::setw(10) << perLayer_[l] << " GeV\n";
  }

private:
  edm::EDGetTokenT<demo::Deposits> token_;
  unsigned long long events_ = 0, count_ = 0;
  double total_ = 0;
  std::vector<double> perLayer_;
};

EDM_REGISTER_MODULE(DemoRandomProducer);
EDM_REGISTER_MODULE(DemoSummaryAnalyzer);
