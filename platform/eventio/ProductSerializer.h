#ifndef PLATFORM_EVENTIO_PRODUCTSERIALIZER_H
#define PLATFORM_EVENTIO_PRODUCTSERIALIZER_H

// How event files store a product type: one serializer per type, registered by the unit that
// owns the type's persistence, so that the writer and the reader handle any registered type.
//
//   VEXEL_STORED_PRODUCT(std::vector<PCaloHit>, "PCaloHits");     // see StoredProduct.h
//
// The persistent name is what files record and what output rules match ("keep PCaloHits_*").

#include <cstddef>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/framework/Event.h"

namespace edm::eventio {

  class ProductSerializer {
  public:
    ProductSerializer(std::type_index type, std::string typeName, std::string persistentName)
        : type_(type), typeName_(std::move(typeName)), persistentName_(std::move(persistentName)) {}
    virtual ~ProductSerializer();

    std::type_index type() const { return type_; }
    const std::string& typeName() const { return typeName_; }
    const std::string& persistentName() const { return persistentName_; }

    // Appends the bytes of the product (wrapped as in an event principal) to `out`.
    virtual void write(const detail::WrapperBase& product, std::vector<char>& out) const = 0;
    // The product made from exactly `size` bytes; throws "FileReadError" for bytes that do not
    // make one (the caller adds which file and record).
    virtual std::unique_ptr<detail::WrapperBase> read(const char* data, std::size_t size) const = 0;

  private:
    std::type_index type_;
    std::string typeName_, persistentName_;
  };

  class ProductSerializerRegistry {
  public:
    static ProductSerializerRegistry& instance();
    // A second serializer for a type or a persistent name is a LogicError.
    void add(std::unique_ptr<ProductSerializer> s);
    const ProductSerializer* find(std::type_index type) const;
    const ProductSerializer* find(const std::string& persistentName) const;
    std::vector<std::string> persistentNames() const;

  private:
    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<ProductSerializer>> list_;
    std::unordered_map<std::type_index, const ProductSerializer*> byType_;
    std::map<std::string, const ProductSerializer*> byName_;
  };

}  // namespace edm::eventio

#endif
