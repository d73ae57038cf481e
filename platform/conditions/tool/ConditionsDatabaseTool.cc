// vexel-conddb: lists and dumps a conditions database file.
//
//   vexel-conddb list FILE          tags, their records, types and intervals of validity
//   vexel-conddb dump FILE [TAG]    every payload (of one tag) decoded, or its size when this
//                                   build has no printer for its type
//
// Exit code 0 on success, 1 when the file cannot be read, 2 for a wrong command line.

#include <iostream>
#include <string>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/PayloadPrinters.h"
#include "platform/framework/Exception.h"

namespace {

  int usage() {
    std::cerr << "usage: vexel-conddb list FILE\n"
                 "       vexel-conddb dump FILE [TAG]\n";
    return 2;
  }

  void list(const cond::ConditionsDatabase& db) {
    const auto tags = db.tags();
    std::cout << db.path() << ": " << tags.size() << " tag(s)\n";
    for (const auto& t : tags) {
      const auto iovs = db.iovs(t.name);
      std::cout << "tag " << t.name << "  record " << t.record << "  type " << t.objectType << "  time " << t.timeType
                << "  " << iovs.size() << " interval(s)\n";
      for (const auto& iov : iovs) {
        const auto p = db.payload(iov.payloadHash);
        std::cout << "  since " << iov.since << "  payload " << iov.payloadHash << "  " << p.data.size()
                  << " bytes  inserted " << iov.insertionTime << '\n';
      }
    }
  }

  // False when the tag is not in the file.
  bool dump(const cond::ConditionsDatabase& db, const std::string& only) {
    bool found = only.empty();
    for (const auto& t : db.tags()) {
      if (!only.empty() && t.name != only)
        continue;
      found = true;
      for (const auto& iov : db.iovs(t.name)) {
        const auto p = db.payload(iov.payloadHash);
        std::cout << "tag " << t.name << "  record " << t.record << "  since " << iov.since << "  payload " << p.hash
                  << '\n';
        if (const auto* printer = cond::findPayloadPrinter(p.objectType))
          std::cout << (*printer)(p);
        else
          std::cout << "  (" << p.objectType << ": " << p.data.size() << " bytes, no printer in this build)\n";
      }
    }
    return found;
  }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return usage();
  const std::string command = argv[1];
  if (!((command == "list" && argc == 3) || (command == "dump" && argc <= 4)))
    return usage();
  try {
    cond::ConditionsDatabase db(argv[2], cond::ConditionsDatabase::Mode::ReadOnly);
    if (command == "list") {
      list(db);
    } else if (!dump(db, argc == 4 ? argv[3] : "")) {
      std::cerr << "vexel-conddb: no tag '" << argv[3] << "' in " << argv[2] << '\n';
      return 1;
    }
  } catch (const vyr::Exception& e) {
    std::cerr << "vexel-conddb: " << e.category() << ": " << e.message() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "vexel-conddb: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
