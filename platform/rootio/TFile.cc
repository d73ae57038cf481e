/*
 * Writes a ROOT-format file front to back into a temporary, then renames it over the target. The
 * constructor checks the target and reserves zeroed room for the file header and top directory,
 * whose contents are not known until the end. writeRecord and reserveDirectory append at end_,
 * while writeAt can go back and fill in earlier places. Close runs the finishing phases in a fixed
 * order; abandon deletes the temporary instead. An fd_ of -1 marks a file no longer open, and both
 * test it before touching the disk.
 */
#include "platform/rootio/TFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <limits>
#include <random>

#include "platform/framework/Exception.h"
#include "platform/framework/JobFiles.h"
#include "platform/rootio/Compression.h"
#include "platform/rootio/StreamerInfos.h"

using rootio::detail::KeyHeader;
using rootio::detail::RootBuffer;
using rootio::detail::tstringSize;

namespace rootio::detail {

  // The fixed part is 4 + 2 + 4 + 4 + 2 + 2 bytes plus two offsets of 4, 26 in all; 64-bit offsets
  // add 8, giving 34. It has to match write field for field.
  std::int32_t KeyHeader::length(bool big, const std::string& cls, const std::string& name, const std::string& title) {
    return std::int32_t((big ? 34 : 26) + tstringSize(cls) + tstringSize(name) + tstringSize(title));
  }

  void KeyHeader::write(RootBuffer& buf) const {
    buf.i32(nbytes);
    buf.i16(version);
    buf.i32(objLen);
    buf.u32(datime);
    buf.i16(keyLen);
    buf.i16(cycle);
    if (big()) {
      buf.i64(seekKey);
      buf.i64(seekPdir);
    } else {
      buf.i32(std::int32_t(seekKey));
      buf.i32(std::int32_t(seekPdir));
    }
    buf.tstring(className);
    buf.tstring(name);
    buf.tstring(title);
  }

  // Packs local time into 32 bits, from the top: 6 bits of years since 1995, 4 of month, 5 of day,
  // 5 of hour, 6 of minute, 6 of second. The year 2024 is stored as 29; 6 bits reach 2058.
  std::uint32_t datimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return std::uint32_t(t.tm_year + 1900 - 1995) << 26 | std::uint32_t(t.tm_mon + 1) << 22 |
           std::uint32_t(t.tm_mday) << 17 | std::uint32_t(t.tm_hour) << 12 | std::uint32_t(t.tm_min) << 6 |
           std::uint32_t(t.tm_sec);
  }

}  // namespace rootio::detail

namespace {

  constexpr std::int32_t kBegin = 100;
  constexpr std::int32_t kFileVersion = 62406;
  // Size of the 64-bit form: 2 + 4 + 4 + 4 + 4 bytes, three offsets of 8, then 2 + 16. The 32-bit
  // form takes 48 and is padded, so a record reserved early can be filled in with either form.
  constexpr std::size_t kDirectoryDataSize = 60;

  std::string upper(const char* s) {
    std::string r = s ? s : "";
    for (auto& c : r)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    return r;
  }

  std::string systemError() { return std::strerror(errno); }

}  // namespace

TFile::TFile(const char* name, Option_t* option, const char* title, Int_t compress)
    : TDirectory(this, nullptr, name ? name : "", title ? title : ""), target_(name ? name : "") {
  if (target_.empty())
    throw vyr::Exception("FileOpenError") << "cannot create a ROOT file with an empty name";
  std::string opt = upper(option);
  if (opt != "RECREATE" && opt != "NEW" && opt != "CREATE")
    throw vyr::Exception("FileOpenError") << "cannot open '" << target_ << "' with option \"" << (option ? option : "")
                                          << "\": files can only be written (\"RECREATE\", \"NEW\" or \"CREATE\")";
  rootio::detail::checkCompressionSettings(compress);
  compress_ = compress;

  checkTarget(opt);
  // The temporary sits in the target's directory, so the final rename stays within one file
  // system; the process id keeps concurrent jobs apart.
  temp_ = target_ + ".part-" + std::to_string(::getpid());
  // Registered before it is created, so the file is not on disk unregistered; each path that gives
  // it up unregisters it.
  edm::jobfiles::registerTemporary(temp_);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::string err = systemError();
    edm::jobfiles::unregisterTemporary(temp_);
    throw vyr::Exception("FileOpenError") << "cannot create ROOT file '" << target_ << "': " << err;
  }
  // An earlier file of the name stays until Close renames the finished file over it: a job
  // that fails or is interrupted leaves it as it was.
  uncaughtAtOpen_ = std::uncaught_exceptions();

  std::random_device rd;
  for (auto& b : uuid_)
    b = std::uint8_t(rd());

  // Header, then the top directory's record, both written for real at Close.
  std::vector<std::uint8_t> zeros(kBegin, 0);
  append(zeros.data(), zeros.size());
  seekDir_ = kBegin;
  keyLen_ = KeyHeader::length(false, "TFile", fName, fTitle);
  nbytesName_ = keyLen_ + std::int32_t(tstringSize(fName) + tstringSize(fTitle));
  std::vector<std::uint8_t> record(std::size_t(nbytesName_) + kDirectoryDataSize, 0);
  append(record.data(), record.size());
  cd();
}

