#ifndef PLATFORM_ROOTIO_TDIRECTORY_H
#define PLATFORM_ROOTIO_TDIRECTORY_H

// A directory of a file being written: it holds the keys of the records written into it, its
// subdirectories, and the histograms and trees attached to it.
//
// Objects created while a directory is current (gDirectory) attach to it. Write() writes every
// attached object and recurses into the subdirectories; TObject::Write writes one object.
// Closing the file detaches the attached objects without deleting them (their owner does), except
// objects the directory was given to own (Adopt), which it deletes.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rootio/TKey.h"
#include "platform/rootio/TNamed.h"

class TFile;

class TDirectory : public TNamed {
public:
  ~TDirectory() override;
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;

  const char* ClassName() const override { return "TDirectory"; }

  // Creates a subdirectory ("a/b" creates both levels). An existing name gives the existing
  // directory when returnExistingDirectory is set, an error otherwise.
  TDirectory* mkdir(const char* name, const char* title = "", Bool_t returnExistingDirectory = kFALSE);
  // Makes this directory the current one.
  Bool_t cd();
  // The subdirectory at a relative path ("a/b"), or nullptr.
  TDirectory* GetDirectory(const char* path) const;
  TDirectory* GetMotherDir() const { return mother_; }
  TFile* GetFile() const { return file_; }
  // Path from the file: "out.root:/a/b".
  std::string GetPath() const;

  // Writes every attached object, then every subdirectory's; returns the bytes written.
  Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0) override;
  // Writes one object into this directory under its name or `name` (a new cycle when the name
  // was written before); returns the bytes written.
  Int_t WriteTObject(TObject* obj, const char* name = nullptr);

  void Append(TObject* obj);
  void Remove(TObject* obj);
  // Attaches an object and takes ownership of it: it is deleted when the file closes.
  void Adopt(std::unique_ptr<TObject> obj);
  // The attached objects, in the order they were attached.
  std::vector<TObject*> GetList() const;
  Int_t GetNkeys() const { return Int_t(keys_.size()); }

  // The current directory of this thread (nullptr when none); `gDirectory` names it.
  static TDirectory*& CurrentDirectory();

  // Restores the current directory when it goes out of scope, after optionally changing it.
  class TContext {
  public:
    TContext() : previous_(CurrentDirectory()) {}
    explicit TContext(TDirectory* newCurrent) : previous_(CurrentDirectory()) { CurrentDirectory() = newCurrent; }
    ~TContext() { CurrentDirectory() = previous_; }
    TContext(const TContext&) = delete;
    TContext& operator=(const TContext&) = delete;

  private:
    TDirectory* previous_;
  };

protected:
  TDirectory(TFile* file, TDirectory* mother, const std::string& name, const std::string& title);

  // Closing: detach or delete the objects, write the key lists of this directory and below.
  void closeObjects();
  void writeKeyLists();
  void patchRecords();

  friend class TFile;
  friend class TTree;
  friend class TBranch;

  TFile* file_;
  TDirectory* mother_;
  std::int64_t seekDir_ = 0;     // offset of the directory's record
  std::int32_t keyLen_ = 0;      // key length of the directory's record
  std::int32_t nbytesName_ = 0;  // key length (+ name and title for the top directory)
  std::int64_t seekKeys_ = 0;
  std::int32_t nbytesKeys_ = 0;
  std::uint32_t datimeC_ = 0;
  std::vector<rootio::detail::KeyHeader> keys_;
  std::vector<std::unique_ptr<TDirectory>> subdirs_;
  std::unordered_map<std::string, std::int16_t> cycles_;   // last cycle written per key name
  std::vector<TObject*> objects_;                          // attached objects; nullptr once removed
  std::unordered_map<const TObject*, std::size_t> slots_;  // object -> its place in objects_
  std::vector<std::unique_ptr<TObject>> owned_;
  bool closing_ = false;
};

#define gDirectory (TDirectory::CurrentDirectory())

#endif
