/*
 * Keeps the process-wide table of serializers, which can be looked up by C++ type or by persistent
 * name. add() fills both maps under an exclusive lock; the lookups share the lock, so they can run
 * at the same time. list_ owns the serializers, and the maps hold plain pointers to them.
 */
#include "platform/eventio/ProductSerializer.h"

#include <mutex>

#include "platform/eventio/StoredProduct.h"

namespace edm::eventio {

  ProductSerializer::~ProductSerializer() = default;

  ProductSerializerRegistry& ProductSerializerRegistry::instance() {
    static ProductSerializerRegistry registry;
    return registry;
  }

  void ProductSerializerRegistry::add(std::unique_ptr<ProductSerializer> s) {
    std::unique_lock lock(mutex_);
    // Both keys are checked before either map changes, so a refused serializer leaves the registry
    // as it was.
    if (byType_.count(s->type()) || byName_.count(s->persistentName()))
      throw Exception(errors::LogicError)
          << "event files: a second serializer for " << s->typeName() << " ('" << s->persistentName() << "')";
    byType_.emplace(s->type(), s.get());
    byName_.emplace(s->persistentName(), s.get());
    // Moving the unique_ptr leaves the object itself in place, so the pointers in the maps stay
    // valid.
    list_.push_back(std::move(s));
  }

  const ProductSerializer* ProductSerializerRegistry::find(std::type_index type) const {
    std::shared_lock lock(mutex_);
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
  }

  const ProductSerializer* ProductSerializerRegistry::find(const std::string& persistentName) const {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(persistentName);
    return it == byName_.end() ? nullptr : it->second;
  }

  std::vector<std::string> ProductSerializerRegistry::persistentNames() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, s] : byName_)
      names.push_back(name);
    return names;
  }

  namespace detail {
    void throwBadProduct(const std::string& name, const char* why) {
      throw Exception(errors::FileReadError) << "stored " << name << " cannot be read back: " << why;
    }
  }  // namespace detail

}  // namespace edm::eventio
