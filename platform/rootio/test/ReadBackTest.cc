// Files written here are read back by an independent reader (JSROOT under Node, through
// js/dump.mjs) and every key, bin, statistic and branch entry is compared with what was written.
#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <nlohmann/json.hpp>

#include "platform/rootio/TFile.h"
#include "platform/rootio/TH1.h"
#include "platform/rootio/TH2.h"
#include "platform/rootio/TProfile.h"
#include "platform/rootio/TTree.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/rootio/test/TestFiles.h"

using nlohmann::json;
using rootio::test::readBack;

namespace {

  // Booleans compare as 0/1: the reader gives scalars as booleans and vector<bool> as numbers.
  json normalised(const json& j) {
    // nlohmann::json holds true and 1 to be different values, so both sides are brought to numbers
    // before they are compared.
    if (j.is_boolean())
      return j.get<bool>() ? 1 : 0;
    // Recurses, because a vector column has an array per entry and a nested vector has arrays
    // inside that.
    if (j.is_array()) {
      json r = json::array();
      for (const auto& e : j)
        r.push_back(normalised(e));
      return r;
    }
    return j;
  }

  template <typename T>
  json toJson(const std::vector<T>& v) {
    // Starts as an array so that an empty vector gives [] and not null, which would not equal the
    // empty list read back.
    json r = json::array();
    for (const auto& e : v) {
      // Widening a float to double is exact, and JavaScript too holds a stored float as a double:
      // 0.1f is 0.10000000149... on both sides, not 0.1.
      if constexpr (std::is_same_v<T, float>)
        r.push_back(double(e));
      else
        r.push_back(e);
    }
    return r;
  }

  // JSROOT 7 decodes a negative 64-bit integer whose low 32 bits are below 2^31 off by 2^32 (a
  // fault of that reader); negative values in the tests keep bit 31 set.
  Long64_t readableInt64(Long64_t v) { return v < 0 ? (v | 0x80000000LL) : v; }

  // One way of writing the same content. The name also becomes the file name and the suffix of the
  // test name, so it must be unique and made of letters, digits or underscores.
  struct Variant {
    const char* name;
    int compress;
    long long largeThreshold;  // 0: the default
  };

  // What the reader must find, built while the file is written. Histograms and trees are looked up
  // by path and cycle, such as "sub/events;1".
  struct Expected {
    // Path, cycle and class name. As a set it ignores the order in which the reader lists the
    // keys.
    std::set<std::tuple<std::string, int, std::string>> keys;
    std::map<std::string, json> histograms;
    std::map<std::string, std::map<std::string, json>> columns;  // tree -> column -> entries
    std::map<std::string, long long> entries;
  };

  // Collects what all histogram classes share. The bin array comes from the caller, because its
  // element type differs from class to class; sums over y are added later for the classes that
  // have them.
  json histogramJson(const TH1& h, const json& array) {
    json j;
    j["array"] = array;
    j["sumw2"] = toJson(h.GetSumw2Array());
    j["entries"] = h.GetEntries();
    j["tsumw"] = h.GetSumw();
    j["tsumw2"] = h.GetSumw2();
    j["tsumwx"] = h.GetSumwx();
    j["tsumwx2"] = h.GetSumwx2();
    j["title"] = h.GetTitle();
    j["x"] = {{"nbins", h.GetNbinsX()},
              {"min", h.GetXaxis()->GetXmin()},
              {"max", h.GetXaxis()->GetXmax()},
              {"title", h.GetXaxis()->GetTitle()},
              {"edges", toJson(h.GetXaxis()->GetXbins())}};
    j["y"] = {{"nbins", h.GetNbinsY()},
              {"min", h.GetYaxis()->GetXmin()},
              {"max", h.GetYaxis()->GetXmax()},
              {"title", h.GetYaxis()->GetTitle()},
              {"edges", toJson(h.GetYaxis()->GetXbins())}};
    return j;
  }

