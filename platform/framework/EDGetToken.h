/*
 * Wraps a plain index in small types that are cheap to copy. A default-built token holds the
 * largest unsigned value, which marks it as uninitialized.
 */
#ifndef PLATFORM_FRAMEWORK_EDGETTOKEN_H
#define PLATFORM_FRAMEWORK_EDGETTOKEN_H

// Tokens returned by consumes and produces; they index the module's declarations.

#include <limits>

namespace edm {

  class EDGetToken {
  public:
    EDGetToken() = default;
    explicit EDGetToken(unsigned int index) : index_(index) {}
    unsigned int index() const { return index_; }
    bool isUninitialized() const { return index_ == kUninitialized; }

  private:
    static constexpr unsigned int kUninitialized = std::numeric_limits<unsigned int>::max();
    unsigned int index_ = kUninitialized;
  };

  // T is used by no member; it lets Event deduce the product type from the token.
  template <typename T>
  class EDGetTokenT : public EDGetToken {
  public:
    EDGetTokenT() = default;
    explicit EDGetTokenT(unsigned int index) : EDGetToken(index) {}
  };

  // Not derived from EDGetToken, so a put token cannot be passed where a get token is expected.
  template <typename T>
  class EDPutTokenT {
  public:
    EDPutTokenT() = default;
    explicit EDPutTokenT(unsigned int index) : index_(index) {}
    unsigned int index() const { return index_; }
    bool isUninitialized() const { return index_ == std::numeric_limits<unsigned int>::max(); }

  private:
    unsigned int index_ = std::numeric_limits<unsigned int>::max();
  };

}  // namespace edm

#endif
