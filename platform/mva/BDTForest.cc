#include "platform/mva/BDTForest.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include <zlib.h>
#include <pugixml.hpp>

#include "platform/framework/Exception.h"

namespace vyr::mva {

  namespace {

    constexpr const char* kCategory = "MVAWeightFile";

    // Builds the exception for a fault of the file `origin`.
    vyr::Exception fault(const std::string& origin) {
      vyr::Exception e(kCategory);
      e << "weight file '" << origin << "': ";
      return e;
    }

    std::string trim(std::string_view s) {
      const char* ws = " \t\r\n";
      const auto b = s.find_first_not_of(ws);
      if (b == std::string_view::npos)
        return {};
      const auto e = s.find_last_not_of(ws);
      return std::string(s.substr(b, e - b + 1));
    }

    std::string lower(std::string s) {
      for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }

    // Number parsing: the whole attribute (surrounding blanks allowed) must be one number; a
    // value too large for the type is refused.
    template <typename T, typename Convert>
    bool parseReal(const char* text, T& out, Convert convert) {
      const std::string s = trim(text);
      if (s.empty())
        return false;
      char* end = nullptr;
      errno = 0;
      const T v = convert(s.c_str(), &end);
      if (end != s.c_str() + s.size())
        return false;
      if (errno == ERANGE && std::isinf(v))
        return false;
      out = v;
      return true;
    }

    bool parseFloat(const char* text, float& out) {
      return parseReal(text, out, [](const char* s, char** end) { return std::strtof(s, end); });
    }

    bool parseDouble(const char* text, double& out) {
      return parseReal(text, out, [](const char* s, char** end) { return std::strtod(s, end); });
    }

    bool parseLong(const char* text, long& out) {
      const std::string s = trim(text);
      if (s.empty())
        return false;
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(s.c_str(), &end, 10);
      if (end != s.c_str() + s.size() || errno == ERANGE)
        return false;
      out = v;
      return true;
    }

    std::optional<bool> parseBool(const std::string& text) {
      const std::string s = lower(trim(text));
      if (s == "true" || s == "t" || s == "1" || s == "yes" || s == "y")
        return true;
      if (s == "false" || s == "f" || s == "0" || s == "no" || s == "n")
        return false;
      return std::nullopt;
    }