  // Scalars and vectors of every supported type, leaf lists, a fixed array; large enough that
  // every branch spans several baskets.
  void fillTree(TTree& t, int nEntries, std::mt19937& rng, std::map<std::string, json>& cols,
                std::vector<TBranch*>& branches) {
    // The branches hold the addresses of these locals and Fill reads through them, so the tree
    // can't be filled again once this function has returned.
    int i32 = 0;
    unsigned u32 = 0;
    float f = 0;
    double d = 0;
    bool o = false;
    Long64_t l64 = 0;
    ULong64_t u64 = 0;
    short s16 = 0;
    unsigned char u8 = 0;
    std::vector<int> vi;
    std::vector<unsigned> vu;
    std::vector<float> vf;
    std::vector<double> vd;
    std::vector<bool> vb;
    std::vector<Long64_t> vl;
    std::vector<std::vector<int>> vvi;
    std::vector<std::vector<float>> vvf;
    // The members lie in memory in the order of the leaf list "c/D:a/I:b/F". With the double first
    // they sit at offsets 0, 8 and 12 with no padding between them, so the list matches the
    // struct.
    struct {
      double c;
      int a;
      float b;
    } rec{};
    float arr[3] = {};

    // Plain variables either spell out their leaf type or let it follow from the pointer. The
    // one-byte columns ask for baskets of 8000 bytes: 30000 entries fill more than three of them,
    // while a basket of 32000 would hold them all and fail the basket check in writeFile.
    branches = {t.Branch("i32", &i32, "i32/I"),
                t.Branch("u32", &u32, "u32/i"),
                t.Branch("f", &f),
                t.Branch("d", &d),
                t.Branch("o", &o, 8000),
                t.Branch("l64", &l64),
                t.Branch("u64", &u64),
                t.Branch("s16", &s16),
                t.Branch("u8", &u8, 8000),
                t.Branch("vi", &vi, 32000, 99),
                t.Branch("vu", &vu),
                t.Branch("vf", &vf),
                t.Branch("vd", &vd),
                t.Branch("vb", &vb),
                t.Branch("vl", &vl),
                t.Branch("vvi", &vvi),
                t.Branch("vvf", &vvf),
                t.Branch("rec", &rec, "c/D:a/I:b/F"),
                t.Branch("arr", arr, "arr[3]/F")};
    // The range starts at 0 so that empty vectors occur among the entries.
    std::uniform_int_distribution<int> small(0, 6);
    std::uniform_int_distribution<int> anyInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    std::uniform_real_distribution<double> real(-1e3, 1e3);
    for (int e = 0; e < nEntries; ++e) {
      i32 = anyInt(rng);
      u32 = unsigned(anyInt(rng));
      f = float(real(rng));
      d = real(rng);
      o = (e % 3) == 0;
      // The 64-bit values go well past 32 bits but stay below 2^53 in size (here about 2^31 * 2^20
      // = 2^51), so a JavaScript number can hold them exactly.
      l64 = readableInt64((Long64_t(anyInt(rng)) << 20) + e);
      u64 = (ULong64_t(unsigned(anyInt(rng))) << 18) + ULong64_t(e);
      s16 = short(anyInt(rng));
      // Keeps the low byte, so the column wraps from 255 to 0 every 256 entries.
      u8 = static_cast<unsigned char>(e);
      vi.clear();
      vu.clear();
      vf.clear();
      vd.clear();
      vb.clear();
      vl.clear();
      vvi.clear();
      vvf.clear();
      // One length from 0 to 6 serves all the flat vectors of the entry and the outer level of the
      // nested ones.
      for (int k = small(rng); k > 0; --k) {
        vi.push_back(anyInt(rng));
        vu.push_back(unsigned(anyInt(rng)));
        vf.push_back(float(real(rng)));
        vd.push_back(real(rng));
        vb.push_back(anyInt(rng) & 1);
        vl.push_back(readableInt64(Long64_t(anyInt(rng)) * 1000));
        // Builds an inner vector of 0 to 6 copies of one random value; its length is drawn
        // separately from the outer one.
        vvi.emplace_back(std::size_t(small(rng)), anyInt(rng));
        vvf.emplace_back(std::size_t(small(rng)), float(real(rng)));
      }
      rec = {real(rng), anyInt(rng), float(real(rng))};
      for (float& a : arr)
        a = float(real(rng));
      t.Fill();

      // The expected values are copied from the variables that Fill has just read, so they don't
      // depend on the order in which random numbers were drawn.
      cols["i32"].push_back(i32);
      cols["u32"].push_back(u32);
      cols["f"].push_back(double(f));
      cols["d"].push_back(d);
      cols["o"].push_back(o);
      cols["l64"].push_back(l64);
      cols["u64"].push_back(u64);
      cols["s16"].push_back(s16);
      cols["u8"].push_back(u8);
      cols["vi"].push_back(toJson(vi));
      cols["vu"].push_back(toJson(vu));
      cols["vf"].push_back(toJson(vf));
      cols["vd"].push_back(toJson(vd));
      // vector<bool> packs its bits, so it is copied to ints first; the column then holds 0 and 1,
      // as the reader gives it.
      cols["vb"].push_back(toJson(std::vector<int>(vb.begin(), vb.end())));
      cols["vl"].push_back(toJson(vl));
      json jvvi = json::array(), jvvf = json::array();
      for (const auto& inner : vvi)
        jvvi.push_back(toJson(inner));
      for (const auto& inner : vvf)
        jvvf.push_back(toJson(inner));
      cols["vvi"].push_back(jvvi);
      cols["vvf"].push_back(jvvf);
      // The leaves of rec come back as separate columns named branch.leaf, while arr stays one
      // column with an array of three per entry.
      cols["rec.c"].push_back(rec.c);
      cols["rec.a"].push_back(rec.a);
      cols["rec.b"].push_back(double(rec.b));
      cols["arr"].push_back(json::array({double(arr[0]), double(arr[1]), double(arr[2])}));
    }
  }

