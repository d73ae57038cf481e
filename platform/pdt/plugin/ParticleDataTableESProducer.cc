// The particle data table of PDTRecord, read from a table file of ours.
//
//   "particleTable": { "@type": "ParticleDataTableESProducer",
//                      "PDTFile": "platform/pdt/data/particle_table.txt" }   (the default)

#include <memory>

#include "platform/framework/ESProducer.h"
#include "platform/framework/FileInPath.h"
#include "platform/framework/ModuleFactory.h"
#include "platform/framework/Records.h"
#include "platform/pdt/ParticleDataTable.h"

// Serves the table to users of PDTRecord. The constructor only settles the file and registers
// produce, and the table itself is read when produce is called.
class ParticleDataTableESProducer : public edm::ESProducer {
public:
  explicit ParticleDataTableESProducer(const edm::ParameterSet& ps)
      : file_(ps.getUntrackedParameter<edm::FileInPath>("PDTFile",
                                                        edm::FileInPath("platform/pdt/data/particle_table.txt"))) {
    setWhatProduced(this, &ParticleDataTableESProducer::produce);
  }

  std::unique_ptr<HepPDT::ParticleDataTable> produce(const PDTRecord&) {
    // Each call reads the file again and gives the caller a table of its own. A file that cannot
    // be opened or parsed therefore shows up as an exception from here.
    return std::make_unique<HepPDT::ParticleDataTable>(HepPDT::ParticleDataTable::readFile(file_.fullPath()));
  }

private:
  edm::FileInPath file_;
};

EDM_REGISTER_ES_PRODUCER(ParticleDataTableESProducer);