// Refuses, before anything is created, a name that is a directory, a device or another
// non-regular file (the rename at Close would replace it), one of the job's inputs, or an
// existing file without "RECREATE".
void TFile::checkTarget(const std::string& opt) const {
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    throw vyr::Exception("FileOpenError") << "cannot create ROOT file '" << target_ << "': it is a directory";
  if (exists && !S_ISREG(st.st_mode))
    throw vyr::Exception("FileOpenError")
        << "cannot create ROOT file '" << target_ << "': it exists and is not a regular file";
  const std::string input = edm::jobfiles::inputMatching(target_);
  if (!input.empty())
    throw vyr::Exception("FileOpenError")
        << "cannot create ROOT file '" << target_ << "': it is an input of the job ('" << input << "')";
  if (exists && opt != "RECREATE")
    throw vyr::Exception("FileOpenError")
        << "cannot create ROOT file '" << target_ << "': it exists (use \"RECREATE\" to replace it)";
}

TFile* TFile::Open(const char* name, Option_t* option, const char* title, Int_t compress) {
  return new TFile(name, option, title, compress);
}

// Compares the exceptions in flight with the number at opening, not with zero: a file opened and
// destroyed by cleanup code during unwinding sees 1 both times and is completed, while one opened
// at 0 and destroyed at 1 is abandoned. A failing Close is reported and not rethrown, since a
// destructor must not throw.
TFile::~TFile() {
  if (fd_ < 0)
    return;
  if (std::uncaught_exceptions() > uncaughtAtOpen_) {
    abandon();
    return;
  }
  try {
    Close();
  } catch (const std::exception& e) {
    std::cerr << "TFile: closing '" << target_ << "' failed: " << e.what() << std::endl;
    abandon();
  }
}

void TFile::SetCompressionSettings(Int_t settings) {
  rootio::detail::checkCompressionSettings(settings);
  compress_ = settings;
}

void TFile::SetCompressionLevel(Int_t level) { SetCompressionSettings(level <= 0 ? 0 : 100 + level); }

// The result depends on end_ through nextRecordIsBig, so nothing may be appended between this call
// and the record it is meant for. The key stores the length in 16 bits, hence the limit of 32767.
std::int16_t TFile::recordKeyLen(const std::string& cls, const std::string& name, const std::string& title) const {
  std::int32_t len = KeyHeader::length(nextRecordIsBig(), cls, name, title);
  if (len > std::numeric_limits<std::int16_t>::max())
    throw vyr::Exception("RootIO") << "the name and title of '" << name << "' are too long for a record key";
  return std::int16_t(len);
}

std::int64_t TFile::append(const void* data, std::size_t n) {
  std::int64_t at = end_;
  writeAt(at, data, n);
  end_ += std::int64_t(n);
  return at;
}

// pwrite takes an explicit offset, so filling in an earlier place does not disturb appending. It
// may write fewer bytes than asked or be interrupted by a signal; the loop carries on with the
// rest.
void TFile::writeAt(std::int64_t offset, const void* data, std::size_t n) {
  if (fd_ < 0)
    throw vyr::Exception("FileWriteError") << "ROOT file '" << target_ << "' is not open";
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd_, p, n, offset);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      throw vyr::Exception("FileWriteError") << "writing ROOT file '" << temp_ << "' failed: " << systemError();
    }
    p += w;
    n -= std::size_t(w);
    offset += w;
  }
}

