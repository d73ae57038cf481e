// Puts the grid calorimeter (the built-in layer table) into CaloGeometryRecord.
//   "pfGrid": { "@type": "PFGridCalorimeterESProducer" }

#include <memory>

#include "platform/framework/ESProducer.h"
#include "platform/framework/Records.h"
#include "platform/particleflow/PFGridCalorimeter.h"

class PFGridCalorimeterESProducer : public edm::ESProducer {
public:
  explicit PFGridCalorimeterESProducer(const edm::ParameterSet&) {
    setWhatProduced(this, &PFGridCalorimeterESProducer::produce);
  }
  std::unique_ptr<PFGridCalorimeter> produce(const CaloGeometryRecord&) {
    return std::make_unique<PFGridCalorimeter>();
  }
};

EDM_REGISTER_ES_PRODUCER(PFGridCalorimeterESProducer);
