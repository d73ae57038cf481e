#ifndef PLATFORM_EVENTIO_STOREDPRODUCT_H
#define PLATFORM_EVENTIO_STOREDPRODUCT_H

// Registers a product type for event files, serialized with Boost.Serialization's binary
// archives (no archive header: a file's format version covers the layout), as its fields alone:
// a visitFields member, or a Boost serialize (or save/load) function, member or free, visible
// here, together with `edm::eventio::detail::PlainStored<MyType>` true (Serialization.h):
//
//   #include "platform/eventio/StoredProduct.h"
//   namespace boost::serialization { template <class A> void serialize(A&, MyType&, unsigned); }
//   VEXEL_STORED_PRODUCT(MyType, "MyType");

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include <streambuf>

#include "platform/eventio/ProductSerializer.h"
#include "platform/eventio/Serialization.h"
#include "platform/framework/PluginFactory.h"
#include "platform/framework/TypeName.h"

namespace edm::eventio {

  namespace detail {
    // Appends what the archive writes to a byte vector.
    class VectorSink : public std::streambuf {
    public:
      explicit VectorSink(std::vector<char>& out) : out_(out) {}

    protected:
      int_type overflow(int_type c) override {
        if (c != traits_type::eof())
          out_.push_back(char(c));
        return c;
      }
      std::streamsize xsputn(const char* s, std::streamsize n) override {
        out_.insert(out_.end(), s, s + n);
        return n;
      }

    private:
      std::vector<char>& out_;
    };

    // Reads the archive from a byte range without copying it.
    class SpanSource : public std::streambuf {
    public:
      SpanSource(const char* data, std::size_t size) {
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
      }
      std::size_t left() const { return std::size_t(egptr() - gptr()); }
    };

    [[noreturn]] void throwBadProduct(const std::string& name, const char* why);
    inline constexpr unsigned kArchiveFlags = boost::archive::no_header | boost::archive::no_codecvt;
  }  // namespace detail

  template <class T>
  class BoostProductSerializer : public ProductSerializer {
    static_assert(std::is_arithmetic_v<T> || detail::PlainStoredType<T>,
                  "a stored type is written as its fields alone: give it visitFields or PlainStored<T>");

  public:
    explicit BoostProductSerializer(std::string persistentName)
        : ProductSerializer(typeid(T), edm::typeName<T>(), std::move(persistentName)) {}

    void write(const edm::detail::WrapperBase& product, std::vector<char>& out) const override {
      const T& t = *static_cast<const edm::detail::Wrapper<T>&>(product).product;
      detail::VectorSink sink(out);
      boost::archive::binary_oarchive ar(sink, detail::kArchiveFlags);
      ar << t;
    }

    std::unique_ptr<edm::detail::WrapperBase> read(const char* data, std::size_t size) const override {
      auto t = std::make_unique<T>();
      detail::SpanSource source(data, size);
      detail::readLimit = size;
      try {
        boost::archive::binary_iarchive ar(source, detail::kArchiveFlags);
        ar >> *t;
      } catch (const boost::archive::archive_exception& e) {
        detail::throwBadProduct(persistentName(), e.what());
      } catch (const vyr::Exception& e) {
        detail::throwBadProduct(persistentName(), e.message().c_str());
      } catch (const std::exception& e) {
        detail::throwBadProduct(persistentName(), e.what());
      }
      if (source.left() != 0)
        detail::throwBadProduct(persistentName(), "bytes left over after the product");
      // Types whose fields must agree with each other check them (a free checkStored(T&) found by
      // argument lookup, returning why they do not, or null).
      if constexpr (requires { checkStored(*t); })
        if (const char* why = checkStored(*t))
          detail::throwBadProduct(persistentName(), why);
      return std::make_unique<edm::detail::Wrapper<T>>(std::move(t));
    }
  };

  template <class T>
  struct StoredProductRegistrar {
    explicit StoredProductRegistrar(const char* name) {
      ProductSerializerRegistry::instance().add(std::make_unique<BoostProductSerializer<T>>(name));
    }
  };

}  // namespace edm::eventio

#define VEXEL_STORED_PRODUCT(TYPE, NAME) \
  static const ::edm::eventio::StoredProductRegistrar<TYPE> EDM_PLUGIN_CONCAT(vexelStoredProduct_, __COUNTER__)(NAME)

#endif
