#ifndef PLATFORM_CONDITIONS_MIXINGMODULECONFIG_H
#define PLATFORM_CONDITIONS_MIXINGMODULECONFIG_H

// The mixing configuration as a conditions payload (record "MixingRcd"): the crossing window
// and spacing of the mixing module and, per pile-up source, how many events each crossing takes.
// `read` takes them from the mixing module's parameter set:
//
//   { "bunchspace": 25, "minBunch": -3, "maxBunch": 3, "playback": false,
//     "input": { "type": "histo", "averageNumber": 50, "histogram": [0.2, 0.5, 0.3], ... } }
//
// (defaults: 25 ns, crossings [0, 0], no playback, no pile-up source). Any other entry of the set
// is left alone. A source's "type" is one of "none", "fixed", "poisson", "histo"; the distribution
// of a "histo" source is kept as two lists: the counts 0, 1, 2, ... ("probFunctionVariable") and
// the weights of "histogram" ("probValue").

#include <iosfwd>
#include <string>
#include <vector>

#include <boost/serialization/level.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>

#include "platform/conditions/PayloadSerialization.h"
#include "platform/framework/ParameterSet.h"

class MixingInputConfig {
public:
  MixingInputConfig() = default;
  virtual ~MixingInputConfig() = default;

  // Reads the source set `source` (named `label` in the mixing module's set).
  void read(const edm::ParameterSet& source, const std::string& label);

  const std::string& label() const { return label_; }
  const std::string& type() const { return type_; }
  double averageNumber() const { return averageNumber_; }
  const std::vector<int>& probFunctionVariable() const { return probFunctionVariable_; }
  const std::vector<double>& probValue() const { return probValue_; }

  bool operator==(const MixingInputConfig& o) const {
    return label_ == o.label_ && type_ == o.type_ && averageNumber_ == o.averageNumber_ &&
           probFunctionVariable_ == o.probFunctionVariable_ && probValue_ == o.probValue_;
  }

  template <typename Archive>
  void save(Archive& ar, unsigned) const {
    cond::saveString(ar, label_);
    cond::saveString(ar, type_);
    ar << averageNumber_;
    cond::saveSequence(ar, probFunctionVariable_);
    cond::saveSequence(ar, probValue_);
  }
  template <typename Archive>
  void load(Archive& ar, unsigned) {
    cond::loadString(ar, label_, "source label");
    cond::loadString(ar, type_, "source type");
    ar >> averageNumber_;
    cond::loadSequence(ar, probFunctionVariable_, "probFunctionVariable");
    cond::loadSequence(ar, probValue_, "probValue");
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
  std::string label_, type_ = "none";
  double averageNumber_ = 0;
  std::vector<int> probFunctionVariable_;
  std::vector<double> probValue_;
};

class MixingModuleConfig {
public:
  MixingModuleConfig() = default;
  virtual ~MixingModuleConfig() = default;

  void read(edm::ParameterSet& pset);

  int bunchspace() const { return bunchspace_; }
  int minBunch() const { return minBunch_; }
  int maxBunch() const { return maxBunch_; }
  bool playback() const { return playback_; }
  std::size_t numberOfSources() const { return configs_.size(); }
  const MixingInputConfig& config(std::size_t i) const { return configs_.at(i); }

  bool operator==(const MixingModuleConfig& o) const {
    return bunchspace_ == o.bunchspace_ && minBunch_ == o.minBunch_ && maxBunch_ == o.maxBunch_ &&
           playback_ == o.playback_ && configs_ == o.configs_;
  }

  template <typename Archive>
  void save(Archive& ar, unsigned) const {
    const std::uint8_t playback = playback_ ? 1 : 0;
    ar << bunchspace_ << minBunch_ << maxBunch_ << playback;
    cond::saveSequence(ar, configs_);
  }
  template <typename Archive>
  void load(Archive& ar, unsigned) {
    std::uint8_t playback = 0;
    ar >> bunchspace_ >> minBunch_ >> maxBunch_ >> playback;
    if (playback > 1)
      throw vyr::Exception("BadPayload") << "playback flag " << int(playback) << " is neither 0 nor 1";
    playback_ = playback == 1;
    cond::loadSequence(ar, configs_, "pile-up source list");
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
  int bunchspace_ = 25;
  int minBunch_ = 0;
  int maxBunch_ = 0;
  bool playback_ = false;
  std::vector<MixingInputConfig> configs_;
};

std::ostream& operator<<(std::ostream& os, const MixingModuleConfig& c);

// Plain objects in the archive: no class information, no tracking.
BOOST_CLASS_IMPLEMENTATION(MixingInputConfig, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(MixingInputConfig, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(MixingModuleConfig, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(MixingModuleConfig, boost::serialization::track_never)

#endif
