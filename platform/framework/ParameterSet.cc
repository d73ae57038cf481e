/*
 * Turns JSON job files into typed, checked parameters and back. Text is screened for nesting
 * depth, parsed with a check for repeated keys, and has its "@include" entries merged away before
 * it becomes a ParameterSet, so lookups see plain values. Each typed read then goes through the
 * Codec chosen by the requested type, which either returns a value or throws an error naming the
 * entry's full path; writes use the same Codec in the other direction. Copies of a set share one
 * JSON tree until one of them is written to. The data roots used to find files are shared by the
 * whole process and guarded by a mutex.
 */
#include "platform/framework/ParameterSet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/framework/Exception.h"
#include "platform/framework/JobFiles.h"
#include "platform/framework/TypeName.h"

namespace edm {

  using Json = ParameterSet::Json;

  namespace {

    [[noreturn]] void missing(const std::string& full, const std::string& type) {
      throw Exception(errors::Configuration) << "parameter '" << full << "' is missing (expected " << type << ")";
    }

    // Shows the JSON type and the value, cut so that an error stays on one readable line: a dump
    // of 61 characters becomes its first 57 plus three dots, 60 in all.
    std::string describe(const Json& v) {
      std::string text = v.dump();
      if (text.size() > 60)
        text = text.substr(0, 57) + "...";
      return std::string(v.type_name()) + " " + text;
    }

    // Being [[noreturn]], it lets the decoders below end in a call to it without a return
    // statement. `why` is optional and adds a reason in parentheses.
    [[noreturn]] void mistyped(const std::string& full, const std::string& type, const Json& v,
                               const char* why = nullptr) {
      Exception e(errors::Configuration);
      e << "parameter '" << full << "' has the wrong type: expected " << type << ", found " << describe(v);
      if (why)
        e << " (" << why << ")";
      throw e;
    }

    // Reads one value of type T from a JSON node; `full` names it in errors.
    template <typename T>
    struct Codec;

    // The JSON library holds a number as unsigned, signed or floating point, and decode handles
    // each form in turn. The parser stores 7 as unsigned, -7 as signed and 7.0 or 7e0 as floating
    // point; a signed C++ value passed to addParameter is stored as signed even when positive.
    template <typename T>
    struct IntegerCodec {
      static std::string name() { return typeName<T>(); }
      static T decode(const Json& v, const std::string& full, const std::string&) {
        // Must come before the signed test, because is_number_integer() is also true for unsigned
        // values. Read as long long, a number above that type's maximum would turn negative.
        if (v.is_number_unsigned()) {
          auto u = v.get<unsigned long long>();
          if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            mistyped(full, name(), v, "out of range");
          return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
          auto i = v.get<long long>();
          if constexpr (std::is_unsigned_v<T>) {
            // Without this test the cast would wrap: -1 read as a 32-bit unsigned would become
            // 4294967295.
            if (i < 0)
              mistyped(full, name(), v, "negative value for an unsigned parameter");
          } else {
            if (i < static_cast<long long>(std::numeric_limits<T>::min()) ||
                i > static_cast<long long>(std::numeric_limits<T>::max()))
              mistyped(full, name(), v, "out of range");
          }
          return static_cast<T>(i);
        }
        // Whole numbers written with a point or exponent are accepted, so 1e3 reads as 1000, while
        // 2.5 is refused.
        if (v.is_number_float()) {
          double d = v.get<double>();
          if (std::floor(d) != d)
            mistyped(full, name(), v, "fractional value for an integer parameter");
          if constexpr (std::is_unsigned_v<T>) {
            if (d < 0)
              mistyped(full, name(), v, "negative value for an unsigned parameter");
          }
          // 2^digits is the first whole number above the type's maximum, and exact in double;
          // comparing with the maximum converted to double would let 2^digits itself through.
          const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
          // For a 32-bit int the limit is 2147483648: 2147483647.0 passes, 2147483648.0 fails, and
          // -2147483648.0 passes because it equals -limit. The range has to be checked before the
          // cast, since converting a double that does not fit is undefined behaviour.
          if (!(d < limit) || (std::is_signed_v<T> && d < -limit))
            mistyped(full, name(), v, "out of range");
          return static_cast<T>(d);
        }
        mistyped(full, name(), v);
      }
      static Json encode(const T& x) { return Json(x); }
    };

