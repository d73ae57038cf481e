/*
 * Checks what a tree accepts as a branch and when its data reaches a file. The first tests offer
 * unsupported types, malformed or ill-fitting leaf lists, duplicate names and late branches, and
 * look for the telling part of the error message. The last two fill enough entries to overflow a
 * basket, once with a file open and once without, and follow the basket number and the end of the
 * file.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/rootio/TFile.h"
#include "platform/rootio/TTree.h"
#include "platform/rootio/test/TestFiles.h"

namespace {
  // Returns an empty text when nothing is thrown, so a search for an expected phrase then fails
  // the test. Only vyr::Exception is caught; another type escapes and fails the test as well.
  std::string messageOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    return "";
  }
}  // namespace

TEST(TTree, UnsupportedTypesAreRefusedNamingBranchAndType) {
  TTree t("t", "t");
  std::string s;
  std::map<int, int> m;
  std::vector<std::string> vs;
  struct Point {
    float x, y;
  } p{};
  std::string e1 = messageOf([&] { t.Branch("s", &s); });
  EXPECT_NE(e1.find("branch 's'"), std::string::npos) << e1;
  EXPECT_NE(e1.find("std::"), std::string::npos) << e1;
  EXPECT_NE(messageOf([&] { t.Branch("m", &m); }).find("branch 'm'"), std::string::npos);
  EXPECT_NE(messageOf([&] { t.Branch("vs", &vs); }).find("branch 'vs'"), std::string::npos);
  EXPECT_NE(messageOf([&] { t.Branch("p", &p); }).find("Point"), std::string::npos);
  // A refused call must leave nothing behind, not even an empty branch.
  EXPECT_EQ(t.GetNbranches(), 0);
}

namespace {
  struct BadLeafList {
    const char* list;
    const char* expected;
  };
}  // namespace

class TTreeBadLeafList : public ::testing::TestWithParam<BadLeafList> {};

TEST_P(TTreeBadLeafList, IsRefused) {
  TTree t("t", "t");
  int x = 0;
  // The lists run against a 4-byte int. For example "x/I:y/F" describes 8 bytes and "x/L" an
  // 8-byte integer, so neither matches.
  std::string msg = messageOf([&] { t.Branch("x", &x, GetParam().list); });
  EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg;
}

INSTANTIATE_TEST_SUITE_P(Lists, TTreeBadLeafList,
                         ::testing::Values(BadLeafList{"x/F", "does not match the bound variable of type int"},
                                           BadLeafList{"x/I:y/F", "does not match"},
                                           BadLeafList{"x/L", "does not match"}, BadLeafList{"x/O", "does not match"},
                                           BadLeafList{"x/Q", "uses type 'Q'"}, BadLeafList{"x/II", "bad type"},
                                           BadLeafList{"", "is empty"}, BadLeafList{"x[n]/I", "only fixed array sizes"},
                                           BadLeafList{"/I", "without a name"}));

TEST(TTree, LeafListOverAStructMustFitIt) {
  TTree t("t", "t");
  struct {
    int a;
    float b;
  } s{};
  EXPECT_NO_THROW(t.Branch("s", &s, "a/I:b/F"));
  // The struct holds 8 bytes, which a and b use up; a further double would be read from beyond its
  // end.
  EXPECT_THROW(t.Branch("s2", &s, "a/I:b/F:c/D"), vyr::Exception);
  float arr[3] = {};
  EXPECT_NO_THROW(t.Branch("arr", arr, "arr[3]/F"));
  unsigned run = 0;
  EXPECT_NO_THROW(t.Branch("run", &run, "run/I"));  // same bytes, other signedness
  // Three doubles need 24 bytes, but the array has 12.
  EXPECT_THROW(t.Branch("arr2", arr, "arr[3]/D"), vyr::Exception);
}

TEST(TTree, BranchRulesDuplicatesAndLateBranches) {
  TTree t("t", "t");
  int a = 0;
  t.Branch("a", &a, "a/I");
  EXPECT_THROW(t.Branch("a", &a, "a/I"), vyr::Exception);
  // The cast gives Branch a pointee type to deduce, which a bare nullptr does not have.
  EXPECT_THROW(t.Branch("n", static_cast<int*>(nullptr)), vyr::Exception);
  t.Fill();
  // One entry has been filled by now, so a new branch would be an entry short of the others.
  std::string msg = messageOf([&] { t.Branch("late", &a); });
  EXPECT_NE(msg.find("after 1 entries"), std::string::npos) << msg;
}

TEST(TTree, BasketsGoToTheFileWhileFilling) {
  rootio::test::ScratchDir dir;
  // Compression is off so that the growth of the file can be worked out from the sizes of the
  // values.
  TFile f(dir.file("baskets.root").c_str(), "RECREATE", "", 0);
  auto* t = new TTree("t", "t");
  std::vector<float> v;
  double d = 0;
  TBranch* bv = t->Branch("v", &v, 32000, 99);
  TBranch* bd = t->Branch("d", &d);
  Long64_t endBefore = f.GetEND();
  for (int i = 0; i < 20000; ++i) {
    v.assign(std::size_t(i % 7), float(i));
    d = i;
    t->Fill();
  }
  // 20000 doubles are 160 kB: at least five full baskets of 32000 bytes, already on file.
  EXPECT_GE(bd->GetWriteBasket(), 4);
  EXPECT_GE(bv->GetWriteBasket(), 4);
  // The sizes 0 to 6 average 3, so 20000 entries hold about 60000 floats of 4 bytes, next to
  // 160000 bytes of doubles. What is stored besides the values has to outweigh the baskets still
  // in memory.
  EXPECT_GT(f.GetEND() - endBefore, 160000 + 4 * 60000);
  EXPECT_EQ(bd->GetEntries(), 20000);
  EXPECT_EQ(t->GetEntries(), 20000);
  f.Write();
  f.Close();
  delete t;
}

TEST(TTree, TreeWithoutFileKeepsBasketsUntilItIsWritten) {
  rootio::test::ScratchDir dir;
  // Leaves no current directory, so the tree made next belongs to no file.
  TDirectory::TContext none(nullptr);
  TTree t("mem", "in memory");
  int x = 0;
  TBranch* b = t.Branch("x", &x);
  // The loop counter is itself the bound variable, so the entries store 0 to 9999.
  for (x = 0; x < 10000; ++x)
    t.Fill();
  // 10000 ints are 40000 bytes, yet no basket has been closed, as there is no file to take it.
  EXPECT_EQ(b->GetWriteBasket(), 0);
  TFile f(dir.file("late.root").c_str(), "RECREATE");
  // The file was opened after the tree was made; Write sends the tree there and only now splits
  // its data into baskets.
  EXPECT_GT(t.Write(), 0);
  EXPECT_GE(b->GetWriteBasket(), 2);
  f.Close();
}
