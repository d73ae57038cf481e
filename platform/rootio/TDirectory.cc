/*
 * Keeps a tree of output directories, each tracking the objects attached to it in memory and the
 * keys of records already written for it. Write walks the tree and passes each attached object to
 * WriteTObject, which streams it through a scratch buffer shared by the whole file and stores the
 * resulting key. When the file is finished, writeKeyLists has to run before patchRecords, since it
 * sets the key list position and size that belong in the directory data.
 */
#include "platform/rootio/TDirectory.h"

#include <algorithm>
#include <limits>

#include "platform/framework/Exception.h"
#include "platform/rootio/TFile.h"

using rootio::detail::KeyHeader;
using rootio::detail::RootBuffer;

TDirectory::TDirectory(TFile* file, TDirectory* mother, const std::string& name, const std::string& title)
    : TNamed(name.c_str(), title.c_str()), file_(file), mother_(mother), datimeC_(rootio::detail::datimeNow()) {}

TDirectory::~TDirectory() {
  closeObjects();
  if (CurrentDirectory() == this)
    CurrentDirectory() = nullptr;
}

// Returns a reference so that callers can assign through it; each thread has its own current
// directory, initially null.
TDirectory*& TDirectory::CurrentDirectory() {
  static thread_local TDirectory* current = nullptr;
  return current;
}

Bool_t TDirectory::cd() {
  CurrentDirectory() = this;
  return kTRUE;
}

// The top directory's path already ends in a slash, so none is added after it: file "f.root" with
// nested "a" and "b" gives "f.root:/a/b".
std::string TDirectory::GetPath() const {
  if (!mother_)
    return fName + ":/";
  std::string parent = mother_->GetPath();
  return parent + (parent.back() == '/' ? "" : "/") + fName;
}

TDirectory* TDirectory::mkdir(const char* name, const char* title, Bool_t returnExistingDirectory) {
  std::string path = name ? name : "";
  if (path.empty())
    throw vyr::Exception("RootIO") << "mkdir in " << GetPath() << ": empty directory name";
  if (!file_ || !file_->IsOpen())
    throw vyr::Exception("RootIO") << "mkdir '" << path << "' in " << GetPath() << ": the file is closed";
  auto slash = path.find('/');
  // Handles one level per call: "a/b/c" finds or creates "a", then asks it for "b/c". Existing
  // parents are reused whatever returnExistingDirectory says; the flag and the title apply to the
  // last name only.
  if (slash != std::string::npos) {
    std::string first = path.substr(0, slash);
    TDirectory* sub = GetDirectory(first.c_str());
    if (!sub)
      sub = mkdir(first.c_str(), "");
    return sub->mkdir(path.substr(slash + 1).c_str(), title, returnExistingDirectory);
  }
  if (TDirectory* existing = GetDirectory(path.c_str())) {
    if (returnExistingDirectory)
      return existing;
    throw vyr::Exception("RootIO") << "mkdir: directory '" << path << "' already exists in " << GetPath();
  }
  std::unique_ptr<TDirectory> dir(new TDirectory(file_, this, path, title ? title : ""));
  // Runs before the directory joins subdirs_, so if the reservation throws, dir frees it and the
  // tree is unchanged.
  keys_.push_back(file_->reserveDirectory(*dir, *this));
  cycles_[path] = 1;
  subdirs_.push_back(std::move(dir));
  return subdirs_.back().get();
}

TDirectory* TDirectory::GetDirectory(const char* path) const {
  std::string p = path ? path : "";
  auto slash = p.find('/');
  std::string first = p.substr(0, slash);
  for (const auto& d : subdirs_)
    if (d->fName == first)
      return slash == std::string::npos ? d.get() : d->GetDirectory(p.substr(slash + 1).c_str());
  return nullptr;
}

void TDirectory::Append(TObject* obj) {
  if (!obj || slots_.count(obj))
    return;
  // The size before the push is the index the object is about to occupy.
  slots_.emplace(obj, objects_.size());
  objects_.push_back(obj);
}

