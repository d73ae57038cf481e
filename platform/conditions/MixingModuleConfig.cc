/*
 * Fills a mixing configuration from a job's parameter set and prints it as text. The module-level
 * read takes the crossing window and spacing, then hands the nested "input" set to the
 * source-level read, which checks the type and turns the histogram into parallel lists of counts
 * and weights. Either read throws a configuration error on a bad value, and members assigned
 * before the throw keep their new values. The stream operator produces the text that the
 * registered payload printer returns for a decoded payload.
 */
#include "platform/conditions/MixingModuleConfig.h"

#include <array>
#include <ostream>

#include "platform/conditions/PayloadPrinters.h"

namespace {

  constexpr std::array<const char*, 4> kSourceTypes = {"none", "fixed", "poisson", "histo"};

  // Initialising this constant is what runs the registration.
  const bool printerRegistered = cond::registerPayloadPrinter<MixingModuleConfig>("MixingModuleConfig");

  // The entry's full name in the job file, for messages.
  std::string entry(const edm::ParameterSet& ps, const std::string& name) {
    // Without the empty-path case a message would name ".minBunch" instead of "minBunch".
    return ps.path().empty() ? name : ps.path() + "." + name;
  }

  template <typename V>
  void printList(std::ostream& os, const std::vector<V>& v) {
    os << '[';
    for (std::size_t i = 0; i < v.size(); ++i)
      os << (i ? ", " : "") << v[i];
    os << ']';
  }

}  // namespace

void MixingInputConfig::read(const edm::ParameterSet& source, const std::string& label) {
  label_ = label;
  type_ = source.getParameter<std::string>("type");
  bool known = false;
  for (const char* t : kSourceTypes)
    known = known || type_ == t;
  if (!known)
    throw edm::Exception(edm::errors::Configuration) << entry(source, "type") << ": pile-up source type '" << type_
                                                     << "' is none of \"none\", \"fixed\", \"poisson\", \"histo\"";
  averageNumber_ = source.getUntrackedParameter<double>("averageNumber", 0.0);
  // "histogram": the weights of the counts 0, 1, 2, ... of a "histo" source.
  probValue_ = source.getUntrackedParameter<std::vector<double>>("histogram", {});
  probFunctionVariable_.resize(probValue_.size());
  // Weights [0.2, 0.5, 0.3] get counts [0, 1, 2], so index k pairs a count with its weight.
  for (std::size_t k = 0; k < probValue_.size(); ++k)
    probFunctionVariable_[k] = int(k);
  if (type_ == "histo" && probValue_.empty())
    throw edm::Exception(edm::errors::Configuration)
        << entry(source, "histogram") << ": a \"histo\" source needs the weights of its counts";
}

void MixingModuleConfig::read(edm::ParameterSet& pset) {
  bunchspace_ = pset.getUntrackedParameter<int>("bunchspace", 25);
  minBunch_ = pset.getUntrackedParameter<int>("minBunch", 0);
  maxBunch_ = pset.getUntrackedParameter<int>("maxBunch", 0);
  playback_ = pset.getUntrackedParameter<bool>("playback", false);
  // Equal bounds pass: the default [0, 0] is a window of one crossing.
  if (minBunch_ > maxBunch_)
    throw edm::Exception(edm::errors::Configuration)
        << entry(pset, "minBunch") << ": first crossing " << minBunch_ << " after the last, " << maxBunch_;
  // Clearing first keeps a repeated read from adding to the earlier sources; without "input" the
  // list stays empty.
  configs_.clear();
  if (pset.exists("input")) {
    configs_.emplace_back();
    configs_.back().read(pset.getParameter<edm::ParameterSet>("input"), "input");
  }
}

std::ostream& operator<<(std::ostream& os, const MixingModuleConfig& c) {
  os << "MixingModuleConfig: bunchspace " << c.bunchspace() << " ns, crossings [" << c.minBunch() << ", "
     << c.maxBunch() << "], playback " << (c.playback() ? "on" : "off") << ", " << c.numberOfSources()
     << " pile-up source(s)\n";
  for (std::size_t i = 0; i < c.numberOfSources(); ++i) {
    const auto& s = c.config(i);
    os << "  " << s.label() << ": type " << s.type() << ", averageNumber " << s.averageNumber()
       << ", probFunctionVariable ";
    printList(os, s.probFunctionVariable());
    os << ", probValue ";
    printList(os, s.probValue());
    os << '\n';
  }
  return os;
}
