#ifndef PLATFORM_MVA_READER_H
#define PLATFORM_MVA_READER_H

// The TMVA reader: inputs are bound by address with AddVariable (and AddSpectator), methods are
// booked from weight files under a tag, and EvaluateMVA reads the bound floats and returns the
// method's output.
//
//   float a, b;
//   TMVA::Reader reader("!Color:Silent");
//   reader.AddVariable("a", &a);
//   reader.AddVariable("b", &b);
//   reader.BookMVA("BDT::bdt", "weights.xml");
//   a = 1.f; b = 2.f;
//   double mva = reader.EvaluateMVA("BDT::bdt");
//
// Only BDT weight files are read (see vyr::mva::BDTForest). Booking refuses a file whose
// variables are not the reader's, by expression and in order; when the reader declares
// spectators they must be the file's too (spectators never change the output).
// Misuse (an unknown option, a null address, an unbooked tag) throws vyr::Exception of category
// "MVAConfiguration"; faults of the file throw "MVAWeightFile".
// One reader serves one thread at a time: EvaluateMVA reads the bound storage.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mva/BDTForest.h"

namespace TMVA {

  class Reader {
  public:
    // `options`: colon-separated flags among V, Silent, Color, Error, DrawProgressBar, each
    // optionally negated with '!'. They only concern console output, which this reader has none of.
    explicit Reader(const std::string& options = "", bool verbose = false);

    void AddVariable(const std::string& expression, float* address);
    void AddSpectator(const std::string& expression, float* address);

    // Loads the weight file under `methodTag` and returns the booked method.
    const vyr::mva::BDTForest& BookMVA(const std::string& methodTag, const std::string& weightFile);

    // The output of the method booked under `methodTag` for the current values of the bound
    // variables. `aux` is accepted for compatibility; BDTs do not use it.
    double EvaluateMVA(const std::string& methodTag, double aux = 0);

    bool verbose() const { return verbose_; }

  private:
    struct Binding {
      std::string expression;
      float* address;
    };

    void checkMatch(const vyr::mva::BDTForest& forest) const;

    bool verbose_;
    std::vector<Binding> variables_;
    std::vector<Binding> spectators_;
    std::unordered_map<std::string, std::unique_ptr<vyr::mva::BDTForest>> methods_;
    std::vector<float> values_;  // the bound variables, gathered for one evaluation
  };

}  // namespace TMVA

#endif
