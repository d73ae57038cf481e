#ifndef PLATFORM_FRAMEWORK_PARAMETERSET_H
#define PLATFORM_FRAMEWORK_PARAMETERSET_H

// Configuration of a module or plug-in: a JSON object of the job file.
//
//   double t = pset.getParameter<double>("threshold");
//   auto tag = pset.getParameter<edm::InputTag>("eeDigis");
//   auto sub = pset.getParameter<edm::ParameterSet>("ProcessorParameters");
//   int v = pset.getUntrackedParameter<int>("verbosity", 0);
//
// The getter's type decides how a value is read and checked. A missing or mistyped entry throws
// edm::Exception of the Configuration category naming the entry's full path in the job file
// ("modules.vfe.ProcessorParameters.threshold") and the expected type.
//
// Supported types: bool, int, unsigned, long, unsigned long, long long, unsigned long long,
// float, double, std::string, edm::InputTag, edm::ESInputTag, edm::FileInPath, edm::ParameterSet
// and std::vector of each.
//
// Tests build sets in code: `edm::ParameterSet p; p.addParameter<double>("threshold", 2.5);`

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/framework/FileInPath.h"
#include "platform/framework/InputTag.h"

namespace edm {

  class ParameterSet {
  public:
    using Json = nlohmann::ordered_json;

    ParameterSet();
    ParameterSet(const ParameterSet&);
    ParameterSet(ParameterSet&&) noexcept;
    ParameterSet& operator=(const ParameterSet&);
    ParameterSet& operator=(ParameterSet&&) noexcept;
    ~ParameterSet();

    // Limits on what a job file may hold: arrays and objects nested deeper than kMaxNesting in
    // one file, includes nested deeper than kMaxIncludeDepth files, and files larger than
    // kMaxFileBytes are refused, as are keys given twice in one object.
    static constexpr unsigned kMaxNesting = 200;
    static constexpr unsigned kMaxIncludeDepth = 64;
    static constexpr unsigned long long kMaxFileBytes = 64ull << 20;

    // Reads a job file (JSON with comments), resolving "@include" entries. A malformed file
    // throws a Configuration error naming the file, line and column.
    static ParameterSet fromFile(const std::string& path);
    // Parses JSON text; `source` names it in errors and `baseDir` resolves includes and data files.
    static ParameterSet fromJsonText(const std::string& text, const std::string& source = "<text>",
                                     const std::string& baseDir = "");

    template <typename T>
    T getParameter(const std::string& name) const;
    template <typename T>
    T getUntrackedParameter(const std::string& name) const {
      return getParameter<T>(name);
    }
    template <typename T>
    T getUntrackedParameter(const std::string& name, const T& defaultValue) const {
      return exists(name) ? getParameter<T>(name) : defaultValue;
    }
    template <typename T>
    requires std::is_same_v<T, std::string> T getUntrackedParameter(const std::string& name, const char* defaultValue)
    const { return exists(name) ? getParameter<T>(name) : T(defaultValue); }

    bool exists(const std::string& name) const;
    // True when the entry exists and reads as T.
    template <typename T>
    bool existsAs(const std::string& name, bool trackiness = true) const;

    // Entry names in file order, without the framework's own "@" entries.
    std::vector<std::string> getParameterNames() const;
    bool empty() const { return getParameterNames().empty(); }

    template <typename T>
    ParameterSet& addParameter(const std::string& name, const T& value);
    template <typename T>
    ParameterSet& addUntrackedParameter(const std::string& name, const T& value) {
      return addParameter<T>(name, value);
    }
    ParameterSet& addParameter(const std::string& name, const char* value) {
      return addParameter<std::string>(name, value);
    }
    bool eraseParameter(const std::string& name);

    bool operator==(const ParameterSet& other) const;
    bool operator!=(const ParameterSet& other) const { return !(*this == other); }

    // Where this set sits in the job file, for messages ("modules.vfe").
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // Folder against which relative data files are resolved first.
    const std::string& baseDir() const { return baseDir_; }
    void setBaseDir(std::string dir) { baseDir_ = std::move(dir); }

    std::string dump(int indent = 2) const;
    const Json& json() const;
    static ParameterSet fromJson(const Json& value, std::string path, std::string baseDir);

  private:
    std::string fullName(const std::string& name) const;
    const Json* find(const std::string& name) const;
    Json& mutableJson();

    std::shared_ptr<Json> value_;  // copy on write
    std::string path_;
    std::string baseDir_;
  };

}  // namespace edm

#endif
