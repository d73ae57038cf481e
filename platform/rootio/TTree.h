#ifndef PLATFORM_ROOTIO_TTREE_H
#define PLATFORM_ROOTIO_TTREE_H

// A tree: named branches bound to the addresses of the caller's variables, one entry per Fill.
//
//   int run;  float e[2];  std::vector<float> pt;  std::vector<std::vector<int>> cells;
//   tree->Branch("run", &run, "run/I");               // leaf list, bound to one variable
//   tree->Branch("e", e, "e0/F:e1/F");                 // leaf list over a packed struct or array
//   tree->Branch("pt", &pt, 32000, 99);                // std::vector of a basic type
//   tree->Branch("cells", &cells);                     // vector of vectors
//   tree->Fill();                                      // reads every bound variable
//
// Leaf types: B/b (8-bit), S/s (16-bit), I/i (32-bit), L/l (64-bit, signed/unsigned), F, D, O
// (bool); leaf-list values are packed without padding, as in ROOT. Vector elements: the same
// basic types. Each branch collects its entries in a basket that goes to the file (compressed
// with the file's setting) once it holds the buffer size (32000 bytes by default), so memory
// stays bounded. The tree itself is written by Write (or by its directory's / file's Write).

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/rootio/TAttFill.h"
#include "platform/rootio/TAttLine.h"
#include "platform/rootio/TAttMarker.h"
#include "platform/rootio/TNamed.h"

class TTree;
class TFile;

namespace rootio::detail {

  // Appends n values big-endian.
  template <typename U>
  void appendBigEndian(std::vector<std::uint8_t>& out, const U* p, std::size_t n) {
    std::size_t at = out.size();
    out.resize(at + n * sizeof(U));
    std::uint8_t* d = out.data() + at;
    if constexpr (sizeof(U) == 1) {
      std::memcpy(d, p, n);
    } else {
      for (std::size_t i = 0; i < n; ++i, d += sizeof(U)) {
        if constexpr (sizeof(U) == 2) {
          std::uint16_t v;
          std::memcpy(&v, p + i, 2);
          v = __builtin_bswap16(v);
          std::memcpy(d, &v, 2);
        } else if constexpr (sizeof(U) == 4) {
          std::uint32_t v;
          std::memcpy(&v, p + i, 4);
          v = __builtin_bswap32(v);
          std::memcpy(d, &v, 4);
        } else {
          std::uint64_t v;
          std::memcpy(&v, p + i, 8);
          v = __builtin_bswap64(v);
          std::memcpy(d, &v, 8);
        }
      }
    }
  }

  inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) { appendBigEndian(out, &v, 1); }
  inline void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) { appendBigEndian(out, &v, 1); }

  template <typename U>
  inline constexpr bool isLeafType = std::is_arithmetic_v<U> && !std::is_same_v<U, long double> &&
                                     !std::is_same_v<U, wchar_t> && !std::is_same_v<U, char8_t> &&
                                     !std::is_same_v<U, char16_t> && !std::is_same_v<U, char32_t>;

  // Leaf-list type code of a basic type ('I' for int, ...).
  template <typename U>
  constexpr char leafCode() {
    if constexpr (std::is_same_v<U, bool>)
      return 'O';
    else if constexpr (std::is_floating_point_v<U>)
      return sizeof(U) == 4 ? 'F' : 'D';
    else {
      constexpr bool u = std::is_unsigned_v<U>;
      if constexpr (sizeof(U) == 1)
        return u ? 'b' : 'B';
      else if constexpr (sizeof(U) == 2)
        return u ? 's' : 'S';
      else if constexpr (sizeof(U) == 4)
        return u ? 'i' : 'I';
      else
        return u ? 'l' : 'L';
    }
  }

  // The name ROOT gives a basic type inside a collection class name.
  const char* leafCodeTypeName(char code);

  // Streamed form of one std::vector entry (byte count, version, size, values) and of a vector
  // of vectors (the inner vectors as size + values).
  inline constexpr std::uint16_t kCollectionVersion = 9;

  template <typename U>
  void appendVector(std::vector<std::uint8_t>& out, const std::vector<U>& v) {
    appendU32(out, std::uint32_t(6 + v.size() * sizeof(U)) | 0x40000000u);
    appendU16(out, kCollectionVersion);
    appendU32(out, std::uint32_t(v.size()));
    if constexpr (std::is_same_v<U, bool>) {
      for (bool b : v)
        out.push_back(b ? 1 : 0);
    } else {
      appendBigEndian(out, v.data(), v.size());
    }
  }

  template <typename U>
  void appendVectorVector(std::vector<std::uint8_t>& out, const std::vector<std::vector<U>>& v) {
    std::size_t bytes = 6;
    for (const auto& inner : v)
      bytes += 4 + inner.size() * sizeof(U);
    appendU32(out, std::uint32_t(bytes) | 0x40000000u);
    appendU16(out, kCollectionVersion);
    appendU32(out, std::uint32_t(v.size()));
    for (const auto& inner : v) {
      appendU32(out, std::uint32_t(inner.size()));
      if constexpr (std::is_same_v<U, bool>) {
        for (bool b : inner)
          out.push_back(b ? 1 : 0);
      } else {
        appendBigEndian(out, inner.data(), inner.size());
      }
    }
  }

  using EntryWriter = void (*)(const void* address, std::vector<std::uint8_t>& out);

  template <typename V, bool Indirect>
  void writeVectorEntry(const void* address, std::vector<std::uint8_t>& out) {
    const V* v = Indirect ? *static_cast<const V* const*>(address) : static_cast<const V*>(address);
    static const V empty;
    if (!v)
      v = &empty;
    using E = typename V::value_type;
    if constexpr (isLeafType<E>)
      appendVector(out, *v);
    else
      appendVectorVector(out, *v);
  }

  template <typename T>
  struct VectorTraits {
    static constexpr int depth = 0;
  };
  template <typename U>
  struct VectorTraits<std::vector<U>> {
    static constexpr int depth = isLeafType<U> ? 1 : 0;
    static constexpr char code = isLeafType<U> ? leafCode<U>() : 0;
  };
  template <typename U>
  struct VectorTraits<std::vector<std::vector<U>>> {
    static constexpr int depth = isLeafType<U> ? 2 : 0;
    static constexpr char code = isLeafType<U> ? leafCode<U>() : 0;
  };

  std::string demangle(const std::type_info& type);
  vyr::Exception unsupportedBranchType(const std::string& branch, const std::string& type);

}  // namespace rootio::detail

