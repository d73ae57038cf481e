/*
 * Builds the text that identifies this build's binary layout, and keeps one process-wide,
 * mutex-guarded table of payload printers for registration and lookup.
 */
#include "platform/conditions/PayloadSerialization.h"

#include <bit>
#include <map>
#include <mutex>

#include "platform/conditions/PayloadPrinters.h"

namespace cond {

  std::string streamer() {
    const char* order = std::endian::native == std::endian::little ? "le" : "be";
    return "boost-binary/" + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()) + "/" + order + "/i" +
           std::to_string(sizeof(int)) + "l" + std::to_string(sizeof(long)) + "d" + std::to_string(sizeof(double));
  }

  namespace {
    struct Printers {
      std::mutex mutex;
      std::map<std::string, PayloadPrinter> byType;
    };
    Printers& printers() {
      // Constructed on first use, so registrations made during static initialisation of other
      // source files find it ready.
      static Printers p;
      return p;
    }
  }  // namespace

  bool registerPayloadPrinter(const std::string& objectType, PayloadPrinter printer) {
    auto& p = printers();
    std::lock_guard lock(p.mutex);
    // The first printer of a type stays; a repeat returns false.
    return p.byType.emplace(objectType, std::move(printer)).second;
  }

  const PayloadPrinter* findPayloadPrinter(const std::string& objectType) {
    auto& p = printers();
    std::lock_guard lock(p.mutex);
    auto it = p.byType.find(objectType);
    // Map nodes stay put on later insertions and nothing here erases, so the pointer outlives the
    // lock.
    return it == p.byType.end() ? nullptr : &it->second;
  }

}  // namespace cond
