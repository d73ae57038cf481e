/*
 * Checks what stands on disk while an output file is open, after it closes, and after a job fails
 * or is interrupted. Data goes first to a file under GetWritingName() and appears under the target
 * name on Close. The cases work in a scratch folder, and several count its entries, so that a
 * leftover temporary file shows up as one too many. Further cases cover refused targets,
 * directories, 64-bit offsets and which objects a Write picks up. Histograms and trees attach to
 * the directory that is current when they are made, so the order in which file and objects are
 * created matters.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/framework/Exception.h"
#include "platform/framework/JobFiles.h"
#include "platform/rootio/TFile.h"
#include "platform/rootio/TH1.h"
#include "platform/rootio/TTree.h"
#include "platform/rootio/test/TestFiles.h"
#include "platform/testing/ExpectThrow.h"

namespace fs = std::filesystem;

namespace {
  std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string textOf(const std::string& path) {
    const auto b = bytesOf(path);
    return std::string(b.begin(), b.end());
  }
  // Reads a big-endian 32-bit number: bytes 00 00 01 02 give 258. The bytes are widened before the
  // shift, because a byte of 0x80 or more shifted by 24 would overflow a signed int. The caller
  // makes sure that at + 3 lies inside the vector.
  std::uint32_t u32At(const std::vector<unsigned char>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
  }
}  // namespace

TEST(TFile, OnlyACompleteFileCarriesTheTargetName) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("out.root");
  auto f = std::make_unique<TFile>(name.c_str(), "RECREATE");
  // Close detaches what the file holds; the objects stay their creator's to delete.
  auto h = std::make_unique<TH1F>("h", "", 10, 0., 1.);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_TRUE(fs::exists(f->GetWritingName()));
  f->Write();
  f->Close();
  EXPECT_TRUE(fs::exists(name));
  // One entry means that the temporary name is gone as well, not just that the target has
  // appeared.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  auto bytes = bytesOf(name);
  // Stops the test here if the file is too short, since the reads below index without a bounds
  // check.
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "root");
  EXPECT_EQ(u32At(bytes, 12), bytes.size());  // END is the file size
}

TEST(TFile, AFailingJobLeavesNoPartialFileAndKeepsTheEarlierOne) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("failed.root");
  { std::ofstream(name) << "stale result of an earlier job"; }
  try {
    // The tree is declared after the file, so unwinding destroys the tree first. The file's
    // destructor then runs with an exception in flight, and in that case it has to discard the
    // data instead of publishing it.
    TFile f(name.c_str(), "RECREATE");
    auto t = std::make_unique<TTree>("t", "t");
    int x = 1;
    t->Branch("x", &x);
    for (int i = 0; i < 50000; ++i)
      t->Fill();
    throw std::runtime_error("the job fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(textOf(name), "stale result of an earlier job");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TFile, DevicesAndInputsOfTheJobAreRefusedBeforeAnythingIsOpened) {
  for (const char* device : {"/dev/null", "/dev/full"}) {
    // Not every platform has both devices; a missing one is passed over.
    if (!fs::exists(device))
      continue;
    try {
      TFile f(device, "RECREATE");
      ADD_FAILURE() << device << " accepted";
    } catch (const vyr::Exception& e) {
      EXPECT_NE(e.message().find("not a regular file"), std::string::npos) << e.message();
    }
    // The device node must still be a device: a rename of a finished file onto the target would
    // have replaced it.
    EXPECT_TRUE(fs::is_character_file(device));
  }
  rootio::test::ScratchDir dir;
  const std::string input = dir.file("input.json");
  { std::ofstream(input) << "{}"; }
  edm::jobfiles::noteInput(input);
  try {
    // The extra "/./" spells the noted path differently, so a plain comparison of strings would
    // not recognise the input.
    TFile f((dir.path().string() + "/./input.json").c_str(), "RECREATE");
    ADD_FAILURE() << "an input accepted as output";
  } catch (const vyr::Exception& e) {
    EXPECT_NE(e.message().find("is an input of the job"), std::string::npos) << e.message();
  }
  EXPECT_EQ(textOf(input), "{}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TFile, AnInterruptedJobRemovesItsTemporaryFileAndKeepsTheEarlierOne) {
  for (int sig : {SIGINT, SIGTERM}) {
    rootio::test::ScratchDir dir;
    const std::string name = dir.file("out.root");
    { std::ofstream(name) << "earlier"; }
    // The signal has to end a whole process, so the job runs in a child and the parent inspects
    // the folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      edm::jobfiles::installInterruptHandlers();
      // Neither object is deleted: a signal unwinds no stack, so the removal can't depend on a
      // destructor.
      auto* f = new TFile(name.c_str(), "RECREATE");
      auto* t = new TTree("t", "t");
      int x = 1;
      t->Branch("x", &x);
      for (int i = 0; i < 50000; ++i)
        t->Fill();
      // Raises the signal only once there is a temporary file to remove. Otherwise the child exits
      // with 3 and the WIFSIGNALED check in the parent fails.
      if (fs::exists(f->GetWritingName()))
        ::raise(sig);
      ::_exit(3);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The process must die of the signal itself, not exit with a code, so that whoever started the
    // job can tell an interrupt from an ordinary failure.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(textOf(name), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST(TFile, DestroyingAnOpenFileInNormalFlowClosesIt) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("closed.root");
  { TFile f(name.c_str(), "RECREATE"); }
  // No exception is in flight when the scope ends, so the destructor publishes the file even
  // without a Write or Close; compare the failing job above.
  EXPECT_TRUE(fs::exists(name));
}

TEST(TFile, CreationErrorsNameTheFile) {
  rootio::test::ScratchDir dir;
  std::string missing = dir.file("no/such/folder/out.root");
  EXPECT_THROW_CATEGORY(TFile f(missing.c_str(), "RECREATE"), "FileOpenError", missing);
  std::string existing = dir.file("exists.root");
  { std::ofstream(existing) << "x"; }
  EXPECT_THROW(TFile(existing.c_str(), "NEW"), vyr::Exception);
  EXPECT_THROW(TFile(existing.c_str(), "READ"), vyr::Exception);
  EXPECT_THROW(TFile(dir.path().c_str(), "RECREATE"), vyr::Exception);
  // In ROOT's numbering 505 is algorithm 5 (zstd) at level 5, which is refused when the file is
  // created and not at the first write.
  EXPECT_THROW(TFile(dir.file("zstd.root").c_str(), "RECREATE", "", 505), vyr::Exception);
  EXPECT_TRUE(fs::exists(existing));
}

TEST(TFile, DirectoriesAndWritingWithoutAFile) {
  rootio::test::ScratchDir dir;
  TFile f(dir.file("dirs.root").c_str(), "RECREATE");
  TDirectory* a = f.mkdir("a", "first");
  // The path is followed from f, so only the last part, b, is new and a becomes its mother.
  TDirectory* ab = f.mkdir("a/b");
  EXPECT_EQ(f.GetDirectory("a"), a);
  EXPECT_EQ(f.GetDirectory("a/b"), ab);
  EXPECT_EQ(ab->GetMotherDir(), a);
  EXPECT_THROW(f.mkdir("a"), vyr::Exception);
  // With the third argument true, an existing directory is returned instead of an exception being
  // thrown.
  EXPECT_EQ(f.mkdir("a", "", kTRUE), a);
  EXPECT_THROW(f.mkdir(""), vyr::Exception);
  f.Close();
  // Leaves no current directory for this scope, so h attaches to nothing and its Write has no
  // target.
  TDirectory::TContext none(nullptr);
  TH1F h("h", "", 1, 0., 1.);
  EXPECT_THROW(h.Write(), vyr::Exception);
}

TEST(TFile, LargeOffsetsUseTheSixtyFourBitForms) {
  rootio::test::ScratchDir dir;
  std::string name = dir.file("big.root");
  {
    TFile f(name.c_str(), "RECREATE", "", 0);
    // Lowers the switch to 64-bit offsets to 2000 bytes. The 500 bins plus underflow and overflow
    // take 502 * 8 = 4016 bytes uncompressed, which passes it without a huge file.
    f.SetLargeFileThreshold(2000);
    auto h = std::make_unique<TH1D>("h", "", 500, 0., 1.);
    h->Fill(0.5);
    f.Write();
    f.Close();
  }
  auto bytes = bytesOf(name);
  EXPECT_EQ(u32At(bytes, 4), 1062406u);  // version + 1000000 marks the 64-bit header
  // In this form END takes eight bytes, high word first, where the small form has four bytes at
  // the same offset.
  std::uint64_t end = std::uint64_t(u32At(bytes, 12)) << 32 | u32At(bytes, 16);
  EXPECT_EQ(end, bytes.size());
}

TEST(TFile, ObjectsDeletedBeforeTheWriteAreNotWrittenAndCloseDetachesTheRest) {
  rootio::test::ScratchDir dir;
  TFile f(dir.file("many.root").c_str(), "RECREATE");
  std::vector<std::unique_ptr<TH1F>> hists;
  for (int i = 0; i < 1000; ++i)
    hists.push_back(std::make_unique<TH1F>(("h" + std::to_string(i)).c_str(), "", 2, 0., 1.));
  for (int i = 0; i < 1000; i += 2)
    hists[std::size_t(i)].reset();
  // A destroyed histogram must leave the list at once, or Write would follow a dangling pointer.
  // The 500 odd-numbered ones remain, in the order of their creation.
  auto list = f.GetList();
  ASSERT_EQ(list.size(), 500u);
  EXPECT_STREQ(list.front()->GetName(), "h1");
  EXPECT_STREQ(list.back()->GetName(), "h999");
  f.Write();
  EXPECT_EQ(f.GetNkeys(), 500);
  f.Write();  // a second write gives every object a second cycle
  EXPECT_EQ(f.GetNkeys(), 1000);
  f.Close();
  // The histograms belong to their owner, not to the file: they survive it, detached.
  EXPECT_EQ(hists[1]->GetDirectory(), nullptr);
  hists[1]->Fill(0.5);
  EXPECT_EQ(hists[1]->GetEntries(), 1);
}

TEST(TFile, HistogramsMadeBeforeTheFileAreWrittenOnlyWhenAskedTo) {
  rootio::test::ScratchDir dir;
  TDirectory::TContext none(nullptr);
  // Booked in memory, as a module does in its constructor; the file comes at the end of the job.
  TH1I first("first", "Bunchcrossings", 5, -2., 3.);
  TH1I second("second", "Bunchcrossings", 5, -2., 3.);
  first.Fill(0.);
  TFile f(dir.file("end.root").c_str(), "RECREATE", "", 101);
  // Opening the file made it the current directory, so these explicit writes land in it although
  // neither histogram is attached to it.
  second.Write();
  first.Write();
  f.Write();  // writes what is attached to the file: nothing more
  EXPECT_EQ(f.GetNkeys(), 2);
  f.Close();
  EXPECT_TRUE(fs::exists(dir.file("end.root")));
}
