// The class descriptions written into files must carry the versions and checksums that readers
// with their own dictionaries expect; the checksum is computed from our member tables, so a
// wrong member, type or order in a table shows up here.
#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/rootio/StreamerInfos.h"

using namespace rootio::detail;

namespace {
  // One row per class. The suite below makes a test case of each row, so a mismatch is reported
  // under the class name and the other classes are still checked.
  struct Expected {
    const char* cls;
    int version;
    std::uint32_t checksum;
  };

  // Values found in files written by the reference implementation.
  const Expected kExpected[] = {
      {"TObject", 1, 2417737773u},
      {"TNamed", 1, 3753331260u},
      {"TAttLine", 2, 2483504457u},
      {"TAttFill", 2, 4292422290u},
      {"TAttMarker", 2, 689802220u},
      {"TCollection", 3, 1474546588u},
      {"TSeqCollection", 0, 4234951622u},
      {"TList", 5, 1774568379u},
      {"THashList", 0, 3430828481u},
      {"TObjArray", 3, 2845730130u},
      {"TString", 2, 95257u},
      {"TAttAxis", 4, 1550843710u},
      {"TAxis", 10, 1514761840u},
      {"TH1", 8, 473383108u},
      {"TH1F", 3, 3801323076u},
      {"TH1D", 3, 4189148831u},
      {"TH2", 5, 25310335u},
      {"TH2F", 4, 1755103893u},
      {"TH2D", 4, 2142929648u},
      {"TTree", 20, 1919213695u},
      {"TBranch", 13, 278366892u},
      {"TBranchElement", 10, 3880738403u},
      {"TLeaf", 2, 1830715730u},
      {"TLeafI", 1, 2120920601u},
      {"TLeafF", 1, 987602290u},
      {"TLeafD", 1, 294553462u},
      {"TLeafElement", 1, 2689566867u},
      {"ROOT::TIOFeatures", 1, 446770960u},
      {"vector<int>", 6, 9976712u},
      {"vector<float>", 6, 89790107u},
      {"vector<unsigned int>", 6, 3106279697u},
  };
}  // namespace

class StreamerInfoChecksum : public ::testing::TestWithParam<Expected> {};

// Both expectations are non-fatal, so a class with a wrong version still has its checksum compared
// in the same run.
TEST_P(StreamerInfoChecksum, MatchesReader) {
  const Expected& e = GetParam();
  EXPECT_EQ(classVersion(e.cls), e.version) << e.cls;
  EXPECT_EQ(classChecksum(e.cls), e.checksum) << e.cls;
}

INSTANTIATE_TEST_SUITE_P(KnownClasses, StreamerInfoChecksum, ::testing::ValuesIn(kExpected), [](const auto& info) {
  std::string n = info.param.cls;
  // googletest accepts only letters, digits and underscores in these names, so "vector<unsigned
  // int>" becomes "vector_unsigned_int_". The results must also be distinct: two classes that
  // differ only in punctuation would clash. The cast is needed because std::isalnum is undefined
  // for negative char values.
  for (auto& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return n;
});

TEST(StreamerInfos, ClosureHasBasesAndMembersButNoArrays) {
  std::set<std::string> classes;
  // The names are added to the set passed in. The loop tests presence only, so a closure that
  // gains further classes still passes.
  addClassClosure("TH1F", classes);
  for (const char* c : {"TH1F", "TH1", "TNamed", "TObject", "TAttLine", "TAttFill", "TAttMarker", "TAxis", "TAttAxis",
                        "TList", "THashList", "TSeqCollection", "TCollection", "TString"})
    EXPECT_TRUE(classes.count(c)) << c;
  EXPECT_FALSE(classes.count("TArrayF"));
  EXPECT_FALSE(classes.count("TArrayD"));

  // The inner vector must be found as well as the outer one, under the spelling with a space
  // between the closing brackets.
  std::set<std::string> nested;
  addClassClosure("vector<vector<float> >", nested);
  EXPECT_TRUE(nested.count("vector<vector<float> >"));
  EXPECT_TRUE(nested.count("vector<float>"));
}

// TGraph plays the class without a member table: isDescribed answers false, so a caller can ask
// first, while classChecksum throws rather than return a number.
TEST(StreamerInfos, UnknownClassIsAnError) {
  EXPECT_THROW(classChecksum("TGraph"), vyr::Exception);
  EXPECT_FALSE(isDescribed("TGraph"));
}
