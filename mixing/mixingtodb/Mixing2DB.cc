/*
 * Holds the parameter set untouched until endJob, where the payload is built and written once,
 * however many events ran.
 */
#include "mixing/mixingtodb/Mixing2DB.h"

#include <memory>

#include "platform/conditions/MixingModuleConfig.h"
#include "platform/conditions/PoolDBOutputService.h"
#include "platform/framework/Service.h"

Mixing2DB::Mixing2DB(const edm::ParameterSet& pset) : config_(pset) {}

Mixing2DB::~Mixing2DB() = default;

void Mixing2DB::fillDescriptions(edm::ConfigurationDescriptions& descriptions) {
  edm::ParameterSetDescription desc;
  desc.setUnknown();
  descriptions.addDefault(desc);
}

void Mixing2DB::endJob() {
  auto config = std::make_unique<MixingModuleConfig>();
  config->read(config_);
  edm::Service<cond::service::PoolDBOutputService> db;
  // The service receives a plain pointer; config keeps ownership and frees the payload on return.
  db->writeOne(config.get(), db->currentTime(), "MixingRcd");
}