    // Codec has no general definition, so a type without a specialization does not compile. long
    // and long long are distinct types even where their sizes match, hence one specialization for
    // each.
    template <>
    struct Codec<int> : IntegerCodec<int> {};
    template <>
    struct Codec<unsigned> : IntegerCodec<unsigned> {};
    template <>
    struct Codec<long> : IntegerCodec<long> {};
    template <>
    struct Codec<unsigned long> : IntegerCodec<unsigned long> {};
    template <>
    struct Codec<long long> : IntegerCodec<long long> {};
    template <>
    struct Codec<unsigned long long> : IntegerCodec<unsigned long long> {};

    // Any JSON number is accepted, so an entry written as 3 reads as 3.0. Strings are accepted
    // only in the few spellings of non-finite values listed in decode, and the match is
    // case-sensitive.
    template <typename T>
    struct FloatCodec {
      static std::string name() { return typeName<T>(); }
      static T decode(const Json& v, const std::string& full, const std::string&) {
        if (v.is_number())
          return static_cast<T>(v.get<double>());
        // JSON has no infinities or NaN; they are written as strings.
        if (v.is_string()) {
          const auto& s = v.get_ref<const std::string&>();
          if (s == "inf" || s == "+inf" || s == "Infinity")
            return std::numeric_limits<T>::infinity();
          if (s == "-inf" || s == "-Infinity")
            return -std::numeric_limits<T>::infinity();
          if (s == "nan" || s == "NaN")
            return std::numeric_limits<T>::quiet_NaN();
        }
        mistyped(full, name(), v);
      }
      // Non-finite values become the strings that decode understands, so they survive a write and
      // a read; as plain numbers the library would dump them as null.
      static Json encode(const T& x) {
        if (std::isnan(x))
          return Json("nan");
        if (std::isinf(x))
          return Json(x > 0 ? "inf" : "-inf");
        // Widening a float to double is exact, so casting back on reading gives the same float.
        return Json(static_cast<double>(x));
      }
    };
    template <>
    struct Codec<double> : FloatCodec<double> {};
    template <>
    struct Codec<float> : FloatCodec<float> {};

    // Strict on purpose of type: 0, 1 and "true" are refused, only the JSON literals true and
    // false pass.
    template <>
    struct Codec<bool> {
      static std::string name() { return "bool"; }
      static bool decode(const Json& v, const std::string& full, const std::string&) {
        if (!v.is_boolean())
          mistyped(full, name(), v);
        return v.get<bool>();
      }
      static Json encode(bool x) { return Json(x); }
    };

    template <>
    struct Codec<std::string> {
      static std::string name() { return "string"; }
      static std::string decode(const Json& v, const std::string& full, const std::string&) {
        if (!v.is_string())
          mistyped(full, name(), v);
        return v.get<std::string>();
      }
      static Json encode(const std::string& x) { return Json(x); }
    };

    template <>
    struct Codec<InputTag> {
      static std::string name() { return "InputTag"; }
      static InputTag decode(const Json& v, const std::string& full, const std::string&) {
        if (!v.is_string())
          mistyped(full, name(), v);
        // A failure to build the tag is reported again as a wrong-type error with the message as
        // its reason, so that the user sees which parameter held the bad tag.
        try {
          return InputTag(v.get<std::string>());
        } catch (const vyr::Exception& e) {
          mistyped(full, name(), v, e.message().c_str());
        }
      }
      static Json encode(const InputTag& x) { return Json(x.encode()); }
    };

