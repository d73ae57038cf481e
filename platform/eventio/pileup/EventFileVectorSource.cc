// Pile-up events read from event files by index (the mixing's vector input source):
//
//   "input": { "type": "EventFileVectorSource", "fileNames": [ "minbias.vxe" ] }
//
// The files make one index space, file after file, each file's events in id order; an event is
// found through the file's index and read with positioned reads, so any number of streams read
// at once.

#include <sstream>

#include "platform/eventio/EventFile.h"
#include "platform/mixing/VectorInputSource.h"

namespace edm::eventio {

  class EventFileVectorSource : public VectorInputSource {
  public:
    explicit EventFileVectorSource(const ParameterSet& ps)
        : names_(fileNames(ps)), chain_(names_), description_(describe(names_)) {}

    const ProductRegistry& registry() const override { return chain_.registry(); }
    std::size_t size() const override { return chain_.size(); }
    void readEvent(std::size_t index, EventPrincipal& principal) const override {
      checkRead(index, principal);
      principal.reset(chain_.eventID(index));
      chain_.readEvent(index, principal);
    }
    std::string description() const override { return description_; }

  private:
    static std::vector<std::string> fileNames(const ParameterSet& ps) {
      auto names = ps.getParameter<std::vector<std::string>>("fileNames");
      if (names.empty())
        throw Exception(errors::Configuration) << ps.path() << ".fileNames: no event file to read pile-up from";
      return names;
    }
    static std::string describe(const std::vector<std::string>& names) {
      std::ostringstream os;
      os << "pile-up event file" << (names.size() > 1 ? "s" : "");
      for (std::size_t i = 0; i < names.size(); ++i)
        os << (i ? ", '" : " '") << names[i] << "'";
      return os.str();
    }

    std::vector<std::string> names_;
    EventFileChain chain_;
    std::string description_;
  };

}  // namespace edm::eventio

EDM_REGISTER_PLUGIN(VectorInputSourceFactory, edm::eventio::EventFileVectorSource, "EventFileVectorSource");