// The caller serialises the payload for a key length computed beforehand; if end_ has crossed
// bigThreshold_ since then, the lengths differ and the record is refused. seekKey is taken before
// the header is appended, so it is the record's start.
KeyHeader TFile::writeRecord(const std::string& cls, const std::string& name, const std::string& title, TDirectory& dir,
                             RootBuffer& buf, std::int16_t cycle, bool compress) {
  KeyHeader k;
  k.version = nextRecordIsBig() ? 1004 : 4;
  k.keyLen = recordKeyLen(cls, name, title);
  if (std::uint32_t(k.keyLen) != buf.keyLen())
    throw vyr::Exception("LogicError") << "record '" << name << "' was serialised for another key length";
  bool zipped = compress && rootio::detail::compressPayload(buf.data(), buf.size(), compress_, zipped_);
  const std::uint8_t* payload = zipped ? zipped_.data() : buf.data();
  std::size_t stored = zipped ? zipped_.size() : buf.size();
  if (buf.size() + std::size_t(k.keyLen) > std::size_t(std::numeric_limits<std::int32_t>::max()))
    throw vyr::Exception("RootIO") << "object '" << name << "' needs " << buf.size()
                                   << " bytes, beyond the 2 GiB limit of one record";
  // objLen is the uncompressed size, nbytes the stored size including the key; a reader recognises
  // compression by objLen exceeding nbytes - keyLen. 1000 bytes stored as 400 behind a 50-byte key
  // give 1000 and 450.
  k.objLen = std::int32_t(buf.size());
  k.nbytes = std::int32_t(k.keyLen + stored);
  k.datime = rootio::detail::datimeNow();
  k.cycle = cycle;
  k.seekKey = end_;
  k.seekPdir = dir.seekDir_;
  k.className = cls;
  k.name = name;
  k.title = title;
  RootBuffer header;
  k.write(header);
  append(header.data(), header.size());
  append(payload, stored);
  return k;
}

// Appends a key and 60 zero bytes that hold the place of the directory data. dir.seekDir_ is set
// here because records written into the directory carry it as their seekPdir.
KeyHeader TFile::reserveDirectory(TDirectory& dir, TDirectory& parent) {
  KeyHeader k;
  k.version = nextRecordIsBig() ? 1004 : 4;
  k.keyLen = recordKeyLen("TDirectory", dir.fName, dir.fTitle);
  k.objLen = std::int32_t(kDirectoryDataSize);
  k.nbytes = k.keyLen + k.objLen;
  k.datime = rootio::detail::datimeNow();
  k.cycle = 1;
  k.seekKey = end_;
  k.seekPdir = parent.seekDir_;
  k.className = "TDirectory";
  k.name = dir.fName;
  k.title = dir.fTitle;
  dir.seekDir_ = end_;
  dir.keyLen_ = k.keyLen;
  dir.nbytesName_ = k.keyLen;
  RootBuffer header;
  k.write(header);
  header.bytes().resize(header.size() + kDirectoryDataSize, 0);
  append(header.data(), header.size());
  return k;
}

// One offset past bigThreshold_ switches all three to 64 bits and the version from 5 to 1005. The
// padding is counted from start, since buf may already hold data.
void TFile::writeDirectoryData(const TDirectory& dir, RootBuffer& buf) const {
  std::int64_t seekParent = dir.mother_ ? dir.mother_->seekDir_ : 0;
  bool big = std::max({dir.seekDir_, seekParent, dir.seekKeys_}) > bigThreshold_;
  std::size_t start = buf.size();
  buf.i16(big ? 1005 : 5);
  buf.u32(dir.datimeC_);
  buf.u32(rootio::detail::datimeNow());
  buf.i32(dir.nbytesKeys_);
  buf.i32(dir.nbytesName_);
  if (big) {
    buf.i64(dir.seekDir_);
    buf.i64(seekParent);
    buf.i64(dir.seekKeys_);
  } else {
    buf.i32(std::int32_t(dir.seekDir_));
    buf.i32(std::int32_t(seekParent));
    buf.i32(std::int32_t(dir.seekKeys_));
  }
  buf.u16(1);
  buf.raw(uuid_, 16);
  buf.bytes().resize(start + kDirectoryDataSize, 0);
}

void TFile::addClasses(const TObject& obj) { obj.CollectClasses(classes_); }

void TFile::addClass(const std::string& cls) { rootio::detail::addClassClosure(cls, classes_); }

// The header needs the keys of the two records before it and the end_ they leave behind, so both
// are appended first. The rename comes last, so a write that fails leaves the target alone.
void TFile::Close(Option_t*) {
  if (fd_ < 0)
    return;
  closeObjects();
  writeKeyLists();
  const KeyHeader infoKey = writeStreamerInfoRecord();
  const KeyHeader freeKey = writeFreeSegmentsRecord();
  writeFileHeader(infoKey, freeKey);
  writeTopDirectoryRecord();
  patchRecords();
  replaceTarget();
}

KeyHeader TFile::writeStreamerInfoRecord() {
  RootBuffer info(std::uint32_t(recordKeyLen("TList", "StreamerInfo", "Doubly linked list")));
  rootio::detail::writeStreamerInfoList(info, classes_);
  return writeRecord("TList", "StreamerInfo", "Doubly linked list", *this, info, 1);
}

