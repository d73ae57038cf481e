// Makes the conditions-database output service available to every job: the job runner loads
// this plug-in from the plug-in folder, which brings the conditions library and the service's
// registration with it.

#include <typeinfo>

#include "platform/conditions/PoolDBOutputService.h"

namespace {
  [[maybe_unused]] const std::type_info& outputServiceType = typeid(cond::service::PoolDBOutputService);
}
