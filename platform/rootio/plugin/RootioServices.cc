// Makes the file service available to every job: the job runner loads this plug-in from the
// plug-in folder, which brings the ROOT-file library, and the service's registration, with it.

#include <typeinfo>

#include "platform/rootio/TFileService.h"

namespace {
  [[maybe_unused]] const std::type_info& fileServiceType = typeid(TFileService);
}
