/*
 * Runs the output service through whole job lifecycles in scratch folders: objects are made and
 * filled, the job ends, and the file is read back and compared with the fills. The tests pin down
 * the order: the final name appears only after postEndJob, and a job that fails or is never ended
 * leaves its folder empty. Others cover refused configurations, access through the service
 * registry and output names that would overwrite an input of the job.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFileService.h"
#include "platform/rootio/TH1.h"
#include "platform/rootio/TH2.h"
#include "platform/rootio/TTree.h"
#include "platform/rootio/test/ReadBack.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/testing/ServiceScope.h"

namespace fs = std::filesystem;

namespace {
  // The name is pasted into the JSON text as it is, so it must not contain quotes or backslashes.
  edm::ParameterSet config(const std::string& fileName) {
    return edm::ParameterSet::fromJsonText(R"({"fileName": ")" + fileName + R"("})");
  }
}  // namespace

TEST(TFileService, WritesWhatWasMadeWhenTheJobEnds) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("service.root");
  std::unique_ptr<edm::ServiceBase> base(edm::ServiceFactory::get()->create("TFileService", config(name)));
  // This variable hides the namespace alias fs, yet fs::exists below still compiles: a name before
  // :: is looked up only among namespaces, types and templates.
  auto* fs = dynamic_cast<TFileService*>(base.get());
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(gDirectory, nullptr);  // opening the output does not change the current directory

  TH1F* h = fs->make<TH1F>("energy", "energy;E [GeV]", 10, 0., 10.);
  TFileDirectory layers = fs->mkdir("layers", "per layer");
  TH2D* map = layers.make<TH2D>("map", "", 2, 0., 2., 2, 0., 2.);
  TTree* tree = fs->make<TTree>("VexelTriggerNtuple", "VexelTriggerNtuple");
  std::vector<float> pt;
  int n = 0;
  // The branches are bound to the addresses of n and pt, so the loop changes these two variables
  // in place before each Fill.
  tree->Branch("tc_n", &n, "tc_n/I");
  tree->Branch("tc_pt", &pt, 32000, 99);
  for (int e = 0; e < 3; ++e) {
    n = e;
    // Entry e holds e copies of 1.5 * e, which gives an empty vector, then {1.5}, then {3.0, 3.0}.
    pt.assign(std::size_t(e), 1.5f * float(e));
    tree->Fill();
    h->Fill(e + 0.5);
    map->Fill(0.5, 1.5, 2.0);
  }
  EXPECT_EQ(layers.fullPath(), name + ":/layers");
  EXPECT_EQ(fs->mkdir("layers").getBareDirectory(), layers.getBareDirectory());
  EXPECT_FALSE(fs::exists(name));

  fs->postEndJob();
  ASSERT_TRUE(fs::exists(name));
  EXPECT_THROW(fs->make<TH1F>("late", "", 1, 0., 1.), vyr::Exception);

  auto got = rootio::test::readBack(name);
  std::set<std::string> keys;
  for (const auto& k : got["keys"])
    keys.insert(k["path"].get<std::string>() + ";" + k["className"].get<std::string>());
  EXPECT_EQ(keys, (std::set<std::string>{"energy;TH1F", "layers;TDirectory", "layers/map;TH2D",
                                         "VexelTriggerNtuple;TTree", "StreamerInfo;TList"}));
  // Ten bins are stored as twelve numbers, with underflow first and overflow last; the fills at
  // 0.5, 1.5 and 2.5 land in bins 1, 2 and 3.
  EXPECT_EQ(got["histograms"]["energy;1"]["array"], (nlohmann::json{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A row is 2 bins plus underflow and overflow, so 4 wide, and bin (1, 2) sits at 1 + 4 * 2 = 9.
  // Three fills of weight 2 add up to 6.
  EXPECT_EQ(got["histograms"]["layers/map;1"]["array"][1 + 4 * 2], 6.0);  // bin (1, 2)
  const auto& t = got["trees"]["VexelTriggerNtuple;1"];
  EXPECT_EQ(t["columns"]["tc_n"], (nlohmann::json{0, 1, 2}));
  EXPECT_EQ(t["columns"]["tc_pt"], (nlohmann::json{nlohmann::json::array(), {1.5}, {3.0, 3.0}}));
}

TEST(TFileService, AFailedJobLeavesNoFile) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("failed.root");
  {
    TFileService fs(config(name));
    fs.make<TH1F>("h", "", 1, 0., 1.)->Fill(0.5);
    fs.jobFailed();
  }
  // Testing the folder instead of the name also catches a leftover under a temporary name. The
  // inner scope makes sure the service is destroyed before the check.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  {
    TFileService fs(config(name));
    fs.make<TH1F>("h", "", 1, 0., 1.);
  }  // destroyed without the end of the job
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TFileService, ConfigurationErrors) {
  EXPECT_THROW(TFileService(edm::ParameterSet::fromJsonText("{}")), edm::Exception);
  EXPECT_THROW(TFileService(config("")), edm::Exception);
  rootio::test::ScratchDir dir;
  // A missing folder is reported at construction, before a job has spent time filling histograms.
  EXPECT_THROW(TFileService(config(dir.file("missing/folder/out.root"))), vyr::Exception);
}

TEST(TFileService, IsReachedThroughTheServiceRegistry) {
  // Declared before the scope so that it is destroyed after it: the service goes away while its
  // folder still exists.
  rootio::test::ScratchDir dir;
  edm::test::ServiceScope scope;
  scope.add(std::make_shared<TFileService>(config(dir.file("registry.root"))));
  edm::Service<TFileService> fs;
  ASSERT_TRUE(fs.isAvailable());
  EXPECT_NE(fs->make<TH1D>("h", "", 4, 0., 1.), nullptr);
  fs->postEndJob();
  EXPECT_TRUE(fs::exists(dir.file("registry.root")));
}

TEST(TFileService, AnOutputNamedLikeTheJobFileOrAnIncludeIsRefused) {
  rootio::test::ScratchDir dir;
  const std::string shared = dir.file("shared.json");
  { std::ofstream(shared) << R"({ "fileName": "x.root" })"; }
  const std::string job = dir.file("job.json");
  { std::ofstream(job) << R"({ "a": { "@include": "shared.json" } })"; }
  // The result is dropped on purpose: reading the job file is what makes it and the included
  // shared.json known as inputs.
  edm::ParameterSet::fromFile(job);
  for (const std::string& name : {job, shared}) {
    try {
      edm::ServiceFactory::get()->create("TFileService", config(name));
      ADD_FAILURE() << name << " accepted";
    } catch (const vyr::Exception& e) {
      EXPECT_NE(e.message().find("is an input of the job"), std::string::npos) << e.message();
    }
  }
  // Both inputs must have survived the refused attempts, so the job is read again through its
  // include.
  EXPECT_EQ(edm::ParameterSet::fromFile(job).getParameter<edm::ParameterSet>("a").getParameter<std::string>("fileName"),
            "x.root");
  // Only job.json and shared.json may remain, with no partly written output beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