  // Writes the file and builds the expectation from the same live objects. The file is opened
  // first so that they attach to it, and the owning pointers are declared after it so that they
  // are destroyed before it.
  Expected writeFile(const std::string& path, const Variant& v) {
    Expected x;
    // A fixed seed gives all variants the same content and makes a failure repeatable.
    std::mt19937 rng(20240611);
    TFile file(path.c_str(), "RECREATE", "read-back test", v.compress);
    if (v.largeThreshold)
      file.SetLargeFileThreshold(v.largeThreshold);

    auto h1fOwned = std::make_unique<TH1F>("h1f", "energy;E [GeV];entries", 20, 0., 10.);
    auto* h1f = h1fOwned.get();
    // The edges come from a temporary vector that is gone after this statement, so the histogram
    // must keep its own copy.
    auto h1dOwned = std::make_unique<TH1D>("h1d", "variable", 4, std::vector<double>{0., 1., 2., 4., 8.}.data());
    auto* h1d = h1dOwned.get();
    auto h1iOwned = std::make_unique<TH1I>("h1i", "bunches", 7, -3., 4.);
    auto* h1i = h1iOwned.get();
    // The leading semicolon leaves the title empty. The axis titles hold '#', '<' and brackets,
    // which must come back unchanged.
    auto h2fOwned = std::make_unique<TH2F>("h2f", ";Layer;i-#eta;<S> [pe]", 5, 0., 5., 4, 1., 5.);
    auto* h2f = h2fOwned.get();
    auto h2dOwned = std::make_unique<TH2D>("h2d", "2d", 3, -1., 1., 3, -1., 1.);
    auto* h2d = h2dOwned.get();
    auto profOwned = std::make_unique<TProfile>("prof", "profile", 6, 0., 6.);
    auto* prof = profOwned.get();
    std::normal_distribution<double> gauss(5., 3.);
    // With mean 5 and width 3 some values miss the axes, so underflow and overflow bins are filled
    // too. Weighted and unit fills are mixed across the histograms, to cover files with and
    // without squared weights.
    for (int i = 0; i < 2000; ++i) {
      double a = gauss(rng), b = gauss(rng);
      h1f->Fill(a, 0.5 + (i % 4));
      h1d->Fill(b);
      h1i->Fill(std::floor(a) - 5.);
      h2f->Fill(a / 2, b / 2, 1.0 + (i % 3));
      h2d->Fill(a / 5 - 1, b / 5 - 1);
      prof->Fill(a, b, i % 5 == 0 ? 2.0 : 1.0);
    }
    // Setting a bin after the fills makes the sums of h1i come from its bins, so a histogram in
    // that state is written as well.
    h1i->SetBinContent(0, 123);

    TDirectory* sub = file.mkdir("sub", "a subdirectory");
    TDirectory* deeper = sub->mkdir("deeper");
    // Makes deeper the current directory, so that inner attaches there; the later cd calls place
    // the two trees in the same way.
    deeper->cd();
    auto innerOwned = std::make_unique<TH1D>("inner", "in a nested directory", 3, 0., 3.);
    auto* inner = innerOwned.get();
    inner->Fill(1.5, 2.5);
    sub->cd();
    auto treeOwned = std::make_unique<TTree>("events", "the test tree");
    auto* tree = treeOwned.get();
    std::vector<TBranch*> branches;
    fillTree(*tree, 30000, rng, x.columns["sub/events;1"], branches);
    x.entries["sub/events;1"] = 30000;
    file.cd();
    auto smallOwned = std::make_unique<TTree>("small", "one entry");
    auto* small = smallOwned.get();
    int one = 42;
    auto owned = std::make_unique<std::vector<int>>(std::vector<int>{1, 2});
    std::vector<int>* viaPointer = owned.get();
    small->Branch("one", &one, "one/I");
    small->Branch("viaPointer", &viaPointer);  // bound through a pointer to the vector
    small->Fill();
    x.columns["small;1"]["one"] = json::array({42});
    x.columns["small;1"]["viaPointer"] = json::array({json::array({1, 2})});
    x.entries["small;1"] = 1;

    // Also writes what is attached in the subdirectories: inner and events have no Write of their
    // own.
    file.Write();
    // Data within a single basket would not test how the reader steps from one basket to the next.
    for (TBranch* b : branches)
      EXPECT_GT(b->GetWriteBasket(), 1) << b->GetName() << " should span several baskets";
    // A second write of one histogram gives it a second cycle.
    h1f->Fill(1.0);
    h1f->Write();

    // Read after the last change to h1f, so its bins are those of cycle 2. Of its first cycle only
    // the key is checked.
    for (auto [h, array] : std::vector<std::pair<TH1*, json>>{{h1f, toJson(h1f->GetArray())},
                                                              {h1d, toJson(h1d->GetArray())},
                                                              {h1i, toJson(h1i->GetArray())},
                                                              {h2f, toJson(h2f->GetArray())},
                                                              {h2d, toJson(h2d->GetArray())},
                                                              {prof, toJson(prof->GetArray())},
                                                              {inner, toJson(inner->GetArray())}}) {
      // The other histograms lie at the top of the file, where the path is just the name.
      std::string key = h == inner ? "sub/deeper/inner" : h->GetName();
      x.histograms[key + (h == h1f ? ";2" : ";1")] = histogramJson(*h, array);
      x.keys.insert({key, 1, h->ClassName()});
    }
    x.keys.insert({"h1f", 2, "TH1F"});
    x.histograms["h2f;1"]["tsumwy"] = h2f->GetSumwy();
    x.histograms["h2f;1"]["tsumwy2"] = h2f->GetSumwy2();
    x.histograms["h2f;1"]["tsumwxy"] = h2f->GetSumwxy();
    x.histograms["prof;1"]["tsumwy"] = prof->GetSumwy();
    x.histograms["prof;1"]["tsumwy2"] = prof->GetSumwy2();
    std::vector<double> entries, sumw2;
    // GetNcells counts underflow and overflow, so six bins give eight numbers.
    for (int b = 0; b < prof->GetNcells(); ++b)
      entries.push_back(prof->GetBinEntries(b));
    x.histograms["prof;1"]["binEntries"] = toJson(entries);
    x.keys.insert({"sub", 1, "TDirectory"});
    x.keys.insert({"sub/deeper", 1, "TDirectory"});
    x.keys.insert({"sub/events", 1, "TTree"});
    x.keys.insert({"small", 1, "TTree"});
    // Comes last because Close detaches the objects; the expectation is complete by then.
    file.Close();
    return x;
  }

}  // namespace

