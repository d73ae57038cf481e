/*
 * Keeps pairs of an expression and a caller-owned address, books forests under tags, and evaluates
 * a booked forest on whatever the addresses hold at that moment. Variables and spectators must be
 * added first: after a booking, adding either throws, so the list a forest was checked against is
 * the list later gathered for it. Booking loads and checks a forest before storing it, so a
 * refused file leaves its tag free. The booked methods share one scratch buffer, which evaluation
 * overwrites.
 */
#include "platform/mva/Reader.h"

#include <sstream>

#include "platform/framework/Exception.h"

namespace TMVA {

  namespace {

    constexpr const char* kCategory = "MVAConfiguration";

    std::string joined(const std::vector<std::string>& names) {
      std::string s;
      for (const auto& n : names)
        s += (s.empty() ? "" : ", ") + n;
      return s;
    }

  }  // namespace

  Reader::Reader(const std::string& options, bool verbose) : verbose_(verbose) {
    std::istringstream in(options);
    std::string item;
    while (std::getline(in, item, ':')) {
      const auto b = item.find_first_not_of(" \t");
      // Blank items are skipped, so an empty option string or a doubled colon is accepted.
      if (b == std::string::npos)
        continue;
      const auto e = item.find_last_not_of(" \t");
      std::string flag = item.substr(b, e - b + 1);
      // front() is valid because the item holds a non-blank character. A lone "!" becomes an empty
      // flag below and is refused as unknown.
      const bool negated = flag.front() == '!';
      if (negated)
        flag.erase(0, 1);
      // Options can only switch verbosity on: "!V" leaves a true passed to the constructor as it
      // is.
      if (flag == "V" || flag == "Verbose")
        verbose_ = verbose_ || !negated;
      else if (flag != "Silent" && flag != "Color" && flag != "Error" && flag != "DrawProgressBar")
        throw vyr::Exception(kCategory) << "TMVA::Reader: unknown option '" << item << "' in \"" << options << "\"";
    }
  }

  void Reader::AddVariable(const std::string& expression, float* address) {
    if (address == nullptr)
      throw vyr::Exception(kCategory) << "TMVA::Reader: variable '" << expression << "' bound to a null address";
    if (!methods_.empty())
      throw vyr::Exception(kCategory) << "TMVA::Reader: variable '" << expression
                                      << "' added after a method was booked";
    variables_.push_back({expression, address});
  }

  void Reader::AddSpectator(const std::string& expression, float* address) {
    if (address == nullptr)
      throw vyr::Exception(kCategory) << "TMVA::Reader: spectator '" << expression << "' bound to a null address";
    if (!methods_.empty())
      throw vyr::Exception(kCategory) << "TMVA::Reader: spectator '" << expression
                                      << "' added after a method was booked";
    spectators_.push_back({expression, address});
  }

  void Reader::checkMatch(const vyr::mva::BDTForest& forest) const {
    auto check = [&](const std::vector<Binding>& ours, const std::vector<std::string>& file, const char* what) {
      bool same = ours.size() == file.size();
      // Compared position by position because a forest receives its values by index: a reader with
      // (b, a) does not match a file with (a, b).
      for (std::size_t i = 0; same && i < ours.size(); ++i)
        same = ours[i].expression == file[i];
      if (same)
        return;
      std::vector<std::string> names;
      for (const auto& b : ours)
        names.push_back(b.expression);
      throw vyr::Exception("MVAWeightFile") << "weight file '" << forest.origin() << "': its " << what << " ("
                                            << joined(file) << ") do not match the reader's (" << joined(names) << ")";
    };
    check(variables_, forest.variables(), "variables");
    if (!spectators_.empty())
      check(spectators_, forest.spectators(), "spectators");
  }

  const vyr::mva::BDTForest& Reader::BookMVA(const std::string& methodTag, const std::string& weightFile) {
    if (methods_.count(methodTag))
      throw vyr::Exception(kCategory) << "TMVA::Reader: method '" << methodTag << "' is already booked";
    // The map holds a pointer to the forest, so references returned earlier stay valid when a
    // later booking rehashes the map.
    auto forest = std::make_unique<vyr::mva::BDTForest>(vyr::mva::BDTForest::load(weightFile));
    checkMatch(*forest);
    values_.resize(variables_.size());
    return *methods_.emplace(methodTag, std::move(forest)).first->second;
  }

  double Reader::EvaluateMVA(const std::string& methodTag, double /*aux*/) {
    const auto it = methods_.find(methodTag);
    if (it == methods_.end())
      throw vyr::Exception(kCategory) << "TMVA::Reader: no method booked under '" << methodTag << "'";
    // checkMatch has proved this order to be the file's, so slot i is the forest's variable i.
    for (std::size_t i = 0; i < variables_.size(); ++i)
      values_[i] = *variables_[i].address;
    return it->second->evaluate(values_.data());
  }

}  // namespace TMVA