// Does nothing during closeObjects, which is iterating over objects_ and clears the containers
// itself.
void TDirectory::Remove(TObject* obj) {
  if (closing_)
    return;
  auto it = slots_.find(obj);
  if (it == slots_.end())
    return;
  // Leaves a hole instead of erasing, so the indexes held in slots_ for other objects stay valid.
  objects_[it->second] = nullptr;
  slots_.erase(it);
  // Compact once most places are empty, so that removal stays O(1) on average.
  if (objects_.size() > 64 && slots_.size() < objects_.size() / 2) {
    // With 100 places this happens when 49 objects remain; their order is kept and each index is
    // renumbered.
    std::vector<TObject*> live = GetList();
    objects_ = std::move(live);
    for (std::size_t i = 0; i < objects_.size(); ++i)
      slots_[objects_[i]] = i;
  }
}

std::vector<TObject*> TDirectory::GetList() const {
  std::vector<TObject*> live;
  live.reserve(slots_.size());
  for (TObject* obj : objects_)
    if (obj)
      live.push_back(obj);
  return live;
}

void TDirectory::Adopt(std::unique_ptr<TObject> obj) {
  if (!obj)
    return;
  if (obj->GetDirectory() != this)
    obj->SetDirectory(this);
  Append(obj.get());
  owned_.push_back(std::move(obj));
}

Int_t TDirectory::Write(const char*, Int_t, Int_t) {
  Int_t bytes = 0;
  // Loops over a copy, so attaching or removing objects while writing cannot invalidate the
  // iteration.
  for (TObject* obj : GetList())
    bytes += WriteTObject(obj);
  for (auto& d : subdirs_)
    bytes += d->Write();
  return bytes;
}

Int_t TDirectory::WriteTObject(TObject* obj, const char* name) {
  if (!obj)
    throw vyr::Exception("RootIO") << "cannot write a null object into " << GetPath();
  std::string key = name && *name ? name : obj->GetName();
  if (!file_ || !file_->IsOpen())
    throw vyr::Exception("RootIO") << "cannot write '" << key << "' into " << GetPath() << ": the file is closed";
  obj->PrepareWrite(*this);
  // A new name starts at 0, so its first record gets cycle 1. The count advances only after
  // writeRecord returns, so a failed write uses up no cycle.
  std::int16_t& last = cycles_[key];
  if (last == std::numeric_limits<std::int16_t>::max())
    throw vyr::Exception("RootIO") << "'" << key << "' was written " << last << " times into " << GetPath()
                                   << "; no cycle number is left";
  std::int16_t cycle = std::int16_t(last + 1);
  std::string cls = obj->ClassName();
  std::string title = obj->GetTitle();
  RootBuffer& buf = file_->scratch_;
  // The key length depends on these three strings, so writeRecord must be given the same ones.
  buf.reset(std::uint32_t(file_->recordKeyLen(cls, key, title)));
  obj->Streamer(buf);
  KeyHeader k = file_->writeRecord(cls, key, title, *this, buf, cycle);
  last = cycle;
  keys_.push_back(k);
  file_->addClasses(*obj);
  return k.nbytes;
}

void TDirectory::closeObjects() {
  for (auto& d : subdirs_)
    d->closeObjects();
  closing_ = true;
  // Objects are detached before owned_ is cleared, so none still points here when destroyed; those
  // now attached to another directory are left alone.
  for (TObject* obj : objects_)
    if (obj && obj->GetDirectory() == this)
      obj->SetDirectory(nullptr);
  owned_.clear();
  objects_.clear();
  slots_.clear();
  closing_ = false;
}

void TDirectory::writeKeyLists() {
  for (auto& d : subdirs_)
    d->writeKeyLists();
  std::string cls = mother_ ? "TDirectory" : "TFile";
  RootBuffer buf(std::uint32_t(file_->recordKeyLen(cls, fName, fTitle)));
  buf.i32(std::int32_t(keys_.size()));
  for (const auto& k : keys_)
    k.write(buf);
  KeyHeader k = file_->writeRecord(cls, fName, fTitle, *this, buf, 1, false);
  seekKeys_ = k.seekKey;
  nbytesKeys_ = k.nbytes;
}

// Overwrites each directory's data in place, just after its key, so the new bytes must fit the
// space already reserved. Only the top directory has its name and title in front.
void TDirectory::patchRecords() {
  RootBuffer buf;
  if (!mother_) {
    buf.tstring(fName);
    buf.tstring(fTitle);
  }
  file_->writeDirectoryData(*this, buf);
  file_->writeAt(seekDir_ + keyLen_, buf.data(), buf.size());
  for (auto& d : subdirs_)
    d->patchRecords();
}
