#ifndef PLATFORM_ROOTIO_STREAMERINFOS_H
#define PLATFORM_ROOTIO_STREAMERINFOS_H

// Descriptions of the classes the writer stores (ROOT's streamer infos): class versions,
// member layouts and the checksums readers compare against their own dictionaries.
//
// The layouts are kept as tables in StreamerInfos.cc; the checksum of each class is computed
// from its table the way readers compute it (class name, base names, member names, member
// types with typedefs resolved, array dimensions and counter names), so a table that differs
// from the reader's class shows up as a checksum mismatch in the tests.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rootio/RootBuffer.h"

namespace rootio::detail {

  // Checksum of a collection class (e.g. "vector<int>"): the hash of its name.
  std::uint32_t nameHash(std::string_view name);

  // Version and checksum of a described class; throws for a class without a description.
  int classVersion(std::string_view className);
  std::uint32_t classChecksum(std::string_view className);
  bool isDescribed(std::string_view className);

  // Adds a class and everything its layout refers to (bases, member classes).
  void addClassClosure(std::string_view className, std::set<std::string>& classes);

  // Writes the "StreamerInfo" list: a TList of one TStreamerInfo per class.
  void writeStreamerInfoList(RootBuffer& buf, const std::set<std::string>& classes);

}  // namespace rootio::detail

#endif