    template <>
    struct Codec<ESInputTag> {
      static std::string name() { return "ESInputTag"; }
      static ESInputTag decode(const Json& v, const std::string& full, const std::string&) {
        if (!v.is_string())
          mistyped(full, name(), v);
        return ESInputTag(v.get<std::string>());
      }
      static Json encode(const ESInputTag& x) { return Json(x.encode()); }
    };

    // Decoding searches the disk, so the outcome depends on which files exist at the time of the
    // call, and a successful read also records the file as a job input.
    template <>
    struct Codec<FileInPath> {
      static std::string name() { return "FileInPath"; }
      static FileInPath decode(const Json& v, const std::string& full, const std::string& baseDir) {
        if (!v.is_string())
          mistyped(full, name(), v);
        // Keeps the FileInPathError category, unlike the Configuration errors of the other codecs,
        // and puts the parameter's name in front of the message.
        try {
          return FileInPath(v.get<std::string>(), baseDir);
        } catch (const Exception& e) {
          throw Exception(errors::FileInPathError) << "parameter '" << full << "': " << e.message();
        }
      }
      // The full path is preferred so that reading the entry back finds the same file without
      // depending on the base folder or data roots; the relative name serves when no full path is
      // set.
      static Json encode(const FileInPath& x) { return Json(x.fullPath().empty() ? x.relativePath() : x.fullPath()); }
    };

    // The nested set gets the entry's full name as its path, so an error inside it still names the
    // whole route: "vfe" read from a set at "modules" has the path "modules.vfe". Encoding keeps
    // only the values; path and base folder are given afresh on the next read.
    template <>
    struct Codec<ParameterSet> {
      static std::string name() { return "ParameterSet"; }
      static ParameterSet decode(const Json& v, const std::string& full, const std::string& baseDir) {
        if (!v.is_object())
          mistyped(full, name(), v);
        // fromJson copies the subtree, so later changes to the nested set do not reach the set it
        // was read from.
        return ParameterSet::fromJson(v, full, baseDir);
      }
      static Json encode(const ParameterSet& x) { return x.json(); }
    };

    // Elements are decoded by their own codec under an indexed name, so a bad third entry of
    // "cuts" is reported as "cuts[2]". The first bad element aborts the read. An empty array gives
    // an empty vector, and a lone value is not taken as a list of one.
    template <typename T>
    struct Codec<std::vector<T>> {
      static std::string name() { return "vector<" + Codec<T>::name() + ">"; }
      static std::vector<T> decode(const Json& v, const std::string& full, const std::string& baseDir) {
        if (!v.is_array())
          mistyped(full, name(), v);
        std::vector<T> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
          out.push_back(Codec<T>::decode(v[i], full + "[" + std::to_string(i) + "]", baseDir));
        return out;
      }
      static Json encode(const std::vector<T>& x) {
        Json a = Json::array();
        for (const auto& e : x)
          a.push_back(Codec<T>::encode(e));
        return a;
      }
    };

    // --- job files and includes ---------------------------------------------------------

