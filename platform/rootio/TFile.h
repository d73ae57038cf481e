#ifndef PLATFORM_ROOTIO_TFILE_H
#define PLATFORM_ROOTIO_TFILE_H

// A ROOT-format file opened for writing.
//
//   TFile f("out.root", "RECREATE");
//   auto* h = new TH1F("h", "energy", 100, 0., 50.);   // attaches to the file
//   ...
//   f.Write();    // writes every attached object
//   f.Close();    // writes the key lists and class descriptions, completes the file
//
// Until Close the data goes to a temporary file next to the target ("out.root.part-<pid>");
// Close renames it to the target name. A file destroyed while an exception unwinds the stack
// (a failed job) is never completed: the temporary is removed and no file with the target name
// is left behind ("RECREATE" removes the old one when the file is created). Destroying an open
// file in normal flow closes it.
//
// Offsets beyond 2 000 000 000 bytes are written in the 64-bit forms of the format.

#include <string>
#include <vector>

#include "platform/rootio/RootBuffer.h"
#include "platform/rootio/TDirectory.h"

class TFile : public TDirectory {
public:
  // Options: "RECREATE" (replace), "NEW" or "CREATE" (fail if the file exists); compress is
  // 100 x algorithm + level (101: zlib level 1; 0: none). Throws when the file cannot be created.
  TFile(const char* name, Option_t* option = "", const char* title = "", Int_t compress = 101);
  ~TFile() override;
  static TFile* Open(const char* name, Option_t* option = "", const char* title = "", Int_t compress = 101);

  const char* ClassName() const override { return "TFile"; }
  Bool_t IsOpen() const { return fd_ >= 0; }
  Bool_t IsZombie() const { return kFALSE; }
  void Close(Option_t* option = "");
  // Ends the file without completing it: the temporary is removed, nothing is left behind.
  void Discard() { abandon(); }

  Int_t GetCompressionSettings() const { return compress_; }
  Int_t GetCompressionLevel() const { return compress_ % 100; }
  void SetCompressionSettings(Int_t settings);
  void SetCompressionLevel(Int_t level);

  Long64_t GetEND() const { return end_; }
  Long64_t GetSize() const { return end_; }
  // Offset beyond which records use the 64-bit forms (default 2 000 000 000, the format's
  // limit for 32-bit offsets). Lower values make small files use the 64-bit forms.
  void SetLargeFileThreshold(Long64_t bytes) { bigThreshold_ = bytes; }
  // Name of the file while it is written (the target name once closed).
  const std::string& GetWritingName() const { return closed_ ? target_ : temp_; }

private:
  friend class TDirectory;
  friend class TTree;
  friend class TBranch;

  // Appends a record: key header + payload (compressed when that helps and `compress`).
  // `buf` holds the uncompressed payload, serialised with the key length from recordKeyLen.
  rootio::detail::KeyHeader writeRecord(const std::string& cls, const std::string& name, const std::string& title,
                                        TDirectory& dir, rootio::detail::RootBuffer& buf, std::int16_t cycle,
                                        bool compress = true);
  bool nextRecordIsBig() const { return end_ > bigThreshold_; }
  std::int16_t recordKeyLen(const std::string& cls, const std::string& name, const std::string& title) const;
  // Appends raw bytes / writes them at an offset.
  std::int64_t append(const void* data, std::size_t n);
  void writeAt(std::int64_t offset, const void* data, std::size_t n);
  // Reserves a directory record; returns its key.
  rootio::detail::KeyHeader reserveDirectory(TDirectory& dir, TDirectory& parent);
  void writeDirectoryData(const TDirectory& dir, rootio::detail::RootBuffer& buf) const;
  void addClasses(const TObject& obj);
  void addClass(const std::string& cls);
  void abandon();
  void checkTarget(const std::string& upperOption) const;
  // The phases of Close.
  rootio::detail::KeyHeader writeStreamerInfoRecord();
  rootio::detail::KeyHeader writeFreeSegmentsRecord();
  void writeFileHeader(const rootio::detail::KeyHeader& infoKey, const rootio::detail::KeyHeader& freeKey);
  void writeTopDirectoryRecord();
  void replaceTarget();

  int fd_ = -1;
  std::string target_;
  std::string temp_;
  int compress_ = 101;
  std::int64_t end_ = 0;
  std::int64_t bigThreshold_ = rootio::detail::kStartBigFile;
  bool closed_ = false;
  int uncaughtAtOpen_ = 0;
  std::uint8_t uuid_[16] = {};
  std::set<std::string> classes_;
  rootio::detail::RootBuffer scratch_;
  std::vector<std::uint8_t> zipped_;
};

#endif
