#ifndef PLATFORM_TESTING_WEIGHTFILEFIXTURES_H
#define PLATFORM_TESTING_WEIGHTFILEFIXTURES_H

// Hand-written TMVA BDT weight files for the tests, built as text, and temporary files to hold them.

#include <string>
#include <vector>

#include "platform/testing/TempFile.h"

namespace mvatest {

  // A leaf: nType +1 / -1, with purity and regression response.
  inline std::string leaf(char pos, int nType, const std::string& purity = "5.0e-01", const std::string& res = "0") {
    return std::string("<Node pos=\"") + pos + "\" depth=\"1\" NCoef=\"0\" IVar=\"-1\" Cut=\"0\" cType=\"1\" res=\"" +
           res + "\" rms=\"0\" purity=\"" + purity + "\" nType=\"" + std::to_string(nType) + "\"/>";
  }

  // An internal node cutting variable `ivar` at the text `cut`, with its two daughters' text.
  inline std::string node(char pos, int ivar, const std::string& cut, int cType, const std::string& daughters,
                          const std::string& extra = "NCoef=\"0\"") {
    return std::string("<Node pos=\"") + pos + "\" depth=\"0\" " + extra + " IVar=\"" + std::to_string(ivar) +
           "\" Cut=\"" + cut + "\" cType=\"" + std::to_string(cType) +
           "\" res=\"-99\" rms=\"0\" purity=\"0.5\" nType=\"0\">" + daughters + "</Node>";
  }

  inline std::string tree(const std::string& boostWeight, const std::string& root) {
    return "<BinaryTree type=\"DecisionTree\" boostWeight=\"" + boostWeight + "\" itree=\"0\">" + root +
           "</BinaryTree>";
  }

  // The whole file. `options` are <Option> elements; `trees` the <BinaryTree> elements.
  struct WeightFile {
    std::string method = "BDT::bdt";
    std::string analysis = "Classification";
    std::string options = "<Option name=\"BoostType\" modified=\"Yes\">AdaBoost</Option>";
    std::vector<std::string> variables = {"x", "y"};
    std::string spectators = "<Spectators NSpec=\"0\"/>";
    std::string transformations = "<Transformations NTransformations=\"0\"/>";
    std::string weightsAttributes = "AnalysisType=\"0\"";
    std::vector<std::string> trees;
    int nTrees = -1;  // -1: the number of trees listed

    std::string text() const {
      std::string s = "<?xml version=\"1.0\"?>\n<MethodSetup Method=\"" + method + "\">\n";
      s += "<GeneralInfo><Info name=\"TMVA Release\" value=\"4.2.1 [262657]\"/><Info name=\"AnalysisType\" value=\"" +
           analysis + "\"/></GeneralInfo>\n";
      s += "<Options>" + options + "</Options>\n";
      s += "<Variables NVar=\"" + std::to_string(variables.size()) + "\">";
      for (std::size_t i = 0; i < variables.size(); ++i)
        s += "<Variable VarIndex=\"" + std::to_string(i) + "\" Expression=\"" + variables[i] + "\" Label=\"" +
             variables[i] + "\" Title=\"" + variables[i] + "\" Unit=\"\" Internal=\"" + variables[i] +
             "\" Type=\"F\" Min=\"0\" Max=\"1\"/>";
      s += "</Variables>\n" + spectators + "\n";
      s += "<Classes NClass=\"2\"><Class Name=\"Signal\" Index=\"0\"/><Class Name=\"Background\" "
           "Index=\"1\"/></Classes>\n";
      s += transformations + "\n<MVAPdfs/>\n";
      s += "<Weights NTrees=\"" + std::to_string(nTrees < 0 ? trees.size() : static_cast<std::size_t>(nTrees)) + "\" " +
           weightsAttributes + ">\n";
      for (const auto& t : trees)
        s += t + "\n";
      s += "</Weights>\n</MethodSetup>\n";
      return s;
    }
  };

  inline std::string option(const std::string& name, const std::string& value) {
    return "<Option name=\"" + name + "\" modified=\"Yes\">" + value + "</Option>";
  }

  // A weight file in the test's temporary folder, removed when the object goes.
  class TempFile : public edm::test::TempFile {
  public:
    explicit TempFile(const std::string& content, const std::string& suffix = ".weights.xml")
        : edm::test::TempFile(content, suffix) {}
  };

}  // namespace mvatest

#endif
