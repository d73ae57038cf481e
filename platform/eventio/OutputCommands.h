#ifndef PLATFORM_EVENTIO_OUTPUTCOMMANDS_H
#define PLATFORM_EVENTIO_OUTPUTCOMMANDS_H

// Which products an output keeps: rules "keep PATTERN" or "drop PATTERN", read in order, the
// last rule that matches a product deciding (a product no rule matches is dropped). A pattern
// is "*" (every product) or "type_label_instance_process", each field a glob with * and ?;
// fields left out match anything ("keep PCaloHits_g4SimHits" keeps every instance and process).
// The type is the persistent name of the product's type ("PCaloHits", "edmHepMCProduct", ...).
//
//   "outputCommands": [ "drop *", "keep PCaloHits_g4SimHits_*_*", "keep edmHepMCProduct_*_*_*" ]

#include <array>
#include <string>
#include <vector>

namespace edm::eventio {

  class OutputCommands {
  public:
    // `where` names the entry in messages; a malformed rule throws a configuration error.
    OutputCommands(const std::vector<std::string>& commands, const std::string& where);
    bool keep(const std::string& type, const std::string& label, const std::string& instance,
              const std::string& process) const;

    static bool globMatch(const char* pattern, const char* text);

  private:
    struct Rule {
      bool keep;
      std::array<std::string, 4> fields;
    };
    std::vector<Rule> rules_;
  };

}  // namespace edm::eventio

#endif