    std::pair<std::size_t, std::size_t> lineColumn(const std::string& text, std::size_t byte) {
      std::size_t line = 1, col = 1;
      for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
          ++line;
          col = 1;
        } else {
          ++col;
        }
      }
      return {line, col};
    }

    // Where the nesting of arrays and objects first goes deeper than the limit (past comments and
    // strings), or npos. The parser and every walk over the values are then safe from deep input.
    std::size_t tooDeep(const std::string& text, unsigned limit) {
      unsigned depth = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
          // A backslash skips the character after it, so an escaped quote does not end the string.
          // An unterminated string simply runs to the end and is left for the parser to report.
          for (++i; i < text.size() && text[i] != '"'; ++i)
            i += text[i] == '\\';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
          // Stops on the newline, which the loop then steps over. A comment that reaches the end
          // of the text leaves nothing more to nest.
          i = text.find('\n', i);
          if (i == std::string::npos)
            return i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
          i = text.find("*/", i + 2);
          if (i == std::string::npos)
            return i;
          // Moves onto the closing slash, so the loop continues after it. Otherwise that slash
          // could pair with a following '/' or '*' and look like a new comment.
          ++i;
        } else if (c == '[' || c == '{') {
          // With a limit of 200, the 200th open bracket passes and the 201st is returned.
          if (++depth > limit)
            return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
          // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter;
          // the parser reports such a bracket later.
          --depth;
        }
      }
      return std::string::npos;
    }

    // Refuses a key given twice in one object (the parser would keep the last one silently).
    struct DuplicateKeyCheck {
      // The parser reports events in document order, so these two stacks grow and shrink together
      // with the nesting, and back() belongs to the innermost open value.
      std::vector<std::set<std::string>> open;  // keys of each open object
      std::vector<std::string> where;           // the key under which each value opened
      std::string lastKey;
      std::string source;
      bool operator()(int, nlohmann::json::parse_event_t event, Json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start || event == E::array_start) {
          where.push_back(lastKey);
          // Arrays get a set too, though they have no keys, so that every end event can pop one
          // entry from both stacks.
          open.emplace_back();
        } else if (event == E::object_end || event == E::array_end) {
          open.pop_back();
          where.pop_back();
        } else if (event == E::key) {
          lastKey = parsed.get<std::string>();
          // insert() reports false when the key is already in the set of the innermost object; the
          // same key in another object is fine.
          if (!open.back().insert(lastKey).second) {
            std::string path;
            // Starts at 1 because entry 0 is the outermost value, which opened before any key. A
            // repeat inside {"modules": {"vfe": {...}}} finds "", "modules", "vfe" and gives
            // "modules.vfe".
            for (std::size_t i = 1; i < where.size(); ++i)
              path += (path.empty() ? "" : ".") + where[i];
            throw Exception(errors::Configuration) << source << ": key '" << lastKey << "' appears twice in "
                                                   << (path.empty() ? "the top object" : "object '" + path + "'");
          }
        }
        // Returning false would make the parser discard the value.
        return true;
      }
    };

    // Turns each kind of parser failure into a Configuration error that starts with the source
    // name. Depth is checked first, so a tree beyond the limit is never built. The error thrown
    // for a repeated key is no library exception and passes the handlers unchanged.
    Json parseText(const std::string& text, const std::string& source) {
      const std::size_t deep = tooDeep(text, ParameterSet::kMaxNesting);
      if (deep != std::string::npos) {
        auto [line, col] = lineColumn(text, deep);
        throw Exception(errors::Configuration)
            << source << ":" << line << ":" << col << ": malformed job file: arrays and objects nest deeper than "
            << ParameterSet::kMaxNesting << " levels";
      }
      try {
        // std::ref makes the parser call this very object, so its stacks are not copied along with
        // the callback.
        DuplicateKeyCheck check{{}, {}, {}, source};
        return Json::parse(text, std::ref(check), true, /*ignore_comments=*/true);
      } catch (const nlohmann::json::parse_error& e) {
        // The parser's byte index points one past the offending character.
        auto [line, col] = lineColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string what = e.what();
        // Drops the library's bracketed identifier. That prefix spells it "parse_error" with an
        // underscore, so the search with a space lands on the readable part.
        auto pos = what.find("parse error");
        throw Exception(errors::Configuration)
            << source << ":" << line << ":" << col
            << ": malformed job file: " << (pos == std::string::npos ? what : what.substr(pos));
      } catch (const nlohmann::json::exception& e) {
        // A number too large for a double: the library names the literal, which gives the line.
        std::string what = e.what();
        // In a message such as "number overflow parsing '1e999'" the text between the quotes is
        // 1e999, which is then looked up in the job text. Only a line is given, taken from the
        // first place the literal occurs.
        const auto q = what.find('\'');
        const auto literal = q == std::string::npos ? std::string()
                                                    : what.substr(q + 1, what.find('\'', q + 1) - q - 1);
        const auto at = literal.empty() ? std::string::npos : text.find(literal);
        Exception err(errors::Configuration);
        err << source;
        if (at != std::string::npos)
          err << ":" << lineColumn(text, at).first;
        throw err << ": malformed job file: " << what.substr(what.find(']') + 2);
      }
    }

    // Reads a job file or an included file: a regular file of a sensible size, nothing else.
    std::string readFile(const std::string& path) {
      // The error_code overloads keep std::filesystem from throwing its own exceptions, so
      // failures surface as Configuration errors that name the file.
      std::error_code ec;
      const auto status = std::filesystem::status(path, ec);
      if (ec || !std::filesystem::exists(status))
        throw Exception(errors::Configuration) << "cannot open job file '" << path << "': no such file";
      if (!std::filesystem::is_regular_file(status))
        throw Exception(errors::Configuration) << "cannot read job file '" << path << "': not a regular file";
      // Checked before reading, so an oversized file is not loaded into memory. A file of exactly
      // the limit, 67108864 bytes, is accepted; if the size cannot be determined the limit is not
      // applied.
      const auto size = std::filesystem::file_size(path, ec);
      if (!ec && size > ParameterSet::kMaxFileBytes)
        throw Exception(errors::Configuration) << "cannot read job file '" << path << "': " << size
                                               << " bytes, more than the limit of " << ParameterSet::kMaxFileBytes;
      std::ifstream in(path, std::ios::binary);
      if (!in)
        throw Exception(errors::Configuration) << "cannot open job file '" << path << "'";
      // Recorded only after the file has opened. Included files also come through here, so they
      // are noted as inputs as well.
      jobfiles::noteInput(path);
      std::ostringstream os;
      os << in.rdbuf();
      return os.str();
    }

    // Declared early because loadIncluded and resolveIncludes call each other. `active` holds the
    // canonical paths of the included files being expanded right now, from the outermost to the
    // current one.
    void resolveIncludes(Json& node, const std::filesystem::path& dir, const std::string& source,
                         std::set<std::string>& active);

    Json loadIncluded(const std::string& name, const std::filesystem::path& dir, const std::string& source,
                      std::set<std::string>& active) {
      std::filesystem::path p(name);
      if (p.is_relative())
        p = dir / p;
      std::error_code ec;
      // Different spellings such as "a.json" and "sub/../a.json" must compare equal, or a cycle
      // could go unnoticed until the depth limit.
      auto canonical = std::filesystem::weakly_canonical(p, ec).string();
      if (!std::filesystem::exists(p))
        throw Exception(errors::Configuration) << source << ": \"@include\" names '" << name
                                               << "', which does not exist (looked for " << p.string() << ")";
      if (active.count(canonical))
        throw Exception(errors::Configuration) << source << ": \"@include\" of '" << name << "' includes itself";
      // Each level of inclusion adds one entry to `active`, so with a limit of 64 the 65th nested
      // file is refused.
      if (active.size() >= ParameterSet::kMaxIncludeDepth)
        throw Exception(errors::Configuration)
            << source << ": \"@include\" of '" << name << "': includes nest deeper than "
            << ParameterSet::kMaxIncludeDepth << " files";
      Json included = parseText(readFile(p.string()), p.string());
      if (!included.is_object())
        throw Exception(errors::Configuration) << p.string() << ": an included file must hold one JSON object";
      // The path is active only while its own includes are resolved. Erasing it afterwards lets
      // two sibling entries include the same file; only a file that leads back to itself is
      // refused. If resolving throws, the erase is skipped, but the whole load is abandoned with
      // the set.
      active.insert(canonical);
      // The folder passed on is that of the included file, so its relative includes are looked up
      // beside it and not beside the job file.
      resolveIncludes(included, p.parent_path(), p.string(), active);
      active.erase(canonical);
      return included;
    }

    // Works from the inside out: nested values first, then this node's own "@include". Files it
    // loads come back already resolved, so the merged object needs no second walk.
    void resolveIncludes(Json& node, const std::filesystem::path& dir, const std::string& source,
                         std::set<std::string>& active) {
      if (node.is_array()) {
        for (auto& e : node)
          resolveIncludes(e, dir, source, active);
        return;
      }
      if (!node.is_object())
        return;
      for (auto& [key, value] : node.items())
        if (key != "@include")
          resolveIncludes(value, dir, source, active);
      auto inc = node.find("@include");
      if (inc == node.end())
        return;
      // An empty list is valid: it names no files, and the entry just disappears in the merge.
      std::vector<std::string> names;
      if (inc->is_string())
        names.push_back(inc->get<std::string>());
      else if (inc->is_array() && std::all_of(inc->begin(), inc->end(), [](const Json& j) { return j.is_string(); }))
        for (const auto& j : *inc)
          names.push_back(j.get<std::string>());
      else
        throw Exception(errors::Configuration) << source << ": \"@include\" must be a file name or a list of them";
      // The included objects come first, in order; the local entries override them.
      Json merged = Json::object();
      // The merge is by whole entries, not deep: an object given both in the include and locally
      // is replaced entirely by the local one. With {"a": 1, "b": 2} included and a local "b": 3,
      // the result is {"a": 1, "b": 3}; an overridden key keeps its first position. Among several
      // files a later one wins.
      for (const auto& n : names) {
        Json included = loadIncluded(n, dir, source, active);
        for (auto& [k, v] : included.items())
          merged[k] = v;
      }
      for (auto& [k, v] : node.items())
        if (k != "@include")
          merged[k] = v;
      // Comes last because `inc` and the loop above still refer to the old contents of node.
      node = std::move(merged);
    }

  }  // namespace

  // Starts with an empty object instead of null, so every method can dereference value_ at once.
  ParameterSet::ParameterSet() : value_(std::make_shared<Json>(Json::object())) {}
  // Copies share the JSON tree; mutableJson separates them at the first write.
  ParameterSet::ParameterSet(const ParameterSet&) = default;
  // A moved-from set holds no tree, so it must be assigned again before its entries are used.
  ParameterSet::ParameterSet(ParameterSet&&) noexcept = default;
  ParameterSet& ParameterSet::operator=(const ParameterSet&) = default;
  ParameterSet& ParameterSet::operator=(ParameterSet&&) noexcept = default;
  ParameterSet::~ParameterSet() = default;

  // Copies the value and does not check that it is an object; both callers here do so first.
  ParameterSet ParameterSet::fromJson(const Json& value, std::string path, std::string baseDir) {
    ParameterSet p;
    p.value_ = std::make_shared<Json>(value);
    p.path_ = std::move(path);
    p.baseDir_ = std::move(baseDir);
    return p;
  }

  ParameterSet ParameterSet::fromJsonText(const std::string& text, const std::string& source,
                                          const std::string& baseDir) {
    Json j = parseText(text, source);
    if (!j.is_object())
      throw Exception(errors::Configuration) << source << ": a job file must hold one JSON object";
    // Starts empty: the outermost text is not on the list of active files, only what it includes.
    std::set<std::string> active;
    // An empty baseDir means the current folder for includes only. The set itself stores the empty
    // string, and its data files are then searched in the data roots alone.
    resolveIncludes(j, baseDir.empty() ? std::filesystem::current_path() : std::filesystem::path(baseDir), source,
                    active);
    return fromJson(j, "", baseDir);
  }

  ParameterSet ParameterSet::fromFile(const std::string& path) {
    // Made absolute so that data files still resolve after a change of the working folder, while
    // messages keep the path as the caller wrote it.
    auto dir = std::filesystem::absolute(path).parent_path().string();
    return fromJsonText(readFile(path), path, dir);
  }

  const Json& ParameterSet::json() const { return *value_; }

  // Every change to the tree must go through here: it first clones a tree that other sets share,
  // which would otherwise change with this one. Pointers and references obtained earlier may then
  // refer to the old tree.
  Json& ParameterSet::mutableJson() {
    if (value_.use_count() > 1)
      value_ = std::make_shared<Json>(*value_);
    return *value_;
  }

  std::string ParameterSet::fullName(const std::string& name) const {
    return path_.empty() ? name : path_ + "." + name;
  }

  // Looks up one key of this object; a dotted name is not split into levels. The pointer is good
  // only until the set is next changed.
  const Json* ParameterSet::find(const std::string& name) const {
    auto it = value_->find(name);
    return it == value_->end() ? nullptr : &*it;
  }

  // An entry holding JSON null counts as existing, so getUntrackedParameter does not fall back to
  // its default for it but tries to decode it.
  bool ParameterSet::exists(const std::string& name) const { return find(name) != nullptr; }

  std::vector<std::string> ParameterSet::getParameterNames() const {
    std::vector<std::string> names;
    for (auto it = value_->begin(); it != value_->end(); ++it)
      if (!it.key().starts_with('@'))
        names.push_back(it.key());
    return names;
  }

  // Returns whether an entry was removed. A shared tree is cloned even when the name is absent.
  bool ParameterSet::eraseParameter(const std::string& name) { return mutableJson().erase(name) > 0; }

  // Compares values only; path and base folder do not count. The ordered JSON type compares
  // entries in sequence, so the same entries in another order are unequal.
  bool ParameterSet::operator==(const ParameterSet& other) const { return *value_ == *other.value_; }

  std::string ParameterSet::dump(int indent) const { return value_->dump(indent); }

  // Decodes afresh on each call and caches nothing, so reading a FileInPath repeats the disk
  // search.
  template <typename T>
  T ParameterSet::getParameter(const std::string& name) const {
    const Json* v = find(name);
    if (!v)
      missing(fullName(name), Codec<T>::name());
    return Codec<T>::decode(*v, fullName(name), baseDir_);
  }

  // Runs the full decode and discards the result, so it agrees with getParameter on ranges and
  // file lookups too, at the same cost. The bool argument is ignored.
  template <typename T>
  bool ParameterSet::existsAs(const std::string& name, bool) const {
    const Json* v = find(name);
    if (!v)
      return false;
    try {
      Codec<T>::decode(*v, fullName(name), baseDir_);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

  // Replaces an existing entry in place or appends a new one, and returns the set so that calls
  // can be chained.
  template <typename T>
  ParameterSet& ParameterSet::addParameter(const std::string& name, const T& value) {
    mutableJson()[name] = Codec<T>::encode(value);
    return *this;
  }

// The template bodies live in this file, so other files can link only against the types
// instantiated here, each alone and as a vector. A new type needs a Codec and a line below.
#define PSET_INSTANTIATE(T)                                                                     \
  template T ParameterSet::getParameter<T>(const std::string&) const;                           \
  template bool ParameterSet::existsAs<T>(const std::string&, bool) const;                      \
  template ParameterSet& ParameterSet::addParameter<T>(const std::string&, const T&);           \
  template std::vector<T> ParameterSet::getParameter<std::vector<T>>(const std::string&) const; \
  template bool ParameterSet::existsAs<std::vector<T>>(const std::string&, bool) const;         \
  template ParameterSet& ParameterSet::addParameter<std::vector<T>>(const std::string&, const std::vector<T>&);

  PSET_INSTANTIATE(bool)
  PSET_INSTANTIATE(int)
  PSET_INSTANTIATE(unsigned)
  PSET_INSTANTIATE(long)
  PSET_INSTANTIATE(unsigned long)
  PSET_INSTANTIATE(long long)
  PSET_INSTANTIATE(unsigned long long)
  PSET_INSTANTIATE(float)
  PSET_INSTANTIATE(double)
  PSET_INSTANTIATE(std::string)
  PSET_INSTANTIATE(InputTag)
  PSET_INSTANTIATE(ESInputTag)
  PSET_INSTANTIATE(FileInPath)
  PSET_INSTANTIATE(ParameterSet)
#undef PSET_INSTANTIATE

  // --- input tags and file-in-path --------------------------------------------------------

  InputTag::InputTag(const std::string& encoded) {
    // Empty fields are kept, since position decides meaning: "a::P" splits into "a", "" and "P".
    // Even an empty string yields one part, so parts[0] exists, and "a:b:c:" counts as four fields
    // and is refused.
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
      auto pos = encoded.find(':', start);
      parts.push_back(encoded.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
      if (pos == std::string::npos)
        break;
      start = pos + 1;
    }
    if (parts.size() > 3)
      throw Exception(errors::Configuration)
          << "input tag '" << encoded << "' has more than three fields (label:instance:process)";
    label_ = parts[0];
    if (parts.size() > 1)
      instance_ = parts[1];
    if (parts.size() > 2)
      process_ = parts[2];
  }

  std::string InputTag::encode() const {
    std::string s = label_;
    // An empty instance still needs its colon when a process follows, or the process would be read
    // back as the instance: label "a" with process "P" gives "a::P". Trailing empty fields are
    // dropped.
    if (!instance_.empty() || !process_.empty())
      s += ":" + instance_;
    if (!process_.empty())
      s += ":" + process_;
    return s;
  }

  ESInputTag::ESInputTag(const std::string& encoded) {
    // Only the first colon splits, so "m:d:e" gives module "m" and data "d:e". Without a colon the
    // whole text is the data part.
    auto pos = encoded.find(':');
    if (pos == std::string::npos) {
      data_ = encoded;
    } else {
      module_ = encoded.substr(0, pos);
      data_ = encoded.substr(pos + 1);
    }
  }

  namespace {
    // Function-local statics are created on first use, so the mutex and the list are ready even
    // when called during the start-up of other static objects.
    std::mutex& rootsMutex() {
      static std::mutex m;
      return m;
    }
    std::vector<std::string>& roots() {
      static std::vector<std::string> r{VEXEL_SOURCE_DIR};
      return r;
    }
  }  // namespace

  // Replaces the whole list, including the built-in default root.
  void FileInPath::setDataRoots(std::vector<std::string> r) {
    std::lock_guard<std::mutex> lock(rootsMutex());
    roots() = std::move(r);
  }
  // Returns a copy made under the lock, so callers can loop over it while another thread sets new
  // roots.
  std::vector<std::string> FileInPath::dataRoots() {
    std::lock_guard<std::mutex> lock(rootsMutex());
    return roots();
  }

  // Resolves the name at construction: the object either refers to a regular file that was found
  // or the constructor throws. An absolute path is tried alone. With base folder /job and root
  // /data, the name x.txt is tried as /job/x.txt and then /data/x.txt, and the first hit wins.
  FileInPath::FileInPath(const std::string& path, const std::string& baseDir) : relative_(path) {
    namespace fs = std::filesystem;
    if (path.empty())
      throw Exception(errors::FileInPathError) << "empty file name";
    std::vector<fs::path> tried;
    fs::path p(path);
    if (p.is_absolute()) {
      tried.push_back(p);
    } else {
      if (!baseDir.empty())
        tried.push_back(fs::path(baseDir) / p);
      for (const auto& r : dataRoots())
        tried.push_back(fs::path(r) / p);
    }
    for (const auto& t : tried) {
      // With an error code, a candidate that cannot be examined counts as not found and the search
      // moves on.
      std::error_code ec;
      if (fs::is_regular_file(t, ec)) {
        // Removes "." and ".." by text alone, without following symbolic links.
        full_ = fs::absolute(t).lexically_normal().string();
        jobfiles::noteInput(full_);
        return;
      }
    }
    // Lists every place tried, in search order, so the user can see which base folder and roots
    // were in effect.
    Exception e(errors::FileInPathError);
    e << "data file '" << path << "' not found; looked in:";
    for (const auto& t : tried)
      e << " " << t.string();
    throw e;
  }

}  // namespace edm