class ReadBack : public ::testing::TestWithParam<Variant> {};

TEST_P(ReadBack, EveryKeyBinAndEntryComesBackExactly) {
  rootio::test::ScratchDir dir;
  std::string path = dir.file(std::string(GetParam().name) + ".root");
  Expected x = writeFile(path, GetParam());
  json got = readBack(path);

  std::set<std::tuple<std::string, int, std::string>> keys;
  for (const auto& k : got["keys"])
    if (k["path"] != "StreamerInfo")  // the reader lists the class descriptions itself
      keys.insert(
          std::make_tuple(k["path"].get<std::string>(), k["cycle"].get<int>(), k["className"].get<std::string>()));
  // Comparing whole sets catches an unexpected key as well as a missing one.
  EXPECT_EQ(keys, x.keys);

  for (const auto& [key, want] : x.histograms) {
    SCOPED_TRACE(key);
    // Looked up with contains first, since indexing got with an absent key would add a null entry
    // to it.
    ASSERT_TRUE(got["histograms"].contains(key));
    const json& h = got["histograms"][key];
    // Numbers are compared by value across integer and floating types, so an expected 3.0 matches
    // a printed 3. No tolerance is allowed.
    for (const auto& [field, value] : want.items())
      EXPECT_EQ(h[field], value) << field;
  }

  for (const auto& [tree, columns] : x.columns) {
    SCOPED_TRACE(tree);
    ASSERT_TRUE(got["trees"].contains(tree));
    const json& t = got["trees"][tree];
    EXPECT_EQ(t["entries"], x.entries[tree]);
    // The count catches surplus columns; the loop below finds missing ones.
    ASSERT_EQ(t["columns"].size(), columns.size());
    for (const auto& [name, values] : columns) {
      ASSERT_TRUE(t["columns"].contains(name)) << name;
      const json& col = t["columns"][name];
      ASSERT_EQ(col.size(), values.size()) << name;
      // ASSERT ends the test at the first difference, where EXPECT could report up to 30000 of
      // them per column.
      for (std::size_t e = 0; e < values.size(); ++e)
        ASSERT_EQ(normalised(col[e]), normalised(values[e])) << name << " entry " << e;
    }
  }
}

