/*
 * Turns a map of named floats into the positional array a forest expects. initialize books the
 * file through a reader, which checks names and order, and keeps the forest pointer with
 * name-sorted index lists. evaluate merges the map against those lists and calls the forest
 * directly, past the reader's bound storage, which only gives the reader its non-null addresses.
 * Evaluation writes to local buffers alone.
 */
#include "platform/mva/TMVAEvaluator.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "platform/framework/Exception.h"
#include "platform/mva/LoadTMVAWeights.h"

namespace {

  constexpr const char* kCategory = "MVAConfiguration";

  // Returns indices, not names: {"pt", "eta"} gives {1, 0}. The names themselves stay in file
  // order, which the forest needs.
  std::vector<std::size_t> nameOrder(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    return order;
  }

}  // namespace

TMVAEvaluator::TMVAEvaluator() = default;
TMVAEvaluator::~TMVAEvaluator() = default;

void TMVAEvaluator::initialize(const std::string& options, const std::string& method, const std::string& weightFile,
                               const std::vector<std::string>& variables, const std::vector<std::string>& spectators,
                               bool useConvertedForest, bool useAdaBoostResponse) {
  if (useConvertedForest || useAdaBoostResponse)
    throw vyr::Exception(kCategory) << "TMVAEvaluator: weight file '" << weightFile
                                    << "': a converted forest or an imposed AdaBoost response is not offered; the "
                                       "file's trees are evaluated with the file's boost type (pass false, false)";
  // Build everything aside and swap it in at the end, so a failed call changes nothing.
  auto reader = std::make_unique<TMVA::Reader>(options, false);
  // Sized once before binding, since growing the vector would move the floats whose addresses the
  // reader keeps.
  std::vector<float> variableStorage(variables.size(), 0.f);
  std::vector<float> spectatorStorage(spectators.size(), 0.f);
  for (std::size_t i = 0; i < variables.size(); ++i)
    reader->AddVariable(variables[i], &variableStorage[i]);
  for (std::size_t i = 0; i < spectators.size(); ++i)
    reader->AddSpectator(spectators[i], &spectatorStorage[i]);
  const vyr::mva::BDTForest& forest = reco::details::loadTMVAWeights(reader.get(), method, weightFile, false);

  // The forest sits on the heap under the reader, so moving the owning pointer does not invalidate
  // the reference taken above.
  reader_ = std::move(reader);
  method_ = method;
  weightFile_ = weightFile;
  variables_ = variables;
  spectators_ = spectators;
  variableOrder_ = nameOrder(variables_);
  spectatorOrder_ = nameOrder(spectators_);
  // Moving a vector hands over its buffer, so the addresses bound in the reader still point at
  // these floats; a copy would leave them dangling.
  variableStorage_ = std::move(variableStorage);
  spectatorStorage_ = std::move(spectatorStorage);
  forest_ = &forest;
}

void TMVAEvaluator::gather(const std::map<std::string, float>& inputs, const std::vector<std::string>& names,
                           const std::vector<std::size_t>& order, float* out, const char* what) const {
  // Both the map and `order` are sorted by name: one merge pass instead of a search per name.
  auto it = inputs.begin();
  // With names {b, a}, order {1, 0} and inputs {a: 1, b: 2, c: 3}, this sets out[1] = 1, then
  // out[0] = 2, and never looks at c.
  for (const std::size_t i : order) {
    const std::string& name = names[i];
    while (it != inputs.end() && it->first < name)
      ++it;
    // The iterator stays on a match, so a name listed twice finds its value both times.
    if (it == inputs.end() || it->first != name)
      throw vyr::Exception(kCategory) << "TMVAEvaluator: no value for the " << what << " '" << name
                                      << "' of weight file '" << weightFile_ << "'";
    // A null `out` makes this a pure presence check, as used for spectators.
    if (out != nullptr)
      out[i] = it->second;
  }
}

float TMVAEvaluator::evaluate(const std::map<std::string, float>& inputs, bool useSpectators) const {
  if (forest_ == nullptr)
    throw vyr::Exception(kCategory) << "TMVAEvaluator: evaluate called before initialize";
  constexpr std::size_t kInline = 64;
  // Left uninitialised: gather either fills the slot of each variable or throws before the forest
  // reads them. Up to 64 variables need no heap buffer; from 65 on a call allocates one.
  std::array<float, kInline> inlineValues;
  std::vector<float> heapValues;
  float* values = inlineValues.data();
  if (variables_.size() > kInline) {
    heapValues.resize(variables_.size());
    values = heapValues.data();
  }
  gather(inputs, variables_, variableOrder_, values, "variable");
  // Spectators do not change the output; with useSpectators they must be given all the same.
  if (useSpectators)
    gather(inputs, spectators_, spectatorOrder_, nullptr, "spectator");
  return static_cast<float>(forest_->evaluate(values));
}