// Free segments: one gap, from the end of the file on.
KeyHeader TFile::writeFreeSegmentsRecord() {
  // The payload is 2 + 4 + 4 = 10 bytes, or 2 + 8 + 8 = 18, so the offset just behind this record
  // is known before it is written. That holds only for an uncompressed payload, which is why the
  // call below passes false.
  bool bigFree = nextRecordIsBig();
  std::int16_t freeKeyLen = recordKeyLen("TFile", fName, fTitle);
  std::int64_t seekFree = end_;
  std::int64_t endOfFile = seekFree + freeKeyLen + (bigFree ? 18 : 10);
  RootBuffer freeSegments{std::uint32_t(freeKeyLen)};
  if (bigFree) {
    freeSegments.i16(1001);
    freeSegments.i64(endOfFile);
    freeSegments.i64(endOfFile + 1000000000);
  } else {
    freeSegments.i16(1);
    freeSegments.i32(std::int32_t(endOfFile));
    freeSegments.i32(std::int32_t(rootio::detail::kStartBigFile));
  }
  return writeRecord("TFile", fName, fTitle, *this, freeSegments, 1, false);
}

// The fields take 63 bytes, or 75 with 64-bit offsets, and are padded to the 100 reserved. The
// 64-bit form is marked by 1000000 added to the version and by the offset size 8.
void TFile::writeFileHeader(const KeyHeader& infoKey, const KeyHeader& freeKey) {
  bool big = std::max({end_, infoKey.seekKey, freeKey.seekKey}) > bigThreshold_;
  RootBuffer header;
  header.raw("root", 4);
  header.i32(big ? kFileVersion + 1000000 : kFileVersion);
  header.i32(kBegin);
  if (big) {
    header.i64(end_);
    header.i64(freeKey.seekKey);
  } else {
    header.i32(std::int32_t(end_));
    header.i32(std::int32_t(freeKey.seekKey));
  }
  header.i32(freeKey.nbytes);
  header.i32(1);
  header.i32(nbytesName_);
  header.u8(big ? 8 : 4);
  header.i32(compress_);
  if (big)
    header.i64(infoKey.seekKey);
  else
    header.i32(std::int32_t(infoKey.seekKey));
  header.i32(infoKey.nbytes);
  header.u16(1);
  header.raw(uuid_, 16);
  header.bytes().resize(kBegin, 0);
  writeAt(0, header.data(), header.size());
}

// The top directory's record at the start (the subdirectories' are patched after it).
void TFile::writeTopDirectoryRecord() {
  RootBuffer top;
  KeyHeader topKey;
  topKey.nbytes = nbytesName_ + std::int32_t(kDirectoryDataSize);
  // Counts what follows the key: the second copy of name and title, and the 60 bytes of directory
  // data.
  topKey.objLen = topKey.nbytes - keyLen_;
  topKey.datime = datimeC_;
  topKey.keyLen = std::int16_t(keyLen_);
  topKey.seekKey = kBegin;
  topKey.seekPdir = 0;
  topKey.className = "TFile";
  topKey.name = fName;
  topKey.title = fTitle;
  topKey.write(top);
  writeAt(kBegin, top.data(), top.size());
}

// Closes the finished temporary file and renames it over the target; only now does an earlier
// file of that name go. A target that became an input of the job meanwhile is kept.
void TFile::replaceTarget() {
  int fd = fd_;
  // Cleared before anything can fail, so that a later Close, Discard or destructor neither closes
  // the descriptor again nor touches the temporary.
  fd_ = -1;
  auto fail = [&](const std::string& why) {
    ::unlink(temp_.c_str());
    edm::jobfiles::unregisterTemporary(temp_);
    throw vyr::Exception("FileWriteError") << why;
  };
  if (::close(fd) != 0)
    fail("closing ROOT file '" + temp_ + "' failed: " + systemError());
  const std::string input = edm::jobfiles::inputMatching(target_);
  if (!input.empty())
    fail("cannot replace '" + target_ + "': it is an input of the job ('" + input + "')");
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    fail("cannot rename '" + temp_ + "' to '" + target_ + "': " + systemError());
  edm::jobfiles::unregisterTemporary(temp_);
  closed_ = true;
  // The current directory must not stay on a closed file, where new histograms would attach.
  if (gDirectory && gDirectory->file_ == this)
    gDirectory = nullptr;
}

void TFile::abandon() {
  closeObjects();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    edm::jobfiles::unregisterTemporary(temp_);
  }
  if (gDirectory && gDirectory->file_ == this)
    gDirectory = nullptr;
}
