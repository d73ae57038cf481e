// Reads event files back as a job's events, with their run, luminosity-block and event numbers:
//
//   "source": { "@type": "EventFileSource", "fileNames": [ "a.vxe", "b.vxe" ] }
//
// The files' events come one file after the other, each file's in increasing id order; their
// products enter the job under their stored labels, instances and processes.

#include "platform/eventio/EventFile.h"
#include "platform/framework/InputSource.h"

namespace edm::eventio {

  class EventFileSource : public InputSource {
  public:
    explicit EventFileSource(const ParameterSet& ps) : chain_(fileNames(ps)) {}

    void registerProducts(ProductRegistry& registry) override {
      const auto& mine = chain_.registry().products();
      for (std::size_t k = 0; k < mine.size(); ++k)
        if (registry.add(mine[k]) != k)
          throw Exception(errors::LogicError) << "EventFileSource: its products must come first in the registry";
    }
    std::size_t size() const override { return chain_.size(); }
    EventID eventID(std::size_t index) const override { return chain_.eventID(index); }
    void read(std::size_t index, EventPrincipal& principal) const override { chain_.readEvent(index, principal); }

  private:
    static std::vector<std::string> fileNames(const ParameterSet& ps) {
      auto names = ps.getParameter<std::vector<std::string>>("fileNames");
      if (names.empty())
        throw Exception(errors::Configuration) << ps.path() << ".fileNames: no event file to read";
      return names;
    }
    EventFileChain chain_;
  };

}  // namespace edm::eventio

EDM_REGISTER_PLUGIN(edm::InputSourceFactory, edm::eventio::EventFileSource, "EventFileSource");