// A branch of a tree. Created by TTree::Branch; statistics are available while writing.
class TBranch : public TNamed {
public:
  ~TBranch() override;
  const char* ClassName() const override { return kind_ == Kind::Leaves ? "TBranch" : "TBranchElement"; }
  Long64_t GetEntries() const { return entries_; }
  Long64_t GetTotBytes() const { return totBytes_; }
  Long64_t GetZipBytes() const { return zipBytes_; }
  // Baskets written to the file so far.
  Int_t GetWriteBasket() const { return Int_t(basketBytes_.size()); }
  Int_t GetBasketSize() const { return bufsize_; }
  // Rebinds the branch to another variable of the same type.
  void SetAddress(void* address) { address_ = address; }
  // The variable the branch is bound to (what the next Fill reads).
  char* GetAddress() const { return static_cast<char*>(const_cast<void*>(address_)); }

private:
  friend class TTree;
  enum class Kind { Leaves, Vector, VectorVector };
  struct Leaf {
    std::string name;
    std::string title;
    char code;
    int size;    // bytes of one value
    int length;  // values (fixed-size arrays: more than 1)
    int offset;  // byte offset in the bound memory
  };
  struct Basket {
    std::vector<std::uint8_t> payload;  // data and, for variable-size entries, the offset table
    std::int32_t nev = 0;
    std::int32_t nevBufSize = 0;
    std::int32_t last = 0;
    std::int64_t firstEntry = 0;
  };

  TBranch(TTree& tree, const std::string& name, const std::string& title, Kind kind, const void* address, int bufsize,
          int splitlevel);
  Int_t fillEntry();
  void closeBasket();
  void writePending();
  void writeBasket(Basket& basket);
  void stream(rootio::detail::RootBuffer& buf, std::vector<std::uint32_t>& leafRefs) const;
  void streamLeaf(rootio::detail::RootBuffer& buf, const Leaf& leaf, std::vector<std::uint32_t>& leafRefs) const;
  static const char* leafClass(char code);

  TTree& tree_;
  Kind kind_;
  const void* address_;
  std::vector<Leaf> leaves_;
  int entrySize_ = 0;
  std::string className_;  // collection class of vector branches
  rootio::detail::EntryWriter writer_ = nullptr;
  int bufsize_;
  int splitLevel_;
  int entryOffsetLen_;
  std::int32_t basketKeyLen_;
  std::vector<std::uint8_t> data_;
  std::vector<std::int32_t> offsets_;
  std::int32_t nev_ = 0;
  std::int64_t firstEntryOfBasket_ = 0;
  std::vector<Basket> pending_;  // closed baskets not yet on file (tree without a file)
  std::vector<std::int32_t> basketBytes_;
  std::vector<std::int64_t> basketEntry_;
  std::vector<std::int64_t> basketSeek_;
  std::int64_t entries_ = 0;
  std::int64_t totBytes_ = 0;
  std::int64_t zipBytes_ = 0;
};

class TTree : public TNamed, public TAttLine, public TAttFill, public TAttMarker {
public:
  // Attaches to the current directory (gDirectory), whose file receives the baskets.
  TTree(const char* name, const char* title, Int_t splitlevel = 99);
  ~TTree() override;
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;

  const char* ClassName() const override { return "TTree"; }

