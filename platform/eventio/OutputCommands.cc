/*
 * Turns rule text into keep or drop flags with four glob fields, and answers for one product
 * whether it is kept. The constructor checks and splits the rules once and stores them in the
 * order given. keep() then runs through that list, testing the four names with globMatch, and
 * changes nothing.
 */
#include "platform/eventio/OutputCommands.h"

#include <sstream>

#include "platform/framework/Exception.h"

namespace edm::eventio {

  bool OutputCommands::globMatch(const char* p, const char* t) {
    // Iterative matching with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*t) {
      if (*p == '*') {
        star = p++;
        resume = t;
      } else if (*p == '?' || *p == *t) {
        ++p, ++t;
      } else if (star) {
        // On a mismatch the last star takes one more character and matching restarts after it.
        // With "a*c" on "abcc", the c first matches at index 2, but text remains, so the star
        // grows and c matches at index 3.
        p = star + 1;
        t = ++resume;
      } else {
        return false;
      }
    }
    while (*p == '*')
      ++p;
    return *p == 0;
  }

  OutputCommands::OutputCommands(const std::vector<std::string>& commands, const std::string& where) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      std::istringstream in(commands[i]);
      std::string action, pattern, extra;
      in >> action >> pattern >> extra;
      const std::string entry = where + "[" + std::to_string(i) + "] '" + commands[i] + "'";
      if ((action != "keep" && action != "drop") || pattern.empty() || !extra.empty())
        throw Exception(errors::Configuration) << entry << ": a rule is \"keep PATTERN\" or \"drop PATTERN\"";
      Rule rule{action == "keep", {"*", "*", "*", "*"}};
      if (pattern != "*") {
        std::size_t field = 0, start = 0;
        for (;;) {
          // Each underscore ends a field, and an empty field matches only an empty name: "keep
          // A__B" asks for an empty label.
          const std::size_t end = pattern.find('_', start);
          if (field == 4)
            throw Exception(errors::Configuration)
                << entry << ": a pattern has at most four fields, type_label_instance_process";
          rule.fields[field++] = pattern.substr(start, end == std::string::npos ? end : end - start);
          if (end == std::string::npos)
            break;
          start = end + 1;
        }
      }
      rules_.push_back(std::move(rule));
    }
  }

  bool OutputCommands::keep(const std::string& type, const std::string& label, const std::string& instance,
                            const std::string& process) const {
    const std::string* names[4] = {&type, &label, &instance, &process};
    bool kept = false;
    // There is no early exit, because a later match overrides an earlier one.
    for (const Rule& r : rules_) {
      bool match = true;
      for (int f = 0; f < 4 && match; ++f)
        match = globMatch(r.fields[f].c_str(), names[f]->c_str());
      if (match)
        kept = r.keep;
    }
    return kept;
  }

}  // namespace edm::eventio
