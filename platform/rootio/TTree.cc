/*
 * Books branches over the caller's variables, turns each fill into big-endian bytes, and writes
 * those bytes as ROOT basket records. Fill asks each branch to append one entry to its own buffer;
 * a full buffer becomes a basket, which goes to the file at once or waits in the branch while the
 * tree has no open file. Each written basket leaves its size, first entry and file position in
 * three parallel arrays. Streaming the tree stores those arrays, not the data, so the remaining
 * baskets must be flushed first, which PrepareWrite does.
 */
#include "platform/rootio/TTree.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/rootio/Compression.h"
#include "platform/rootio/RootBuffer.h"
#include "platform/rootio/StreamerInfos.h"
#include "platform/rootio/TFile.h"

using rootio::detail::KeyHeader;
using rootio::detail::RootBuffer;

namespace rootio::detail {

  // These spellings end up inside collection class names such as vector<Long64_t>, which are
  // stored in the file and feed the class checksum and version lookups, so changing one changes
  // what a reader sees. The header's Branch templates build the names from here.
  const char* leafCodeTypeName(char code) {
    switch (code) {
      case 'B':
        return "char";
      case 'b':
        return "unsigned char";
      case 'S':
        return "short";
      case 's':
        return "unsigned short";
      case 'I':
        return "int";
      case 'i':
        return "unsigned int";
      case 'L':
        return "Long64_t";
      case 'l':
        return "ULong64_t";
      case 'F':
        return "float";
      case 'D':
        return "double";
      case 'O':
        return "bool";
    }
    return "?";
  }

  // __cxa_demangle returns a malloc'ed string that the caller must free; free(nullptr) does
  // nothing, so the failure path needs no branch. On failure the mangled name is returned instead.
  std::string demangle(const std::type_info& type) {
    int status = 0;
    char* s = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string r = status == 0 && s ? s : type.name();
    std::free(s);
    return r;
  }

  // Returns the exception instead of throwing it, so that the Branch templates can end in a throw
  // expression and need no return value on that path.
  vyr::Exception unsupportedBranchType(const std::string& branch, const std::string& type) {
    return vyr::Exception("RootIO") << "branch '" << branch << "': cannot write a variable of type " << type
                                    << "; branches hold basic types (bool, 8- to 64-bit integers, float, double), "
                                       "std::vector of them, vectors of such vectors, or leaf lists";
  }

}  // namespace rootio::detail

namespace {

  // Bytes of one packed value. The 0 for an unknown code is how addLeafList recognises an
  // unsupported type, so a code added here must also be known to leafClass.
  int leafSize(char code) {
    switch (code) {
      case 'B':
      case 'b':
      case 'O':
        return 1;
      case 'S':
      case 's':
        return 2;
      case 'I':
      case 'i':
      case 'F':
        return 4;
      case 'L':
      case 'l':
      case 'D':
        return 8;
    }
    return 0;
  }