  // A basic variable, a std::vector of basic values, or a vector of such vectors (also through
  // a pointer to the vector: Branch("v", &vecPtr)). Other types throw.
  template <typename T>
  TBranch* Branch(const char* name, T* address, Int_t bufsize = 32000, Int_t splitlevel = 99);
  // A leaf list ("x/I", "a/F:b/D:n/I", "v[3]/F") over the memory at `address`. Bound to a
  // basic variable (or an array of them), every leaf must have its type (integers may differ in
  // signedness); bound to a struct, the struct must be at least as large as the packed list.
  template <typename T>
  TBranch* Branch(const char* name, T* address, const char* leaflist, Int_t bufsize = 32000);

  // Reads every bound variable into a new entry; returns the bytes added.
  Int_t Fill();
  Long64_t GetEntries() const { return entries_; }
  Long64_t GetTotBytes() const;
  Long64_t GetZipBytes() const;
  TBranch* GetBranch(const char* name) const;
  Int_t GetNbranches() const { return Int_t(branches_.size()); }
  // Branch i in booking order (null past the end).
  TBranch* GetBranchAt(Int_t i) const { return i >= 0 && i < GetNbranches() ? branches_[i].get() : nullptr; }
  // Writes the remaining partial baskets to the file.
  void FlushBaskets();

  // Writes into the tree's own directory (the current one for a tree without).
  Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0) override;
  TDirectory* GetDirectory() const override { return directory_; }
  void SetDirectory(TDirectory* dir) override;
  void PrepareWrite(TDirectory& dir) override;
  void Streamer(rootio::detail::RootBuffer& buf) const override;
  void CollectClasses(std::set<std::string>& classes) const override;

private:
  friend class TBranch;
  TBranch* addBranch(const std::string& name, const std::string& title, TBranch::Kind kind, const void* address,
                     int bufsize, int splitlevel);
  TBranch* addLeafList(const std::string& name, const void* address, const std::string& leaflist, int bufsize,
                       char expectedCode, std::size_t boundSize, const std::string& boundType);
  TFile* file() const;

  std::vector<std::unique_ptr<TBranch>> branches_;
  Long64_t entries_ = 0;
  int splitLevel_;
  TDirectory* directory_ = nullptr;
};

template <typename T>
TBranch* TTree::Branch(const char* name, T* address, Int_t bufsize, Int_t splitlevel) {
  using namespace rootio::detail;
  std::string n = name ? name : "";
  if constexpr (isLeafType<T>) {
    return addLeafList(n, address, n + "/" + leafCode<T>(), bufsize, leafCode<T>(), sizeof(T), demangle(typeid(T)));
  } else if constexpr (std::is_pointer_v<T> && VectorTraits<std::remove_cv_t<std::remove_pointer_t<T>>>::depth > 0) {
    using V = std::remove_cv_t<std::remove_pointer_t<T>>;
    constexpr int depth = VectorTraits<V>::depth;
    std::string cls = std::string("vector<") + leafCodeTypeName(VectorTraits<V>::code) + ">";
    if (depth == 2)
      cls = "vector<" + cls + " >";
    TBranch* b = addBranch(n, n, depth == 1 ? TBranch::Kind::Vector : TBranch::Kind::VectorVector, address, bufsize,
                           splitlevel);
    b->className_ = cls;
    b->writer_ = &writeVectorEntry<V, true>;
    return b;
  } else if constexpr (VectorTraits<std::remove_cv_t<T>>::depth > 0) {
    using V = std::remove_cv_t<T>;
    constexpr int depth = VectorTraits<V>::depth;
    std::string cls = std::string("vector<") + leafCodeTypeName(VectorTraits<V>::code) + ">";
    if (depth == 2)
      cls = "vector<" + cls + " >";
    TBranch* b = addBranch(n, n, depth == 1 ? TBranch::Kind::Vector : TBranch::Kind::VectorVector, address, bufsize,
                           splitlevel);
    b->className_ = cls;
    b->writer_ = &writeVectorEntry<V, false>;
    return b;
  } else {
    throw rootio::detail::unsupportedBranchType(n, demangle(typeid(T)));
  }
}

template <typename T>
TBranch* TTree::Branch(const char* name, T* address, const char* leaflist, Int_t bufsize) {
  using namespace rootio::detail;
  std::string n = name ? name : "";
  std::string list = leaflist ? leaflist : "";
  if constexpr (std::is_void_v<T>) {
    return addLeafList(n, address, list, bufsize, 0, 0, "");
  } else if constexpr (isLeafType<T>) {
    return addLeafList(n, address, list, bufsize, leafCode<T>(), sizeof(T), demangle(typeid(T)));
  } else if constexpr (std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>) {
    return addLeafList(n, address, list, bufsize, 0, sizeof(T), demangle(typeid(T)));
  } else {
    throw rootio::detail::unsupportedBranchType(n + " (leaf list \"" + list + "\")", demangle(typeid(T)));
  }
}

#endif
