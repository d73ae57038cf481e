#ifndef PLATFORM_CONDITIONS_PAYLOADSERIALIZATION_H
#define PLATFORM_CONDITIONS_PAYLOADSERIALIZATION_H

// Payload bytes: Boost.Serialization binary archives without the archive header. Payload
// classes are serialized as plain objects (no class information, no tracking), so the bytes are
// nothing but the payload's fields in order; lists and strings carry a 32-bit count that the
// reader bounds before it allocates (`loadSequence`, `loadString`). The streamer text stored
// beside the bytes names the archive and this machine's byte order and type sizes; a payload
// written by a machine of another kind is refused instead of misread.
//
//   std::string bytes = cond::serialize(config);
//   auto back = cond::deserialize<MixingModuleConfig>(bytes, cond::streamer(), "payload 0123...");

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"

namespace cond {

  // Bound on the entries of one list (or the characters of one string) in a payload.
  inline constexpr std::uint32_t kMaxSequence = 1u << 20;

  // The streamer of this build: archive kind, byte order, sizes of int, long and double.
  std::string streamer();

  template <typename T>
  std::string serialize(const T& payload) {
    std::ostringstream os(std::ios::binary);
    {
      boost::archive::binary_oarchive ar(os, boost::archive::no_header | boost::archive::no_codecvt);
      ar << payload;
    }
    return os.str();
  }

  // Throws "BadPayload" naming `where` when the bytes are not a whole payload of T.
  template <typename T>
  std::unique_ptr<T> deserialize(const std::string& bytes, const std::string& storedStreamer,
                                 const std::string& where) {
    if (storedStreamer != streamer())
      throw vyr::Exception("BadPayload") << where << ": written as '" << storedStreamer << "', this build reads '"
                                         << streamer() << "'";
    auto payload = std::make_unique<T>();
    std::istringstream is(bytes, std::ios::binary);
    try {
      boost::archive::binary_iarchive ar(is, boost::archive::no_header | boost::archive::no_codecvt);
      ar >> *payload;
    } catch (const vyr::Exception& e) {
      throw vyr::Exception("BadPayload") << where << ": " << e.message();
    } catch (const boost::archive::archive_exception& e) {
      throw vyr::Exception("BadPayload") << where << ": truncated or damaged (" << e.what() << ")";
    }
    if (is.peek() != std::char_traits<char>::eof())
      throw vyr::Exception("BadPayload") << where << ": " << (bytes.size() - static_cast<std::size_t>(is.tellg()))
                                         << " bytes left after the payload";
    return payload;
  }

  template <typename Archive>
  std::uint32_t loadCount(Archive& ar, const char* what) {
    std::uint32_t n = 0;
    ar >> n;
    if (n > kMaxSequence)
      throw vyr::Exception("BadPayload") << what << " of " << n << " entries exceeds the bound of " << kMaxSequence;
    return n;
  }

  template <typename Archive, typename V>
  void saveSequence(Archive& ar, const std::vector<V>& v) {
    const auto n = static_cast<std::uint32_t>(v.size());
    ar << n;
    for (const auto& x : v)
      ar << x;
  }
  template <typename Archive, typename V>
  void loadSequence(Archive& ar, std::vector<V>& v, const char* what) {
    const std::uint32_t n = loadCount(ar, what);
    v.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
      V x;
      ar >> x;
      v.push_back(std::move(x));
    }
  }

  template <typename Archive>
  void saveString(Archive& ar, const std::string& s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    ar << n;
    ar.save_binary(s.data(), n);
  }
  template <typename Archive>
  void loadString(Archive& ar, std::string& s, const char* what) {
    const std::uint32_t n = loadCount(ar, what);
    s.assign(n, '\0');
    ar.load_binary(s.data(), n);
  }

}  // namespace cond

#endif