  // 2 + 4 * 4 + 1 = 19 bytes, exactly what writeBasket puts after the key; the two must change
  // together.
  constexpr int kBasketHeaderExtra = 19;  // version, buffer size, entry size, entries, last, flag
  // Lower bound of the entry count slot for baskets with an offset table, and the default that the
  // tree itself records.
  constexpr int kDefaultEntryOffsetLen = 1000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBranch

TBranch::TBranch(TTree& tree, const std::string& name, const std::string& title, Kind kind, const void* address,
                 int bufsize, int splitlevel)
    : TNamed(name.c_str(), title.c_str()),
      tree_(tree),
      kind_(kind),
      address_(address),
      bufsize_(bufsize > 0 ? bufsize : 32000),
      splitLevel_(splitlevel),
      entryOffsetLen_(kind == Kind::Leaves ? 0 : kDefaultEntryOffsetLen),
      basketKeyLen_(KeyHeader::length(true, "TBasket", name, tree.fName) + kBasketHeaderExtra) {
  // The spare 1024 bytes let the entry that crosses the limit usually fit without a reallocation.
  // basketKeyLen_ was fixed above from the branch and tree names, and offset tables and keys rely
  // on it, so neither name may change once the branch exists.
  data_.reserve(std::size_t(bufsize_) + 1024);
}

TBranch::~TBranch() = default;

// Signed and unsigned codes share a class; streamLeaf records the difference in a separate flag.
const char* TBranch::leafClass(char code) {
  switch (code) {
    case 'B':
    case 'b':
      return "TLeafB";
    case 'S':
    case 's':
      return "TLeafS";
    case 'I':
    case 'i':
      return "TLeafI";
    case 'L':
    case 'l':
      return "TLeafL";
    case 'F':
      return "TLeafF";
    case 'D':
      return "TLeafD";
    case 'O':
      return "TLeafO";
  }
  return "TLeafElement";
}

// Appends one entry and returns its data bytes, before compression and without the offset table.
// The bound memory is read here, so it must still be alive at every Fill.
Int_t TBranch::fillEntry() {
  std::size_t before = data_.size();
  if (kind_ == Kind::Leaves) {
    auto* base = static_cast<const std::uint8_t*>(address_);
    for (const Leaf& leaf : leaves_) {
      const std::uint8_t* p = base + leaf.offset;
      // Values are moved by width, not by type: a float travels as its 32 bits, so 1.0f becomes 3F
      // 80 00 00. appendBigEndian copies with memcpy, so packed offsets that are not aligned for
      // the type are fine.
      switch (leaf.size) {
        case 1:
          rootio::detail::appendBigEndian(data_, p, std::size_t(leaf.length));
          break;
        case 2:
          rootio::detail::appendBigEndian(data_, reinterpret_cast<const std::uint16_t*>(p), std::size_t(leaf.length));
          break;
        case 4:
          rootio::detail::appendBigEndian(data_, reinterpret_cast<const std::uint32_t*>(p), std::size_t(leaf.length));
          break;
        default:
          rootio::detail::appendBigEndian(data_, reinterpret_cast<const std::uint64_t*>(p), std::size_t(leaf.length));
      }
    }
  } else {
    // Vector entries vary in length, so the start of each is noted before the writer appends to
    // data_. The position is relative to the data; closeBasket shifts it by the key length.
    offsets_.push_back(std::int32_t(before));
    writer_(address_, data_);
  }
  // Must run before entries_ is incremented, as the basket's first entry is the index of the entry
  // just added.
  if (nev_ == 0)
    firstEntryOfBasket_ = entries_;
  ++nev_;
  ++entries_;
  auto added = Int_t(data_.size() - before);
  // The 4 bytes per offset count towards the limit because the table joins the payload. With 32000
  // bytes, a single "run/I" leaf closes after 8000 entries; a vector of three floats takes 10 + 12
  // + 4 = 26 bytes, so it closes after 1231. An entry is never split, so a basket can exceed the
  // limit.
  if (data_.size() + 4 * offsets_.size() >= std::size_t(bufsize_))
    closeBasket();
  return added;
}

// Turns the collected entries into a basket and starts an empty buffer. With no entries it does
// nothing, so repeated flushes add no empty baskets.
void TBranch::closeBasket() {
  if (nev_ == 0)
    return;
  Basket b;
  b.nev = nev_;
  b.firstEntry = firstEntryOfBasket_;
  // End of the data counted from the start of the record, key included. It must be taken before
  // the swap empties data_ and before the offset table is added.
  b.last = basketKeyLen_ + std::int32_t(data_.size());
  b.payload.swap(data_);
  if (kind_ == Kind::Leaves) {
    // Entries of fixed size need no table: this slot carries the entry size, from which a reader
    // computes any position.
    b.nevBufSize = entrySize_;
  } else {
    b.nevBufSize = std::max(entryOffsetLen_, nev_ + 1);
    b.payload.reserve(b.payload.size() + 4 * (offsets_.size() + 2));
    // The table is a count of nev + 1, one offset per entry, and a closing 0. With a key of 80
    // bytes and entries of 14 and 18 bytes, last is 112 and the table reads 3, 80, 94, 0.
    rootio::detail::appendU32(b.payload, std::uint32_t(nev_ + 1));
    for (std::int32_t o : offsets_)
      rootio::detail::appendU32(b.payload, std::uint32_t(o + basketKeyLen_));
    rootio::detail::appendU32(b.payload, 0);
    offsets_.clear();
  }
  data_.clear();
  data_.reserve(std::size_t(bufsize_) + 1024);
  nev_ = 0;
  // file() is null for a closed file as well, so baskets then queue up in memory instead of
  // failing here.
  if (tree_.file())
    writeBasket(b);
  else
    pending_.push_back(std::move(b));
}

// Writes in closing order, which keeps basketEntry_ ascending; callers run it before closing a
// newer basket.
void TBranch::writePending() {
  for (Basket& b : pending_)
    writeBasket(b);
  pending_.clear();
}

// Appends one record, key and basket header first and then the payload, and notes it in the three
// parallel arrays that stream stores.
void TBranch::writeBasket(Basket& b) {
  TFile* file = tree_.file();
  if (!file || !file->IsOpen())
    throw vyr::Exception("RootIO") << "tree '" << tree_.fName << "': its file is closed, baskets cannot be written";
  // The output buffer belongs to the file and is shared by its baskets, so its content must be
  // appended before the next compression.
  std::vector<std::uint8_t>& zipped = file->zipped_;
  bool isZipped = rootio::detail::compressPayload(b.payload.data(), b.payload.size(), file->compress_, zipped);
  // When compressPayload reports false, the payload is stored as it is.
  const std::vector<std::uint8_t>& stored = isZipped ? zipped : b.payload;
  if (b.payload.size() > std::size_t(std::numeric_limits<std::int32_t>::max() - basketKeyLen_))
    throw vyr::Exception("RootIO") << "tree '" << tree_.fName << "', branch '" << fName << "': a basket of "
                                   << b.payload.size() << " bytes is beyond the 2 GiB limit of one record";
  KeyHeader k;
  k.version = 1004;
  k.keyLen = std::int16_t(basketKeyLen_);
  // objLen is the uncompressed size and nbytes the size on file with the key. A payload of 32000
  // bytes zipped to 9000 under an 80-byte key gives objLen 32000 and nbytes 9080; a reader detects
  // compression from that difference.
  k.objLen = std::int32_t(b.payload.size());
  k.nbytes = std::int32_t(basketKeyLen_ + std::int32_t(stored.size()));
  k.datime = rootio::detail::datimeNow();
  k.cycle = 1;
  // Read before the appends below, because the record starts at the current end of the file.
  k.seekKey = file->end_;
  k.seekPdir = tree_.directory_->seekDir_;
  k.className = "TBasket";
  k.name = fName;
  k.title = tree_.fName;
  RootBuffer header;
  k.write(header);
  // From here to the flag byte are the 19 extra bytes already counted in keyLen; the payload must
  // start right after them.
  header.u16(3);
  header.i32(std::max(bufsize_, basketKeyLen_ + k.objLen));
  header.i32(b.nevBufSize);
  header.i32(b.nev);
  header.i32(b.last);
  header.u8(0);
  file->append(header.data(), header.size());
  file->append(stored.data(), stored.size());
  // The three arrays must grow together, one element per basket. A non-empty basketSeek_ is also
  // what ties the tree to its file in SetDirectory.
  basketBytes_.push_back(k.nbytes);
  basketEntry_.push_back(b.firstEntry);
  basketSeek_.push_back(k.seekKey);
  // Both totals include the key, so 32000 bytes of payload under an 80-byte key add 32080 here.
  totBytes_ += basketKeyLen_ + k.objLen;
  zipBytes_ += k.nbytes;
}

// Writes one leaf in full and remembers its reference, so that the tree's own leaf list can point
// to the same object instead of storing it twice.
void TBranch::streamLeaf(RootBuffer& buf, const Leaf& leaf, std::vector<std::uint32_t>& leafRefs) const {
  bool element = kind_ != Kind::Leaves;
  auto any = buf.beginAny(element ? "TLeafElement" : leafClass(leaf.code));
  leafRefs.push_back(buf.objectRef(any));
  auto c = buf.beginObject(1);
  auto l = buf.beginObject(2);
  buf.tnamed(leaf.name, leaf.title);
  buf.i32(element ? 1 : leaf.length);
  buf.i32(element ? 0 : leaf.size);
  buf.i32(element ? 0 : leaf.offset);
  buf.boolean(false);
  // Unsigned flag: the lower-case codes b, s, i and l are the unsigned ones.
  buf.boolean(!element && std::islower(static_cast<unsigned char>(leaf.code)) && leaf.code != 'O');
  buf.u32(0);  // no leaf count
  buf.endObject(l);
  if (element) {
    buf.i32(-1);
    buf.i32(-1);
  } else {
    // Minimum and maximum, in the leaf's type: left 0.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < leaf.size; ++j)
        buf.u8(0);
  }
  buf.endObject(c);
  buf.endAny(any);
}

namespace {
  // Writes an array object with a zero element count.
  void emptyObjArray(RootBuffer& buf) {
    auto c = buf.beginObject(3);
    buf.tobject();
    buf.tstring("");
    buf.i32(0);
    buf.i32(0);
    buf.endObject(c);
  }
  // The byte count 7 covers the 2-byte version, the 4-byte checksum and the final byte. Version 0
  // followed by a checksum is ROOT's form for a class without a version number.
  void ioFeatures(RootBuffer& buf) {
    buf.u32(7 | rootio::detail::kByteCountMask);
    buf.u16(0);
    buf.u32(rootio::detail::classChecksum("ROOT::TIOFeatures"));
    buf.u8(0);
  }
}  // namespace

// Writes the branch's description and basket index. Fields are read back by position, so their
// order and widths are fixed by the class versions given to beginObject. Entries still in data_ or
// pending_ are counted in entries_ but have no basket listed here, hence the flush beforehand.
void TBranch::stream(RootBuffer& buf, std::vector<std::uint32_t>& leafRefs) const {
  bool element = kind_ != Kind::Leaves;
  auto any = buf.beginAny(ClassName());
  std::size_t outer = 0;
  if (element)
    outer = buf.beginObject(10);
  auto c = buf.beginObject(13);
  buf.tnamed(fName, fTitle);
  auto fill = buf.beginObject(2);
  buf.i16(0);
  buf.i16(1001);
  buf.endObject(fill);
  auto nbaskets = std::int32_t(basketBytes_.size());
  // Length of all three arrays below. It leaves at least one slot past the last basket, which the
  // first-entry array needs for its end mark.
  std::int32_t maxBaskets = std::max(10, nbaskets + 1);
  TFile* file = tree_.file();
  buf.i32(file ? file->compress_ : 101);
  buf.i32(bufsize_);
  buf.i32(entryOffsetLen_);
  buf.i32(nbaskets);
  buf.i64(entries_);
  ioFeatures(buf);
  buf.i32(0);  // offset
  buf.i32(maxBaskets);
  buf.i32(element ? splitLevel_ : 0);
  buf.i64(entries_);
  buf.i64(0);  // first entry
  buf.i64(totBytes_);
  buf.i64(zipBytes_);
  emptyObjArray(buf);  // sub-branches
  auto leaves = buf.beginObject(3);
  buf.tobject();
  buf.tstring("");
  buf.i32(std::int32_t(leaves_.size()));
  buf.i32(0);
  for (const Leaf& leaf : leaves_)
    streamLeaf(buf, leaf, leafRefs);
  buf.endObject(leaves);
  emptyObjArray(buf);  // baskets in memory: none, all are on file
  buf.u8(1);
  for (std::int32_t i = 0; i < maxBaskets; ++i)
    buf.i32(i < nbaskets ? basketBytes_[std::size_t(i)] : 0);
  buf.u8(1);
  // The slot after the last basket holds the total entry count, so a reader can bound that basket.
  // Two baskets starting at 0 and 500 in a branch of 800 entries give 0, 500, 800 and then zeros
  // up to ten slots.
  for (std::int32_t i = 0; i < maxBaskets; ++i)
    buf.i64(i < nbaskets ? basketEntry_[std::size_t(i)] : (i == nbaskets ? entries_ : 0));
  buf.u8(1);
  for (std::int32_t i = 0; i < maxBaskets; ++i)
    buf.i64(i < nbaskets ? basketSeek_[std::size_t(i)] : 0);
  buf.tstring("");  // baskets are in this file
  buf.endObject(c);
  // Vector branches are a derived class, so these fields follow the base part and outer closes
  // after c.
  if (element) {
    buf.tstring(className_);
    buf.tstring("");
    buf.tstring("");
    buf.u32(rootio::detail::classChecksum(className_));
    buf.i16(std::int16_t(rootio::detail::classVersion(className_)));
    buf.i32(-1);  // the whole collection, not a member of it
    buf.i32(0);
    buf.i32(-1);
    buf.i32(0);
    buf.u32(0);  // no count branches
    buf.u32(0);
    buf.endObject(outer);
  }
  buf.endAny(any);
}

// ---------------------------------------------------------------------------------------------
// TTree

TTree::TTree(const char* name, const char* title, Int_t splitlevel)
    : TNamed(name, title), TAttLine(602, 1, 1), TAttFill(0, 1001), splitLevel_(splitlevel) {
  if (fName.empty())
    throw vyr::Exception("RootIO") << "a tree needs a name";
  if (gDirectory)
    SetDirectory(gDirectory);
}

// Only detaches the tree. Entries not yet written are dropped with the branches, so Write has to
// come first.
TTree::~TTree() {
  if (directory_)
    directory_->Remove(this);
}

// Null without a directory, without a file, or once the file is closed; callers treat the three
// cases alike.
TFile* TTree::file() const {
  if (!directory_)
    return nullptr;
  TFile* f = directory_->GetFile();
  return f && f->IsOpen() ? f : nullptr;
}

void TTree::SetDirectory(TDirectory* dir) {
  if (dir == directory_)
    return;
  // Basket positions are meaningful only in the file they were written to. The test comes before
  // any change, so a throw leaves the tree attached where it was.
  if (directory_ && file() && dir && dir->GetFile() != directory_->GetFile() && !branches_.empty() &&
      std::any_of(branches_.begin(), branches_.end(), [](const auto& b) { return !b->basketSeek_.empty(); }))
    throw vyr::Exception("RootIO") << "tree '" << fName << "' has baskets in file '" << directory_->GetFile()->GetName()
                                   << "' and cannot move to another file";
  if (directory_)
    directory_->Remove(this);
  directory_ = dir;
  if (dir) {
    dir->Append(this);
    // Baskets filled while there was no file are written as soon as one is available, ahead of any
    // newer ones.
    if (file())
      for (auto& b : branches_)
        b->writePending();
  }
}

TBranch* TTree::addBranch(const std::string& name, const std::string& title, TBranch::Kind kind, const void* address,
                          int bufsize, int splitlevel) {
  if (name.empty())
    throw vyr::Exception("RootIO") << "tree '" << fName << "': a branch needs a name";
  if (!address)
    throw vyr::Exception("RootIO") << "tree '" << fName << "', branch '" << name << "': null address";
  if (GetBranch(name.c_str()))
    throw vyr::Exception("RootIO") << "tree '" << fName << "' already has a branch '" << name << "'";
  // Branches must all hold the same number of entries, and a late one would lack the earlier ones.
  if (entries_ > 0)
    throw vyr::Exception("RootIO") << "tree '" << fName << "': branch '" << name << "' added after " << entries_
                                   << " entries were filled";
  // Plain new, because TBranch's constructor is private and std::make_unique could not call it.
  branches_.emplace_back(new TBranch(*this, name, title, kind, address, bufsize, splitlevel));
  TBranch* b = branches_.back().get();
  // A vector branch gets one leaf without type or size; the Branch template sets className_ and
  // writer_ afterwards, and fillEntry needs writer_.
  if (kind != TBranch::Kind::Leaves)
    b->leaves_.push_back({name, name, 0, 0, 1, 0});
  return b;
}

// Parses the list into leaves at packed offsets, checks them against the bound type, and creates
// the branch only when everything fits, so a bad list leaves the tree unchanged. For "a/F:b/D:n/I"
// the offsets are 0, 4 and 12 and the entry size is 16.
TBranch* TTree::addLeafList(const std::string& name, const void* address, const std::string& leaflist, int bufsize,
                            char expectedCode, std::size_t boundSize, const std::string& boundType) {
  std::vector<TBranch::Leaf> leaves;
  int offset = 0;
  std::size_t start = 0;
  auto bad = [&](const std::string& why) {
    return vyr::Exception("RootIO") << "tree '" << fName << "', branch '" << name << "': leaf list \"" << leaflist
                                    << "\" " << why;
  };
  if (leaflist.empty())
    throw bad("is empty");
  // The comparison includes the end so that a trailing colon yields one more, empty item, which is
  // rejected as a leaf without a name. After the last item, start is size + 1 and the loop stops.
  while (start <= leaflist.size()) {
    auto end = leaflist.find(':', start);
    std::string item = leaflist.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? leaflist.size() + 1 : end + 1;
    auto slash = item.find('/');
    std::string leafName = item.substr(0, slash);
    // A leaf without a slash is a float, whatever type the leaf before it had.
    char code = 'F';
    if (slash != std::string::npos) {
      // Exactly one character must follow the slash, so "x/" and "x/Int" are both refused.
      if (slash + 2 != item.size())
        throw bad("has a bad type in \"" + item + "\"");
      code = item[slash + 1];
    }
    if (leafSize(code) == 0)
      throw bad("uses type '" + std::string(1, code) + "'; supported are B b S s I i L l F D O");
    int length = 1;
    // The title keeps the dimension while the name loses it: "v[3]/F" gives title "v[3]", name "v"
    // and length 3.
    std::string title = leafName;
    auto bracket = leafName.find('[');
    if (bracket != std::string::npos) {
      auto close = leafName.find(']', bracket);
      std::string count = leafName.substr(bracket + 1,
                                          close == std::string::npos ? std::string::npos : close - bracket - 1);
      if (close == std::string::npos || close + 1 != leafName.size() || count.empty() ||
          !std::all_of(count.begin(), count.end(),
                       [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
        throw bad("declares \"" + leafName + "\"; only fixed array sizes such as x[3] are supported");
      length = std::atoi(count.c_str());
      if (length <= 0)
        throw bad("declares an empty array \"" + leafName + "\"");
      leafName = leafName.substr(0, bracket);
    }
    if (leafName.empty())
      throw bad("has a leaf without a name");
    leaves.push_back({leafName, title, code, leafSize(code), length, offset});
    // No padding is added, so a bound struct must have its members at exactly these offsets.
    offset += leafSize(code) * length;
  }
  if (expectedCode != 0) {
    // A basic variable, or an array of them (which decays to a pointer to its first element):
    // every leaf must have the variable's type.
    // Integers of the same size but other signedness are accepted (the bytes are the same).
    auto compatible = [expectedCode](char code) {
      return code == expectedCode ||
             (code != 'O' && code != 'F' && code != 'D' && expectedCode != 'O' &&
              std::tolower(static_cast<unsigned char>(code)) == std::tolower(static_cast<unsigned char>(expectedCode)));
    };
    for (const auto& leaf : leaves)
      if (!compatible(leaf.code))
        throw bad("does not match the bound variable of type " + boundType + " (expected \"" + leaf.name + "/" +
                  std::string(1, expectedCode) + "\")");
  } else if (boundSize != 0 && std::size_t(offset) > boundSize) {
    // A boundSize of 0 comes from a void pointer, whose extent is unknown, and skips this test. A
    // larger struct is accepted, since trailing members may be left out.
    throw bad("needs " + std::to_string(offset) + " bytes but the bound " + boundType + " has " +
              std::to_string(boundSize));
  }
  TBranch* b = addBranch(name, leaflist, TBranch::Kind::Leaves, address, bufsize, 0);
  b->leaves_ = std::move(leaves);
  // closeBasket stores this as the fixed entry size of each basket.
  b->entrySize_ = offset;
  return b;
}

TBranch* TTree::GetBranch(const char* name) const {
  for (const auto& b : branches_)
    if (b->fName == name)
      return b.get();
  return nullptr;
}

// Returns the uncompressed data bytes added over all branches. A branch may write a basket to the
// file during this call.
Int_t TTree::Fill() {
  Int_t bytes = 0;
  for (auto& b : branches_)
    bytes += b->fillEntry();
  ++entries_;
  return bytes;
}

// Counts baskets already on file; open and pending ones add nothing yet.
Long64_t TTree::GetTotBytes() const {
  Long64_t n = 0;
  for (const auto& b : branches_)
    n += b->totBytes_;
  return n;
}

Long64_t TTree::GetZipBytes() const {
  Long64_t n = 0;
  for (const auto& b : branches_)
    n += b->zipBytes_;
  return n;
}

// Pending baskets are older than the open one, so they go first to keep the entries in order.
// Filling may continue afterwards in a new basket.
void TTree::FlushBaskets() {
  if (!file())
    throw vyr::Exception("RootIO") << "tree '" << fName << "' is not in an open file";
  for (auto& b : branches_) {
    b->writePending();
    b->closeBasket();
  }
}

// The option and buffer size arguments are ignored.
Int_t TTree::Write(const char* name, Int_t, Int_t) {
  TDirectory* dir = directory_ ? directory_ : gDirectory;
  if (!dir)
    throw vyr::Exception("RootIO") << "cannot write tree '" << fName << "': no file is open";
  return dir->WriteTObject(this, name);
}

// A tree without a directory adopts this one, which also writes its pending baskets. Another
// directory of the same file is accepted, because basket positions hold throughout the file.
void TTree::PrepareWrite(TDirectory& dir) {
  if (!directory_)
    SetDirectory(&dir);
  if (dir.GetFile() != directory_->GetFile())
    throw vyr::Exception("RootIO") << "tree '" << fName << "' cannot be written into another file than its baskets'";
  FlushBaskets();
}

// Writes the tree's header and its branches. Being const it cannot flush, so PrepareWrite must
// have run. The fields are positional, so none may be moved or resized.
void TTree::Streamer(RootBuffer& buf) const {
  auto c = buf.beginObject(20);
  buf.tnamed(fName, fTitle);
  StreamLine(buf);
  StreamFill(buf);
  StreamMarker(buf);
  Long64_t tot = GetTotBytes();
  Long64_t zip = GetZipBytes();
  buf.i64(entries_);
  buf.i64(tot);
  buf.i64(zip);
  buf.i64(tot);  // saved
  buf.i64(zip);  // flushed
  buf.f64(1.0);  // weight
  buf.i32(0);    // timer interval
  buf.i32(25);   // scan field
  buf.i32(0);    // update
  buf.i32(kDefaultEntryOffsetLen);
  buf.i32(0);  // cluster ranges
  buf.i64(1000000000000LL);
  buf.i64(1000000000000LL);
  buf.i64(0);
  buf.i64(-300000000);
  buf.i64(-30000000);
  buf.i64(1000000);
  buf.u8(0);  // cluster range ends
  buf.u8(0);  // cluster sizes
  ioFeatures(buf);
  // Filled by the branches as they are streamed, so the leaf list must come after them: it holds
  // only references to leaves already in the buffer.
  std::vector<std::uint32_t> leafRefs;
  auto branches = buf.beginObject(3);
  buf.tobject();
  buf.tstring("");
  buf.i32(std::int32_t(branches_.size()));
  buf.i32(0);
  for (const auto& b : branches_)
    b->stream(buf, leafRefs);
  buf.endObject(branches);
  auto leaves = buf.beginObject(3);
  buf.tobject();
  buf.tstring("");
  buf.i32(std::int32_t(leafRefs.size()));
  buf.i32(0);
  for (std::uint32_t ref : leafRefs)
    buf.u32(ref);
  buf.endObject(leaves);
  // A zero word serves both as a null object pointer and as an array of length 0, so one loop
  // covers both kinds.
  for (int i = 0; i < 7; ++i)
    buf.u32(0);  // aliases, index values, index, tree index, friends, user info, branch ref
  buf.endObject(c);
}

// Gathers the classes needed to describe this tree. Leaf branches add a class per leaf code,
// vector branches their collection class as well; the set absorbs repeats.
void TTree::CollectClasses(std::set<std::string>& classes) const {
  using rootio::detail::addClassClosure;
  addClassClosure("TTree", classes);
  addClassClosure("TBranch", classes);
  for (const auto& b : branches_) {
    if (b->kind_ == TBranch::Kind::Leaves) {
      for (const auto& leaf : b->leaves_)
        addClassClosure(TBranch::leafClass(leaf.code), classes);
    } else {
      addClassClosure("TBranchElement", classes);
      addClassClosure("TLeafElement", classes);
      addClassClosure(b->className_, classes);
    }
  }
}
