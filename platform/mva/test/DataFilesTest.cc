// The identification's committed weight files load with the twelve shower-shape inputs and
// rank an electromagnetic-like cluster above a hadronic-like one.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mva/BDTForest.h"
#include "platform/mva/TMVAEvaluator.h"

namespace {

  // The order matters twice: it must equal the variable order stored in each weight file, and the
  // value lists in the test are matched to these names by position.
  const std::vector<std::string> kInputs = {
      "cl3d_showerlength", "cl3d_coreshowerlength", "cl3d_firstlayer", "cl3d_maxlayer", "cl3d_seetot", "cl3d_seemax",
      "cl3d_spptot",       "cl3d_sppmax",           "cl3d_szz",        "cl3d_srrtot",   "cl3d_srrmax", "cl3d_srrmean"};

  // Pairs v[i] with kInputs[i]. The index runs over kInputs, so v needs at least twelve values; a
  // shorter list would be read past its end.
  std::map<std::string, float> inputs(const std::vector<float>& v) {
    std::map<std::string, float> m;
    for (std::size_t i = 0; i < kInputs.size(); ++i)
      m[kInputs[i]] = v[i];
    return m;
  }

  struct DataFile {
    const char* name;
    vyr::mva::BDTForest::Response response;
    std::size_t nTrees;
    float low;  // the smallest possible output
  };

  class IdentificationWeights : public testing::TestWithParam<DataFile> {};

  TEST_P(IdentificationWeights, LoadAndSeparate) {
    const std::string path = std::string(VEXEL_SOURCE_DIR) + "/platform/mva/data/" + GetParam().name;
    const auto forest = vyr::mva::BDTForest::load(path);
    EXPECT_EQ(forest.variables(), kInputs);
    EXPECT_EQ(forest.response(), GetParam().response);
    EXPECT_EQ(forest.nTrees(), GetParam().nTrees);

    TMVAEvaluator bdt;
    bdt.initialize("!Color:Silent:!Error", "BDT::bdt", path, kInputs, {}, false, false);
    const float em = bdt.evaluate(inputs({17, 10, 1, 9, 0.006f, 0.008f, 0.025f, 0.03f, 18, 0.0035f, 0.0045f, 0.0025f}));
    const float had = bdt.evaluate(inputs({28, 5, 6, 20, 0.012f, 0.013f, 0.05f, 0.05f, 42, 0.007f, 0.0075f, 0.005f}));
    EXPECT_GT(em, had);
    // The cut is the midpoint between low and 1: 0 for the files with low -1, and 0.5 for the one
    // with low 0. Each cluster must fall on its own side, which is stricter than the plain
    // ordering above.
    EXPECT_GT(em, 0.5f * (1.f + GetParam().low));
    EXPECT_LT(had, 0.5f * (1.f + GetParam().low));
    EXPECT_GE(had, GetParam().low);
    EXPECT_LE(em, 1.f);
  }

  INSTANTIATE_TEST_SUITE_P(
      Committed, IdentificationWeights,
      testing::Values(DataFile{"egid_bdt_eta1p5to2p1.xml", vyr::mva::BDTForest::Response::WeightedMean, 8, -1.f},
                      DataFile{"egid_bdt_eta2p1to2p7.xml", vyr::mva::BDTForest::Response::WeightedMean, 8, 0.f},
                      DataFile{"egid_bdt_eta2p7to3p0.xml", vyr::mva::BDTForest::Response::Gradient, 10, -1.f}),
      [](const auto& info) {
        // Cuts the 9 characters of "egid_bdt_" and the 4 of ".xml": a 24-character name keeps 24 -
        // 13 = 11, "eta1p5to2p1". The dot has to go because test names may hold only letters,
        // digits and underscores.
        std::string s = info.param.name;
        return s.substr(9, s.size() - 13);
      });

}  // namespace