// The third variant lowers the threshold to 5000 bytes, so most of a small file is written with
// 64-bit offsets.
INSTANTIATE_TEST_SUITE_P(Files, ReadBack,
                         ::testing::Values(Variant{"uncompressed", 0, 0}, Variant{"zlib1", 101, 0},
                                           Variant{"offsets64", 101, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file larger than 2 GB, with objects beyond the 32-bit offsets. It writes 2.2 GB, so it runs
// only when asked for: ROOTIO_LARGE_FILE_TEST=1.
TEST(ReadBackLarge, ObjectsBeyondTwoGigabytesAreRead) {
  if (!std::getenv("ROOTIO_LARGE_FILE_TEST"))
    GTEST_SKIP() << "set ROOTIO_LARGE_FILE_TEST=1 to write and read a 2.2 GB file";
  rootio::test::ScratchDir dir;
  std::string path = dir.file("large.root");
  {
    // Uncompressed, because the constant values would otherwise shrink to almost nothing and the
    // file would stay small.
    TFile f(path.c_str(), "RECREATE", "", 0);
    TTree filler("filler", "2.2 GB of baskets");
    std::vector<double> v(4000, 1.0);
    filler.Branch("v", &v);
    // 4000 doubles are 32000 bytes, and 68000 entries make 2176000000, about 28 MB past 2^31.
    for (int i = 0; i < 68000; ++i)
      filler.Fill();
    // Counts what has already gone to the file. If the mark isn't passed, the objects below would
    // prove nothing.
    ASSERT_GT(f.GetEND(), 2147483648LL);
    filler.SetDirectory(nullptr);  // its baskets stay on file, its header is not needed here
    // The directory is created after the filler, so its own record lies beyond 2 GB too.
    f.mkdir("late")->cd();
    auto hOwned = std::make_unique<TH1D>("h", "after 2 GB", 5, 0., 5.);
    auto* h = hOwned.get();
    h->Fill(2.5, 3.0);
    auto tOwned = std::make_unique<TTree>("t", "small");
    auto* t = tOwned.get();
    int x = 0;
    t->Branch("x", &x);
    // The loop counter is the variable bound to the branch, so the entries hold 0 to 4.
    for (x = 0; x < 5; ++x)
      t->Fill();
    f.Write();
    f.Close();
  }
  json got = readBack(path);
  // Five bins plus underflow and overflow: the value 2.5 falls in bin 3, which holds its weight of
  // 3.
  EXPECT_EQ(got["histograms"]["late/h;1"]["array"], (json{0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(got["trees"]["late/t;1"]["columns"]["x"], (json{0, 1, 2, 3, 4}));
}