    // Reads a file whole; gzip-compressed files are inflated, plain ones read as they are.
    std::string readFile(const std::string& path) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec))
        throw fault(path) << "no such file";
      gzFile in = gzopen(path.c_str(), "rb");
      if (in == nullptr)
        throw fault(path) << "cannot be opened: " << std::strerror(errno);
      std::string text;
      char buffer[1 << 16];
      for (;;) {
        const int n = gzread(in, buffer, sizeof buffer);
        if (n < 0) {
          int code = 0;
          const std::string message = gzerror(in, &code);
          gzclose(in);
          throw fault(path) << "cannot be read: " << message;
        }
        if (n == 0)
          break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > BDTForest::kMaxFileBytes) {
          gzclose(in);
          throw fault(path) << "holds more than " << BDTForest::kMaxFileBytes << " bytes (after inflation)";
        }
      }
      // The end of the data is also where a truncated gzip file (one without its trailer) shows.
      int code = Z_OK;
      const std::string message = gzerror(in, &code);
      gzclose(in);
      if (code != Z_OK)
        throw fault(path) << "cannot be read: " << message;
      return text;
    }

  }  // namespace

  // Reads the XML document into a BDTForest, checking everything on the way.
  class ForestBuilder {
  public:
    ForestBuilder(BDTForest& forest) : f_(forest), origin_(forest.origin_) {}

    void build(const pugi::xml_node& setup) {
      readMethod(setup);
      readGeneralInfo(setup);
      readOptions(setup);
      readVariables(setup);
      readTransformations(setup);
      readTrees(setup);
    }

  private:
    BDTForest& f_;
    const std::string& origin_;
    std::string boostType_ = "AdaBoost";
    bool useYesNoLeaf_ = true;
    bool regressionTrees_ = false;

    void readMethod(const pugi::xml_node& setup) {
      const std::string method = setup.attribute("Method").value();
      const auto sep = method.find("::");
      const std::string type = method.substr(0, sep);
      if (type != "BDT")
        throw fault(origin_) << "method '" << method << "' cannot be evaluated: only BDT methods are supported";
      f_.title_ = sep == std::string::npos ? std::string() : method.substr(sep + 2);
    }

    void readGeneralInfo(const pugi::xml_node& setup) {
      for (const auto& info : setup.child("GeneralInfo").children("Info")) {
        if (std::strcmp(info.attribute("name").value(), "AnalysisType") != 0)
          continue;
        const std::string type = trim(info.attribute("value").value());
        if (type != "Classification")
          throw fault(origin_) << "analysis type '" << type << "' is not supported: only Classification";
      }
    }

    void readOptions(const pugi::xml_node& setup) {
      bool preselection = false;
      std::optional<bool> yesNo;
      for (const auto& option : setup.child("Options").children("Option")) {
        const std::string name = option.attribute("name").value();
        const std::string value = trim(option.child_value());
        auto boolean = [&]() {
          const auto b = parseBool(value);
          if (!b)
            throw fault(origin_) << "option " << name << " has the value '" << value << "', not a boolean";
          return *b;
        };
        // Option names and the boost type are matched regardless of case, as the trainer
        // takes them.
        const std::string key = lower(name);
        if (key == "boosttype")
          boostType_ = value;
        else if (key == "useyesnoleaf")
          yesNo = boolean();
        else if (key == "dopreselection")
          preselection = boolean();
      }
      for (const char* known : {"AdaBoost", "RealAdaBoost", "AdaCost", "Bagging", "Grad"})
        if (lower(boostType_) == lower(known))
          boostType_ = known;
      if (preselection)
        throw fault(origin_) << "preselection cuts (DoPreselection=True) are not supported";
      useYesNoLeaf_ = yesNo.value_or(true);
      if (boostType_ == "RealAdaBoost" || boostType_ == "AdaCost")
        useYesNoLeaf_ = false;
      if (boostType_ == "Grad")
        f_.response_ = BDTForest::Response::Gradient;
      else if (boostType_ == "AdaBoost" || boostType_ == "RealAdaBoost" || boostType_ == "AdaCost" ||
               boostType_ == "Bagging")
        f_.response_ = BDTForest::Response::WeightedMean;
      else
        throw fault(origin_) << "BoostType '" << boostType_ << "' cannot be evaluated";
    }

    std::vector<std::string> readInputs(const pugi::xml_node& setup, const char* block, const char* item,
                                        const char* countAttr, const char* indexAttr, bool required) {
      const auto list = setup.child(block);
      if (!list) {
        if (required)
          throw fault(origin_) << "no <" << block << "> block";
        return {};
      }
      std::vector<std::string> names;
      for (const auto& v : list.children(item)) {
        const auto index = v.attribute(indexAttr);
        long i = 0;
        if (index && (!parseLong(index.value(), i) || i != static_cast<long>(names.size())))
          throw fault(origin_) << item << " '" << v.attribute("Expression").value() << "' has " << indexAttr << " "
                               << index.value() << " at position " << names.size();
        const auto expression = v.attribute("Expression");
        if (!expression)
          throw fault(origin_) << item << " " << names.size() << " has no Expression";
        names.emplace_back(expression.value());
      }
      const auto count = list.attribute(countAttr);
      long n = 0;
      if (count && (!parseLong(count.value(), n) || n != static_cast<long>(names.size())))
        throw fault(origin_) << block << " " << countAttr << "=\"" << count.value() << "\" but " << names.size()
                             << " entries are listed";
      return names;
    }

    void readVariables(const pugi::xml_node& setup) {
      f_.variables_ = readInputs(setup, "Variables", "Variable", "NVar", "VarIndex", true);
      if (f_.variables_.empty())
        throw fault(origin_) << "no input variables";
      f_.spectators_ = readInputs(setup, "Spectators", "Spectator", "NSpec", "SpecIndex", false);
    }

    void readTransformations(const pugi::xml_node& setup) {
      const auto block = setup.child("Transformations");
      std::string names;
      for (const auto& t : block.children("Transform"))
        names += std::string(names.empty() ? "" : ", ") + t.attribute("Name").value();
      long n = 0;
      const auto count = block.attribute("NTransformations");
      if (count && !parseLong(count.value(), n))
        throw fault(origin_) << "NTransformations=\"" << count.value() << "\" is not a number";
      if (n != 0 || !names.empty())
        throw fault(origin_) << "variable transformations are not supported (" << std::max<long>(n, 1) << " declared"
                             << (names.empty() ? std::string() : ": " + names) << ")";
    }

    void readTrees(const pugi::xml_node& setup) {
      const auto weights = setup.child("Weights");
      if (!weights)
        throw fault(origin_) << "no <Weights> block";
      for (const auto& a : weights.attributes())
        if (std::strncmp(a.name(), "Preselection", 12) == 0)
          throw fault(origin_) << "preselection cuts (" << a.name() << ") are not supported";
      long analysis = 0;
      const auto analysisAttr = weights.attribute("AnalysisType");
      if (analysisAttr && !parseLong(analysisAttr.value(), analysis))
        throw fault(origin_) << "Weights AnalysisType=\"" << analysisAttr.value() << "\" is not a number";
      if (analysis != 0 && analysis != 1)
        throw fault(origin_) << "Weights AnalysisType " << analysis << " is not supported (multiclass)";
      regressionTrees_ = analysis == 1;

      std::size_t itree = 0;
      for (const auto& tree : weights.children("BinaryTree")) {
        readTree(tree, itree);
        ++itree;
      }
      long ntrees = 0;
      const auto ntreesAttr = weights.attribute("NTrees");
      if (!ntreesAttr || !parseLong(ntreesAttr.value(), ntrees))
        throw fault(origin_) << "Weights has no valid NTrees";
      if (ntrees != static_cast<long>(itree))
        throw fault(origin_) << "Weights NTrees=\"" << ntrees << "\" but " << itree << " trees are listed";
    }

    float floatAttr(const pugi::xml_node& node, const char* name, std::size_t itree) {
      float v = 0;
      const auto a = node.attribute(name);
      if (!a)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                             << ": no attribute " << name;
      if (!parseFloat(a.value(), v))
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value() << ": "
                             << name << "=\"" << a.value() << "\" is not a number";
      // Not a number or infinite, a cut or response turns every decision the same way.
      if (!std::isfinite(v))
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value() << ": "
                             << name << "=\"" << a.value() << "\" is not a finite number";
      return v;
    }

    long longAttr(const pugi::xml_node& node, const char* name, std::size_t itree) {
      long v = 0;
      const auto a = node.attribute(name);
      if (!a)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                             << ": no attribute " << name;
      if (!parseLong(a.value(), v))
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value() << ": "
                             << name << "=\"" << a.value() << "\" is not an integer";
      return v;
    }

    double leafValue(const pugi::xml_node& node, long nType, std::size_t itree) {
      if (regressionTrees_)
        return static_cast<double>(floatAttr(node, "res", itree));
      if (useYesNoLeaf_)
        return static_cast<double>(nType);
      if (node.attribute("purity"))
        return static_cast<double>(floatAttr(node, "purity", itree));
      if (node.attribute("nS") && node.attribute("nB")) {
        const float nS = floatAttr(node, "nS", itree);
        const float nB = floatAttr(node, "nB", itree);
        if (!(nS + nB > 0))
          throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                               << ": nS + nB is not positive, so the purity is undefined";
        return static_cast<double>(nS / (nS + nB));
      }
      throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                           << ": no purity for a leaf";
    }

    // The tree's boost weight (single precision, as the reader keeps it, then used as double); 0
    // when the response does not weigh trees and the tree has none.
    double treeWeight(const pugi::xml_node& tree, std::size_t itree, bool weighted) {
      if (!weighted && !tree.attribute("boostWeight"))
        return 0.;
      const auto a = tree.attribute("boostWeight");
      float w = 0;
      if (!a || !parseFloat(a.value(), w) || !std::isfinite(w))
        throw fault(origin_) << "tree " << itree << " has no valid boostWeight (a finite number)";
      return static_cast<double>(w);
    }

    pugi::xml_node rootNode(const pugi::xml_node& tree, std::size_t itree) {
      auto nodes = tree.children("Node");
      auto it = nodes.begin();
      if (it == nodes.end())
        throw fault(origin_) << "tree " << itree << " has no root node";
      const pugi::xml_node root = *it;
      if (++it != nodes.end())
        throw fault(origin_) << "tree " << itree << " has more than one root node";
      return root;
    }

    // A node's Fisher discriminant (NCoef > 0): its coefficients, stored; returns the variable
    // index that marks it (the complement of its Fisher index).
    std::int32_t readFisher(const pugi::xml_node& node, long nCoef, long nVar, std::size_t itree) {
      if (nCoef - 1 > nVar)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value() << ": "
                             << nCoef << " Fisher coefficients for " << nVar << " variables";
      BDTForest::Fisher fisher{static_cast<std::uint32_t>(f_.coefficients_.size()), static_cast<std::uint32_t>(nCoef)};
      for (long i = 0; i < nCoef; ++i) {
        const std::string name = "fC" + std::to_string(i);
        double c = 0;
        const auto a = node.attribute(name.c_str());
        if (!a || !parseDouble(a.value(), c) || !std::isfinite(c))
          throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                               << ": no valid Fisher coefficient " << name;
        f_.coefficients_.push_back(c);
      }
      f_.fishers_.push_back(fisher);
      return ~static_cast<std::int32_t>(f_.fishers_.size() - 1);
    }

    // The cut of an internal node: its value, its type (0 or 1) and the variable (or Fisher
    // discriminant) it applies to.
    BDTForest::Node readCut(const pugi::xml_node& node, long nVar, std::size_t itree, long& cType) {
      BDTForest::Node flat{};
      flat.cut = floatAttr(node, "Cut", itree);
      cType = longAttr(node, "cType", itree);
      if (cType != 0 && cType != 1)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                             << ": cType=\"" << cType << "\" is neither 0 nor 1";
      long nCoef = 0;
      if (node.attribute("NCoef"))
        nCoef = longAttr(node, "NCoef", itree);
      if (nCoef > 0) {
        flat.var = readFisher(node, nCoef, nVar, itree);
        return flat;
      }
      const long ivar = longAttr(node, "IVar", itree);
      if (ivar < 0 || ivar >= nVar)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value() << ": IVar "
                             << ivar << " is not one of the " << nVar << " variables";
      flat.var = static_cast<std::int32_t>(ivar);
      return flat;
    }

    // The left and right daughters of an internal node: exactly one of each.
    std::pair<pugi::xml_node, pugi::xml_node> daughters(const pugi::xml_node& node, std::size_t itree) {
      pugi::xml_node left, right;
      for (const auto& d : node.children("Node")) {
        const std::string pos = trim(d.attribute("pos").value());
        if (pos != "l" && pos != "r")
          throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                               << ": daughter with pos=\"" << pos << "\" (expected l or r)";
        pugi::xml_node& target = pos == "l" ? left : right;
        if (target)
          throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                               << ": two daughters with pos=\"" << pos << "\"";
        target = d;
      }
      if (!left || !right)
        throw fault(origin_) << "tree " << itree << ", node at depth " << node.attribute("depth").value()
                             << ": internal node without " << (left ? "right" : "left") << " daughter";
      return {left, right};
    }

    void readTree(const pugi::xml_node& tree, std::size_t itree) {
      const char* type = tree.attribute("type").value();
      if (std::strcmp(type, "DecisionTree") != 0)
        throw fault(origin_) << "tree " << itree << " has type '" << type << "', not DecisionTree";
      const bool weighted = f_.response_ == BDTForest::Response::WeightedMean;
      const double weight = treeWeight(tree, itree, weighted);
      if (weighted)
        f_.norm_ += weight;

      // Depth-first, with an explicit stack so that a deep (or hostile) file cannot exhaust
      // the call stack. Each entry: the XML node and where its link is to be stored.
      struct Pending {
        pugi::xml_node node;
        std::int64_t parent;  // -1: the tree's root
        int slot;
        std::uint32_t depth;
      };
      std::vector<Pending> stack{{rootNode(tree, itree), -1, 0, 0}};
      f_.roots_.push_back(0);
      f_.depths_.push_back(0);
      const long nVar = static_cast<long>(f_.variables_.size());
      while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const pugi::xml_node& node = p.node;
        if (f_.nodes_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
          throw fault(origin_) << "too many nodes";
        const auto self = static_cast<std::uint32_t>(f_.nodes_.size());
        const long nType = longAttr(node, "nType", itree);
        if (nType != 0) {
          const double v = leafValue(node, nType, itree);
          f_.nodes_.push_back({0.f, 0, {self, self}});
          f_.values_.push_back(weighted ? weight * v : v);
          f_.depths_.back() = std::max(f_.depths_.back(), p.depth);
        } else {
          long cType = 0;
          const BDTForest::Node flat = readCut(node, nVar, itree, cType);
          const auto [left, right] = daughters(node, itree);
          f_.nodes_.push_back(flat);
          f_.values_.push_back(0.);
          // next[outcome of the comparison]: the comparison's truth means "right" for cType 1
          // and "left" for cType 0.
          stack.push_back({right, static_cast<std::int64_t>(self), cType == 1 ? 1 : 0, p.depth + 1});
          stack.push_back({left, static_cast<std::int64_t>(self), cType == 1 ? 0 : 1, p.depth + 1});
        }
        if (p.parent < 0)
          f_.roots_.back() = self;
        else
          f_.nodes_[static_cast<std::size_t>(p.parent)].next[p.slot] = self;
      }
    }
  };

  BDTForest BDTForest::load(const std::string& path) { return parse(readFile(path), path); }

  BDTForest BDTForest::parse(const std::string& xml, const std::string& origin) {
    BDTForest forest;
    forest.origin_ = origin;
    pugi::xml_document doc;
    const auto result = doc.load_buffer(xml.data(), xml.size());
    if (!result)
      throw fault(origin) << "not valid XML: " << result.description() << " at offset " << result.offset;
    const auto setup = doc.child("MethodSetup");
    if (!setup)
      throw fault(origin) << "no <MethodSetup> element; not a TMVA weight file";
    ForestBuilder(forest).build(setup);
    return forest;
  }

  double BDTForest::walkWithFisher(const float* x) const {
    double sum = 0.;
    const Node* nodes = nodes_.data();
    for (std::size_t t = 0; t < roots_.size(); ++t) {
      std::uint32_t k = roots_[t];
      for (std::uint32_t step = depths_[t]; step > 0; --step) {
        const Node& n = nodes[k];
        bool r;
        if (n.var >= 0) {
          r = x[n.var] >= n.cut;
        } else {
          const Fisher& f = fishers_[static_cast<std::size_t>(~n.var)];
          const double* c = coefficients_.data() + f.offset;
          double fisher = c[f.count - 1];
          for (std::uint32_t i = 0; i + 1 < f.count; ++i)
            fisher += c[i] * static_cast<double>(x[i]);
          r = fisher > static_cast<double>(n.cut);
        }
        k = n.next[r];
      }
      sum += values_[k];
    }
    return sum;
  }

  double BDTForest::evaluate(const float* x) const {
    double sum = 0.;
    if (fishers_.empty()) {
      // Four trees at a time: their walks are independent chains of loads, which the processor
      // overlaps. Leaves link to themselves, so a tree shallower than the group's deepest one
      // just stays on its leaf.
      const Node* nodes = nodes_.data();
      const double* values = values_.data();
      const std::size_t nTrees = roots_.size();
      std::size_t t = 0;
      auto step = [&](std::uint32_t k) {
        const Node& n = nodes[k];
        return n.next[x[n.var] >= n.cut];
      };
      for (; t + 4 <= nTrees; t += 4) {
        std::uint32_t a = roots_[t], b = roots_[t + 1], c = roots_[t + 2], d = roots_[t + 3];
        const std::uint32_t steps = std::max(std::max(depths_[t], depths_[t + 1]),
                                             std::max(depths_[t + 2], depths_[t + 3]));
        for (std::uint32_t s = 0; s < steps; ++s) {
          a = step(a);
          b = step(b);
          c = step(c);
          d = step(d);
        }
        sum += values[a];
        sum += values[b];
        sum += values[c];
        sum += values[d];
      }
      for (; t < nTrees; ++t) {
        std::uint32_t a = roots_[t];
        for (std::uint32_t s = depths_[t]; s > 0; --s)
          a = step(a);
        sum += values[a];
      }
    } else {
      sum = walkWithFisher(x);
    }
    if (response_ == Response::Gradient)
      return 2.0 / (1.0 + std::exp(-2.0 * sum)) - 1.0;
    return norm_ > std::numeric_limits<double>::epsilon() ? sum / norm_ : 0.;
  }

}  // namespace vyr::mva
