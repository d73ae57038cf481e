// Writes the products the rules keep to an event file (see EventFile.h and OutputCommands.h).
//
//   "out": { "@type": "EventFileOutputModule", "fileName": "minbias.vxe",
//            "outputCommands": [ "drop *", "keep PCaloHits_*_*_*" ],   (default [ "keep *" ])
//            "compression": "zstd", "compressionLevel": 3 }          (or "zlib", "none")
//
// Place it at the end of the path: it stores what the modules before it put. Products of types
// without a serializer are left out, with one warning naming them. Events are serialized and
// compressed on the calling stream's thread; only the file append is serial. The file appears
// under its name when the job ends well; a failed job leaves none.

#include <memory>
#include <mutex>
#include <sstream>

#include "platform/eventio/EventFile.h"
#include "platform/eventio/OutputCommands.h"
#include "platform/framework/MessageLogger.h"
#include "platform/framework/ModuleFactory.h"

namespace edm::eventio {

  class EventFileOutputModule : public global::EDAnalyzer<> {
  public:
    explicit EventFileOutputModule(const ParameterSet& ps)
        : fileName_(ps.getParameter<std::string>("fileName")),
          commands_(ps.getUntrackedParameter<std::vector<std::string>>("outputCommands", {"keep *"}),
                    ps.path() + ".outputCommands"),
          compression_(compressionFromName(ps.getUntrackedParameter<std::string>("compression", "zstd"),
                                           ps.path() + ".compression")),
          level_(ps.getUntrackedParameter<int>("compressionLevel", compression_ == Compression::Zlib ? 6 : 3)) {
      if (fileName_.empty())
        throw Exception(errors::Configuration) << ps.path() << ".fileName: an empty file name";
    }

    void beginJob() override { writer_ = std::make_unique<EventFileWriter>(fileName_, compression_, level_); }

    void analyze(StreamID, const Event& event, const EventSetup&) const override {
      std::call_once(selected_, [&] { select(event.principal().registry()); });
      writer_->writeEvent(event.principal(), indices_);
    }

    void endJob() override {
      if (!writer_->hasRegistry())
        writer_->writeRegistry({});
      writer_->close();
      LogInfo("EventFileOutputModule") << "wrote " << writer_->eventsWritten() << " events to '" << fileName_ << "'";
    }

  private:
    // The registry is the same for every event of the job: the kept products are chosen once.
    void select(const ProductRegistry& registry) const {
      std::vector<StoredProductDescription> stored;
      std::ostringstream unstorable;
      const auto& products = registry.products();
      for (std::size_t i = 0; i < products.size(); ++i) {
        const auto& p = products[i];
        const auto* s = ProductSerializerRegistry::instance().find(p.type);
        const std::string name = s ? s->persistentName() : p.typeName;
        if (!commands_.keep(name, p.moduleLabel, p.instance, p.process))
          continue;
        if (!s) {
          unstorable << " " << p.typeName << " '" << p.moduleLabel << ":" << p.instance << "'";
          continue;
        }
        stored.push_back({s, p.moduleLabel, p.instance, p.process});
        indices_.push_back(int(i));
      }
      if (!unstorable.str().empty())
        LogWarning("EventFileOutputModule")
            << "'" << fileName_ << "': products without a serializer are not stored:" << unstorable.str();
      writer_->writeRegistry(stored);
    }

    std::string fileName_;
    OutputCommands commands_;
    Compression compression_;
    int level_;
    std::unique_ptr<EventFileWriter> writer_;
    mutable std::once_flag selected_;
    mutable std::vector<int> indices_;
  };

}  // namespace edm::eventio

EDM_REGISTER_MODULE_AS(edm::eventio::EventFileOutputModule, "EventFileOutputModule");
