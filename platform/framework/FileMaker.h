#ifndef PLATFORM_FRAMEWORK_FILEMAKER_H
#define PLATFORM_FRAMEWORK_FILEMAKER_H

// The command line shared by the programs that write committed data files (mappings, dose maps)
// from the detector description:
//
//   maker [--check] INPUT... OUTPUT...
//
//   int main(int argc, char** argv) {
//     return edm::runFileMaker(argc, argv, "DESCRIPTION.json MODULES.txt LINKS.txt", 3, [](const auto& args) {
//       const Tables t = make(args[0]);
//       return std::vector<edm::MadeFile>{{args[1], t.modules}, {args[2], t.links}};
//     });
//   }
//
// The maker gets the arguments after "--check" and returns each output's path and text. Without
// --check the outputs are written; with it they are compared with the files, and the program
// exits 1 naming each file that differs (a test keeps the committed files up to date this way).
// A wrong argument count exits 2 with the usage; an exception of the maker exits 1 with its text.

#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace edm {

  struct MadeFile {
    std::string path;
    std::string text;
  };

  inline int runFileMaker(int argc, char** argv, const std::string& usage, std::size_t nArgs,
                          const std::function<std::vector<MadeFile>(const std::vector<std::string>&)>& make) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool check = !args.empty() && args[0] == "--check";
    if (check)
      args.erase(args.begin());
    if (args.size() != nArgs) {
      std::cerr << "usage: " << argv[0] << " [--check] " << usage << "\n";
      return 2;
    }
    try {
      const std::vector<MadeFile> files = make(args);
      bool same = true;
      for (const auto& f : files) {
        if (!check) {
          std::ofstream(f.path, std::ios::binary) << f.text;
          continue;
        }
        std::ifstream in(f.path, std::ios::binary);
        std::ostringstream current;
        current << in.rdbuf();
        if (current.str() != f.text) {
          std::cerr << f.path << " differs from what " << args[0] << " gives; run the maker to rewrite it\n";
          same = false;
        }
      }
      return same ? 0 : 1;
    } catch (const std::exception& e) {
      std::cerr << argv[0] << ": " << e.what() << '\n';
      return 1;
    }
  }

}  // namespace edm

#endif
