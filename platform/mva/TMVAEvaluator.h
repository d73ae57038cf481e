#ifndef PLATFORM_MVA_TMVAEVALUATOR_H
#define PLATFORM_MVA_TMVAEVALUATOR_H

// A BDT evaluated by input name: initialize loads a weight file into a reader with the given
// variables (and spectators); evaluate takes a map from input name to value and returns the
// classifier output as float.
//
//   TMVAEvaluator bdt;
//   bdt.initialize("!Color:Silent:!Error", "BDT::bdt", path, {"a", "b"}, {}, false, false);
//   float score = bdt.evaluate({{"a", 1.f}, {"b", 2.f}}, false);
//
// evaluate is const and keeps no state, so one initialised evaluator may serve several threads.
// Errors are vyr::Exception: "MVAWeightFile" for the file (see TMVA::Reader), "MVAConfiguration"
// for use before initialize, a missing input, or a flag this evaluator does not offer.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mva/BDTForest.h"
#include "platform/mva/Reader.h"

class TMVAEvaluator {
public:
  TMVAEvaluator();
  ~TMVAEvaluator();

  // Loads `weightFile` under `method` with the reader options `options`. The two flags ask for
  // a converted forest and, with it, an AdaBoost response; this evaluator always evaluates the
  // file's own trees with the file's own boost type, so both must be false.
  // A later call replaces the configuration (only when it succeeds).
  void initialize(const std::string& options, const std::string& method, const std::string& weightFile,
                  const std::vector<std::string>& variables, const std::vector<std::string>& spectators,
                  bool useConvertedForest = false, bool useAdaBoostResponse = false);

  bool isInitialized() const { return forest_ != nullptr; }

  // The output for the inputs named in `inputs`; every variable must be present (other entries
  // are ignored), and with `useSpectators` every spectator too.
  float evaluate(const std::map<std::string, float>& inputs, bool useSpectators = false) const;

private:
  // Fills `out` (one slot per name of `names`) from `inputs`, walking both in name order.
  void gather(const std::map<std::string, float>& inputs, const std::vector<std::string>& names,
              const std::vector<std::size_t>& order, float* out, const char* what) const;

  std::unique_ptr<TMVA::Reader> reader_;
  std::string method_;
  std::string weightFile_;
  std::vector<std::string> variables_;
  std::vector<std::string> spectators_;
  std::vector<std::size_t> variableOrder_;   // variable indices sorted by name
  std::vector<std::size_t> spectatorOrder_;  // spectator indices sorted by name
  std::vector<float> variableStorage_;       // what the reader is bound to
  std::vector<float> spectatorStorage_;
  const vyr::mva::BDTForest* forest_ = nullptr;  // owned by reader_
};

#endif
