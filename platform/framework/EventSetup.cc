/*
 * Stores event-setup products under record type, product type and label, and makes each on its
 * first lookup. Adding a producer turns its declarations into entries that hold a maker function
 * but no product yet. A later find runs the maker, keeps the result in the entry and hands out a
 * pointer that the entry still owns. Makers get the setup itself, so one product can be built from
 * others.
 */
#include "platform/framework/EventSetup.h"

#include <atomic>

#include <cxxabi.h>

#include <cstdlib>
#include <sstream>

#include "platform/framework/ESProducer.h"

EDM_DEFINE_PLUGIN_FACTORY(edm::ESProducerFactory, "ESProducerFactory");

namespace edm {

  std::string demangle(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The text is copied before the buffer
    // is freed, and freeing null is harmless.
    std::string out = (status == 0 && d) ? d : mangled;
    std::free(d);
    return out;
  }

  ESProducer::~ESProducer() = default;

  // Held by pointer in the map because a once_flag can be neither copied nor moved. This also lets
  // the const find fill in the product.
  struct EventSetupImpl::Entry {
    std::string recordName, typeName, label, producerLabel;
    Maker maker;
    std::once_flag once;
    std::shared_ptr<const void> product;
  };

  std::size_t EventSetupImpl::KeyHash::operator()(const Key& k) const {
    std::size_t h = k.record.hash_code();
    // The shifts make the order of the parts count, so swapping record and type normally gives
    // another hash.
    h ^= k.type.hash_code() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string>()(k.label) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }

  EventSetupImpl::EventSetupImpl() {
    static std::atomic<unsigned long long> next{0};
    // Incrementing first gives 1 to the first setup and 2 to the next, leaving 0 for a record
    // without a setup.
    cacheIdentifier_ = ++next;
  }
  EventSetupImpl::~EventSetupImpl() {
    // Products may refer to their producers: drop them first.
    entries_.clear();
    producers_.clear();
  }

  void EventSetupImpl::add(std::unique_ptr<ESProducer> producer, const std::string& producerLabel) {
    for (const auto& d : producer->declarations())
      addMaker(d.record, d.recordName, d.type, d.typeName, d.label, producerLabel, d.maker);
    producers_.push_back(std::move(producer));
  }

  void EventSetupImpl::addMaker(std::type_index record, std::string recordName, std::type_index type,
                                std::string typeName, std::string label, std::string producerLabel, Maker maker) {
    // Copies the label, which the error text and the entry still need below.
    Key key{record, type, label};
    auto it = entries_.find(key);
    if (it != entries_.end())
      throw Exception(errors::Configuration)
          << "two event-setup producers make " << typeName << " with label '" << label << "' in " << recordName << " ('"
          << it->second->producerLabel << "' and '" << producerLabel << "')";
    auto e = std::make_unique<Entry>();
    e->recordName = std::move(recordName);
    e->typeName = std::move(typeName);
    e->label = std::move(label);
    e->producerLabel = std::move(producerLabel);
    e->maker = std::move(maker);
    entries_.emplace(std::move(key), std::move(e));
  }

  bool EventSetupImpl::hasRecord(std::type_index record) const {
    for (const auto& [k, e] : entries_)
      if (k.record == record)
        return true;
    return false;
  }

  const void* EventSetupImpl::find(std::type_index record, std::type_index type, const std::string& typeName,
                                   const std::string& label, std::string* whyNot) const {
    auto it = entries_.find(Key{record, type, label});
    if (it == entries_.end()) {
      // Callers that pass no whyNot skip this scan of all entries, so a failed lookup stays cheap
      // for them.
      if (whyNot) {
        std::ostringstream os;
        os << "no event-setup product of type " << typeName << " with label '" << label << "'";
        std::string labels;
        std::string recordName;
        // Tells a record without entries from one that lacks only this type or label. With labels
        // 'a' and 'b' stored for the type, asking for 'c' lists both, in no fixed order.
        for (const auto& [k, e] : entries_) {
          if (k.record == record)
            recordName = e->recordName;
          if (k.record == record && k.type == type)
            labels += " '" + k.label + "'";
        }
        if (!recordName.empty())
          os << " in record " << recordName;
        else
          os << " (the record has no producer)";
        if (!labels.empty())
          os << "; labels available:" << labels;
        *whyNot = os.str();
      }
      return nullptr;
    }
    Entry& e = *it->second;
    // Threads asking for the same product wait here until one has made it. If the maker throws or
    // returns null, the exception leaves the flag unset and the next request tries again. A maker
    // must not request its own product, even through another one, as it would wait on itself.
    std::call_once(e.once, [&] {
      e.product = e.maker(*this);
      if (!e.product)
        throw Exception(errors::LogicError)
            << "event-setup producer '" << e.producerLabel << "' made no " << e.typeName << " ('" << e.label << "')";
    });
    return e.product.get();
  }

}  // namespace edm
