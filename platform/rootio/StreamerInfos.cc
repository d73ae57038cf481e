/*
 * Holds a table describing the ROOT classes that go into files, and turns it into the streamer
 * info list from which readers learn the layout of those classes. A caller collects the class
 * names it needs with addClassClosure(), which pulls in bases and member classes, and passes the
 * set to writeStreamerInfoList(). Versions and checksums are answered from the same table, so what
 * is written next to an object agrees with its description. Vector classes are not in the table:
 * their description is derived from the name alone. The table and the lookup maps are built on
 * first use and are constant afterwards.
 */
#include "platform/rootio/StreamerInfos.h"

#include <algorithm>
#include <map>

#include "platform/framework/Exception.h"

namespace rootio::detail {

  namespace {

    // Member type codes of the format.
    enum Type : int {
      // These numbers are written to the file as they stand, so a changed value changes what
      // readers understand.
      kBase = 0,
      kChar = 1,
      kShort = 2,
      kInt = 3,
      kFloat = 5,
      // A 4-byte integer like kInt, but one that gives the length of a counted array in the same
      // class, such as fMaxBaskets for fBasketSeek.
      kCounter = 6,
      kDouble = 8,
      kUChar = 11,
      kUShort = 12,
      kUInt = 13,
      kBits = 15,
      kLong64 = 16,
      kULong64 = 17,
      kBool = 18,
      // An offset, not a complete code: basicPointer() adds the code of the pointed-to type, so a
      // counted array of doubles becomes 40 + 8 = 48.
      kOffsetP = 40,
      kObject = 61,
      kAny = 62,
      // Used for the pointer member whose title starts with "->"; the other object pointers in the
      // table take kObjectP.
      kObjectp = 63,
      kObjectP = 64,
      kTString = 65,
      // The TObject and TNamed bases carry codes of their own instead of kBase.
      kTObject = 66,
      kTNamed = 67,
      // Type code of the single element that describes a vector class.
      kSTL = 500,
    };

    // Selects the streamer element class that is written and the fields that follow its common
    // part. The checksum also depends on it, since bases are hashed apart from the other members.
    enum class Kind { Base, Basic, String, Object, ObjectAny, ObjectPointer, BasicPointer };

    // One base class or data member. The strings are literals from the table, so the plain
    // pointers stay valid for the whole run and nothing has to be freed.
    struct Element {
      Kind kind;
      const char* name;
      // Mostly descriptive, but text in square brackets names the array's counter and enters the
      // class checksum.
      const char* title;
      int type;
      int size;
      // Spelled as in the class declaration, typedefs and trailing stars included; resolvedType()
      // and addClassClosure() reduce it to what they need.
      const char* typeName;
      int version = 0;  // base version, or the version of the counter's class
      const char* countName = "";
      const char* countClass = "";
      // Adds one extra step to the checksum; the element itself is written as an ordinary 4-byte
      // integer.
      bool isEnum = false;
      bool checksumOnly = false;  // part of the class checksum, not of the written description
    };

    // The version does not enter the checksum, so raising it leaves the checksum as it was,
    // whereas renaming, reordering or retyping an element changes it.
    struct ClassDescription {
      const char* name;
      int version;
      std::vector<Element> elements;
      bool written = true;  // arrays: readers know them, files carry no description of them
    };

    // The type name is the fixed word "BASE" and the size 0, so code that needs the class of a
    // base has to read the element's name instead. The version must be the one the table gives for
    // that base.
    Element base(const char* name, int version, int type = kBase) {
      return {Kind::Base, name, "", type, 0, "BASE", version};
    }
    // The size is in bytes and has to agree with the type code, as nothing here checks one against
    // the other.
    Element basic(const char* name, const char* title, int type, int size, const char* typeName) {
      return {Kind::Basic, name, title, type, size, typeName};
    }
    // The type name stays that of the enumeration and is hashed in that form, although the type
    // code says int.
    Element enumMember(const char* name, const char* title, const char* typeName) {
      Element e{Kind::Basic, name, title, kInt, 4, typeName};
      e.isEnum = true;
      return e;
    }
    Element string(const char* name, const char* title) { return {Kind::String, name, title, kTString, 24, "TString"}; }
    // For embedded members whose class derives from TObject, such as TAxis and TObjArray.
    Element object(const char* name, const char* title, const char* typeName, int size) {
      return {Kind::Object, name, title, kObject, size, typeName};
    }
    // For embedded members whose class has no TObject base, such as TArrayD or ROOT::TIOFeatures.
    Element objectAny(const char* name, const char* title, const char* typeName, int size) {
      return {Kind::ObjectAny, name, title, kAny, size, typeName};
    }
    // The size is that of the pointer, 8 bytes, not of the object. The type name keeps its star,
    // as in "TList*".
    Element pointer(const char* name, const char* title, const char* typeName, int type = kObjectP) {
      return {Kind::ObjectPointer, name, title, type, 8, typeName};
    }
    // The counter is identified by its name, its class and that class's version. The title has to
    // repeat the counter's name in brackets, because the checksum reads it from there.
    Element basicPointer(const char* name, const char* title, int type, const char* typeName, const char* countName,
                         const char* countClass, int countVersion) {
      // For fBasketSeek the type is 40 + 16 = 56, and the version slot holds 13, the version of
      // TBranch where fMaxBaskets lives.
      return {Kind::BasicPointer, name, title, kOffsetP + type, 8, typeName, countVersion, countName, countClass};
    }

    // Marks a member such as fSorted of TSeqCollection. It still counts in checksumOf(), but
    // writeStreamerInfoList() leaves it out of both the element count and the elements.
    Element checksumOnly(Element e) {
      e.checksumOnly = true;
      return e;
    }

    // Gives the same element as basic(); the leaf classes use it for their minimum and maximum.
    Element leafRange(const char* name, const char* title, int type, int size, const char* typeName) {
      return basic(name, title, type, size, typeName);
    }

    // The classes written to files, with the members in the order ROOT streams them.
    const std::vector<ClassDescription>& descriptions() {
      // The order matters twice. Within a class, the elements are written and hashed in the order
      // given here; across classes, the list in the file follows the order of the rows. A base
      // must be entered with the version of its own row, for example base("TH1", 8) next to
      // version 8 of TH1. The object is a constant static, so the addresses of its rows stay valid
      // and find() can hand them out.
      static const std::vector<ClassDescription> table = {
          {"TObject",
           1,
           {basic("fUniqueID", "object unique identifier", kUInt, 4, "unsigned int"),
            basic("fBits", "bit field status word", kBits, 4, "unsigned int")}},
          {"TNamed",
           1,
           {base("TObject", 1, kTObject), string("fName", "object identifier"), string("fTitle", "object title")}},
          {"TString", 2, {}},
          {"TAttLine",
           2,
           {basic("fLineColor", "Line color", kShort, 2, "Color_t"),
            basic("fLineStyle", "Line style", kShort, 2, "Style_t"),
            basic("fLineWidth", "Line width", kShort, 2, "Width_t")}},
          {"TAttFill",
           2,
           {basic("fFillColor", "Fill area color", kShort, 2, "Color_t"),
            basic("fFillStyle", "Fill area style", kShort, 2, "Style_t")}},
          {"TAttMarker",
           2,
           {basic("fMarkerColor", "Marker color", kShort, 2, "Color_t"),
            basic("fMarkerStyle", "Marker style", kShort, 2, "Style_t"),
            basic("fMarkerSize", "Marker size", kFloat, 4, "Size_t")}},
          {"TCollection",
           3,
           {base("TObject", 1, kTObject), string("fName", "name of the collection"),
            basic("fSize", "number of elements in collection", kInt, 4, "Int_t")}},
          {"TSeqCollection",
           0,
           {base("TCollection", 3),
            checksumOnly(basic("fSorted", "true if collection has been sorted", kBool, 1, "Bool_t"))}},
          {"TList", 5, {base("TSeqCollection", 0)}},
          {"THashList",
           0,
           {base("TList", 5),
            checksumOnly(pointer("fTable", "Hashtable used for quick lookup of objects", "THashTable*"))}},
          {"TArray", 1, {basic("fN", "Number of array elements", kInt, 4, "Int_t")}, false},
          {"TArrayF",
           1,
           {base("TArray", 1),
            basicPointer("fArray", "[fN] Array of fN floats", kFloat, "Float_t*", "fN", "TArray", 1)},
           false},
          {"TArrayD",
           1,
           {base("TArray", 1),
            basicPointer("fArray", "[fN] Array of fN doubles", kDouble, "Double_t*", "fN", "TArray", 1)},
           false},
          {"TArrayI",
           1,
           {base("TArray", 1),
            basicPointer("fArray", "[fN] Array of fN 32 bit integers", kInt, "Int_t*", "fN", "TArray", 1)},
           false},
          {"TObjArray",
           3,
           {base("TSeqCollection", 0), basic("fLowerBound", "Lower bound of the array", kInt, 4, "Int_t"),
            basic("fLast", "Last element in array containing an object", kInt, 4, "Int_t")}},
          {"TAttAxis",
           4,
           {basic("fNdivisions", "Number of divisions(10000*n3 + 100*n2 + n1)", kInt, 4, "Int_t"),
            basic("fAxisColor", "Color of the line axis", kShort, 2, "Color_t"),
            basic("fLabelColor", "Color of labels", kShort, 2, "Color_t"),
            basic("fLabelFont", "Font for labels", kShort, 2, "Font_t"),
            basic("fLabelOffset", "Offset of labels", kFloat, 4, "Float_t"),
            basic("fLabelSize", "Size of labels", kFloat, 4, "Float_t"),
            basic("fTickLength", "Length of tick marks", kFloat, 4, "Float_t"),
            basic("fTitleOffset", "Offset of axis title", kFloat, 4, "Float_t"),
            basic("fTitleSize", "Size of axis title", kFloat, 4, "Float_t"),
            basic("fTitleColor", "Color of axis title", kShort, 2, "Color_t"),
            basic("fTitleFont", "Font for axis title", kShort, 2, "Font_t")}},
          {"TAxis",
           10,
           {base("TNamed", 1, kTNamed), base("TAttAxis", 4), basic("fNbins", "Number of bins", kInt, 4, "Int_t"),
            basic("fXmin", "low edge of first bin", kDouble, 8, "Double_t"),
            basic("fXmax", "upper edge of last bin", kDouble, 8, "Double_t"),
            objectAny("fXbins", "Bin edges array in X", "TArrayD", 24),
            basic("fFirst", "first bin to display", kInt, 4, "Int_t"),
            basic("fLast", "last bin to display", kInt, 4, "Int_t"),
            basic("fBits2", "second bit status word", kUShort, 2, "UShort_t"),
            basic("fTimeDisplay", "on/off displaying time values instead of numerics", kBool, 1, "Bool_t"),
            string("fTimeFormat", "Date&time format, ex: 09/12/99 12:34:00"),
            pointer("fLabels", "List of labels", "THashList*"),
            pointer("fModLabs", "List of modified labels", "TList*")}},
          {"TH1",
           8,
           {base("TNamed", 1, kTNamed),
            base("TAttLine", 2),
            base("TAttFill", 2),
            base("TAttMarker", 2),
            basic("fNcells", "number of bins(1D), cells (2D) +U/Overflows", kInt, 4, "Int_t"),
            object("fXaxis", "X axis descriptor", "TAxis", 216),
            object("fYaxis", "Y axis descriptor", "TAxis", 216),
            object("fZaxis", "Z axis descriptor", "TAxis", 216),
            basic("fBarOffset", "(1000*offset) for bar charts or legos", kShort, 2, "Short_t"),
            basic("fBarWidth", "(1000*width) for bar charts or legos", kShort, 2, "Short_t"),
            basic("fEntries", "Number of entries", kDouble, 8, "Double_t"),
            basic("fTsumw", "Total Sum of weights", kDouble, 8, "Double_t"),
            basic("fTsumw2", "Total Sum of squares of weights", kDouble, 8, "Double_t"),
            basic("fTsumwx", "Total Sum of weight*X", kDouble, 8, "Double_t"),
            basic("fTsumwx2", "Total Sum of weight*X*X", kDouble, 8, "Double_t"),
            basic("fMaximum", "Maximum value for plotting", kDouble, 8, "Double_t"),
            basic("fMinimum", "Minimum value for plotting", kDouble, 8, "Double_t"),
            basic("fNormFactor", "Normalization factor", kDouble, 8, "Double_t"),
            objectAny("fContour", "Array to display contour levels", "TArrayD", 24),
            objectAny("fSumw2", "Array of sum of squares of weights", "TArrayD", 24),
            string("fOption", "Histogram options"),
            pointer("fFunctions", "->Pointer to list of functions (fits and user)", "TList*", kObjectp),
            basic("fBufferSize", "fBuffer size", kCounter, 4, "Int_t"),
            basicPointer("fBuffer", "[fBufferSize] entry buffer", kDouble, "Double_t*", "fBufferSize", "TH1", 8),
            enumMember("fBinStatErrOpt", "Option for bin statistical errors", "TH1::EBinErrorOpt"),
            enumMember("fStatOverflows", "Per object flag to use under/overflows in statistics",
                       "TH1::EStatOverflows")}},
          {"TH1F", 3, {base("TH1", 8), base("TArrayF", 1)}},
          {"TH1D", 3, {base("TH1", 8), base("TArrayD", 1)}},
          {"TH1I", 3, {base("TH1", 8), base("TArrayI", 1)}},
          {"TH2",
           5,
           {base("TH1", 8), basic("fScalefactor", "Scale factor", kDouble, 8, "Double_t"),
            basic("fTsumwy", "Total Sum of weight*Y", kDouble, 8, "Double_t"),
            basic("fTsumwy2", "Total Sum of weight*Y*Y", kDouble, 8, "Double_t"),
            basic("fTsumwxy", "Total Sum of weight*X*Y", kDouble, 8, "Double_t")}},
          {"TH2F", 4, {base("TH2", 5), base("TArrayF", 1)}},
          {"TH2D", 4, {base("TH2", 5), base("TArrayD", 1)}},
          {"TProfile",
           7,
           {base("TH1D", 3), objectAny("fBinEntries", "number of entries per bin", "TArrayD", 24),
            enumMember("fErrorMode", "Option to compute errors", "EErrorType"),
            basic("fYmin", "Lower limit in Y (if set)", kDouble, 8, "Double_t"),
            basic("fYmax", "Upper limit in Y (if set)", kDouble, 8, "Double_t"),
            basic("fTsumwy", "Total Sum of weight*Y", kDouble, 8, "Double_t"),
            basic("fTsumwy2", "Total Sum of weight*Y*Y", kDouble, 8, "Double_t"),
            objectAny("fBinSumw2", "Array of sum of squares of weights per bin", "TArrayD", 24)}},
          {"ROOT::TIOFeatures", 1, {basic("fIOBits", "", kUChar, 1, "unsigned char")}},
          {"TTree",
           20,
           {base("TNamed", 1, kTNamed),
            base("TAttLine", 2),
            base("TAttFill", 2),
            base("TAttMarker", 2),
            basic("fEntries", "Number of entries", kLong64, 8, "Long64_t"),
            basic("fTotBytes", "Total number of bytes in all branches before compression", kLong64, 8, "Long64_t"),
            basic("fZipBytes", "Total number of bytes in all branches after compression", kLong64, 8, "Long64_t"),
            basic("fSavedBytes", "Number of autosaved bytes", kLong64, 8, "Long64_t"),
            basic("fFlushedBytes", "Number of auto-flushed bytes", kLong64, 8, "Long64_t"),
            basic("fWeight", "Tree weight (see TTree::SetWeight)", kDouble, 8, "Double_t"),
            basic("fTimerInterval", "Timer interval in milliseconds", kInt, 4, "Int_t"),
            basic("fScanField", "Number of runs before prompting in Scan", kInt, 4, "Int_t"),
            basic("fUpdate", "Update frequency for EntryLoop", kInt, 4, "Int_t"),
            basic("fDefaultEntryOffsetLen", "Initial Length of fEntryOffset table in the basket buffers", kInt, 4,
                  "Int_t"),
            basic("fNClusterRange", "Number of Cluster range in addition to the one defined by 'AutoFlush'", kCounter,
                  4, "Int_t"),
            basic("fMaxEntries", "Maximum number of entries in case of circular buffers", kLong64, 8, "Long64_t"),
            basic("fMaxEntryLoop", "Maximum number of entries to process", kLong64, 8, "Long64_t"),
            basic("fMaxVirtualSize", "Maximum total size of buffers kept in memory", kLong64, 8, "Long64_t"),
            basic("fAutoSave", "Autosave tree when fAutoSave entries written or -fAutoSave (compressed) bytes", kLong64,
                  8, "Long64_t"),
            basic("fAutoFlush", "Auto-flush tree when fAutoFlush entries written or -fAutoFlush (compressed) bytes",
                  kLong64, 8, "Long64_t"),
            basic("fEstimate", "Number of entries to estimate histogram limits", kLong64, 8, "Long64_t"),
            basicPointer("fClusterRangeEnd", "[fNClusterRange] Last entry of a cluster range.", kLong64, "Long64_t*",
                         "fNClusterRange", "TTree", 20),
            basicPointer("fClusterSize", "[fNClusterRange] Number of entries in each cluster for a given range.",
                         kLong64, "Long64_t*", "fNClusterRange", "TTree", 20),
            objectAny("fIOFeatures", "IO features to define for newly-written baskets and branches.",
                      "ROOT::TIOFeatures", 1),
            object("fBranches", "List of Branches", "TObjArray", 64),
            object("fLeaves", "Direct pointers to individual branch leaves", "TObjArray", 64),
            pointer("fAliases", "List of aliases for expressions based on the tree branches.", "TList*"),
            objectAny("fIndexValues", "Sorted index values", "TArrayD", 24),
            objectAny("fIndex", "Index of sorted values", "TArrayI", 24),
            pointer("fTreeIndex", "Pointer to the tree Index (if any)", "TVirtualIndex*"),
            pointer("fFriends", "pointer to list of friend elements", "TList*"),
            pointer("fUserInfo", "pointer to a list of user objects associated to this Tree", "TList*"),
            pointer("fBranchRef", "Branch supporting the TRefTable (if any)", "TBranchRef*")}},
          {"TBranch",
           13,
           {base("TNamed", 1, kTNamed),
            base("TAttFill", 2),
            basic("fCompress", "Compression level and algorithm", kInt, 4, "Int_t"),
            basic("fBasketSize", "Initial Size of  Basket Buffer", kInt, 4, "Int_t"),
            basic("fEntryOffsetLen", "Initial Length of fEntryOffset table in the basket buffers", kInt, 4, "Int_t"),
            basic("fWriteBasket", "Last basket number written", kInt, 4, "Int_t"),
            basic("fEntryNumber", "Current entry number (last one filled in this branch)", kLong64, 8, "Long64_t"),
            objectAny("fIOFeatures", "IO features for newly-created baskets.", "ROOT::TIOFeatures", 1),
            basic("fOffset", "Offset of this branch", kInt, 4, "Int_t"),
            basic("fMaxBaskets", "Maximum number of Baskets so far", kCounter, 4, "Int_t"),
            basic("fSplitLevel", "Branch split level", kInt, 4, "Int_t"),
            basic("fEntries", "Number of entries", kLong64, 8, "Long64_t"),
            basic("fFirstEntry", "Number of the first entry in this branch", kLong64, 8, "Long64_t"),
            basic("fTotBytes", "Total number of bytes in all leaves before compression", kLong64, 8, "Long64_t"),
            basic("fZipBytes", "Total number of bytes in all leaves after compression", kLong64, 8, "Long64_t"),
            object("fBranches", "-> List of Branches of this branch", "TObjArray", 64),
            object("fLeaves", "-> List of leaves of this branch", "TObjArray", 64),
            object("fBaskets", "-> List of baskets of this branch", "TObjArray", 64),
            basicPointer("fBasketBytes", "[fMaxBaskets] Length of baskets on file", kInt, "Int_t*", "fMaxBaskets",
                         "TBranch", 13),
            basicPointer("fBasketEntry", "[fMaxBaskets] Table of first entry in each basket", kLong64, "Long64_t*",
                         "fMaxBaskets", "TBranch", 13),
            basicPointer("fBasketSeek", "[fMaxBaskets] Addresses of baskets on file", kLong64, "Long64_t*",
                         "fMaxBaskets", "TBranch", 13),
            string("fFileName", "Name of file where buffers are stored (\"\" if in same file as Tree header)")}},
          {"TBranchElement",
           10,
           {base("TBranch", 13), string("fClassName", "Class name of referenced object"),
            string("fParentName", "Name of parent class"),
            string("fClonesName", "Name of class in TClonesArray (if any)"),
            basic("fCheckSum", "CheckSum of class", kUInt, 4, "UInt_t"),
            basic("fClassVersion", "Version number of class", kShort, 2, "Short_t"),
            basic("fID", "element serial number in fInfo", kInt, 4, "Int_t"),
            basic("fType", "Branch type", kInt, 4, "Int_t"),
            basic("fStreamerType", "branch streamer type", kInt, 4, "Int_t"),
            basic("fMaximum", "Maximum entries for a TClonesArray or variable array", kInt, 4, "Int_t"),
            pointer("fBranchCount", "pointer to primary branchcount branch", "TBranchElement*"),
            pointer("fBranchCount2", "pointer to secondary branchcount branch", "TBranchElement*")}},
          {"TLeaf",
           2,
           {base("TNamed", 1, kTNamed),
            basic("fLen", "Number of fixed length elements in the leaf's data.", kInt, 4, "Int_t"),
            basic("fLenType", "Number of bytes for this data type", kInt, 4, "Int_t"),
            basic("fOffset", "Offset in ClonesArray object (if one)", kInt, 4, "Int_t"),
            basic("fIsRange",
                  "(=kTRUE if leaf has a range, kFALSE otherwise).  This is equivalent to being a "
                  "'leafcount'.  For a TLeafElement the range information is actually store in the "
                  "TBranchElement.",
                  kBool, 1, "Bool_t"),
            basic("fIsUnsigned", "(=kTRUE if unsigned, kFALSE otherwise)", kBool, 1, "Bool_t"),
            pointer("fLeafCount", "Pointer to Leaf count if variable length (we do not own the counter)", "TLeaf*")}},
          {"TLeafI",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kInt, 4, "Int_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kInt, 4, "Int_t")}},
          {"TLeafF",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kFloat, 4, "Float_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kFloat, 4, "Float_t")}},
          {"TLeafD",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kDouble, 8, "Double_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kDouble, 8, "Double_t")}},
          {"TLeafL",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kLong64, 8, "Long64_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kLong64, 8, "Long64_t")}},
          {"TLeafO",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kBool, 1, "Bool_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kBool, 1, "Bool_t")}},
          {"TLeafB",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kChar, 1, "Char_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kChar, 1, "Char_t")}},
          {"TLeafS",
           1,
           {base("TLeaf", 2), leafRange("fMinimum", "Minimum value if leaf range is specified", kShort, 2, "Short_t"),
            leafRange("fMaximum", "Maximum value if leaf range is specified", kShort, 2, "Short_t")}},
          {"TLeafElement",
           1,
           {base("TLeaf", 2), basic("fID", "element serial number in fInfo", kInt, 4, "Int_t"),
            basic("fType", "leaf type", kInt, 4, "Int_t")}},
      };
      return table;
    }

    // Returns null for a name without a row. Callers depend on that: basic type names such as
    // "Int_t" also arrive here and have to be told apart from classes.
    const ClassDescription* find(std::string_view name) {
      // Built once, on the first call. The transparent comparison std::less<> allows a lookup by
      // string_view without making a temporary string.
      static const std::map<std::string, const ClassDescription*, std::less<>> index = [] {
        std::map<std::string, const ClassDescription*, std::less<>> m;
        for (const auto& c : descriptions())
          m.emplace(c.name, &c);
        return m;
      }();
      auto it = index.find(name);
      return it == index.end() ? nullptr : it->second;
    }

    // Tests the prefix only. Names are expected in ROOT's spelling without "std::", so
    // "std::vector<int>" would not count as a vector.
    bool isVector(std::string_view name) { return name.starts_with("vector<"); }

    // The element type of "vector<T>" ("vector<vector<int> >" gives "vector<int>").
    std::string vectorElement(std::string_view name) {
      // Skips the 7 characters of "vector<" and drops the closing bracket, so the name has to end
      // in '>'. "vector<float>" has 13 characters, which leaves 5 from position 7: "float".
      std::string_view inner = name.substr(7, name.size() - 8);
      // Nested names have a space between the closing brackets: "vector<vector<int> >" first gives
      // "vector<int> " with a trailing space, which would not match the name under which the inner
      // vector is described.
      while (!inner.empty() && inner.back() == ' ')
        inner.remove_suffix(1);
      return std::string(inner);
    }

    // Expects C++ names, apart from the two 64-bit typedefs, so "int" gives 3 but "Int_t" is not
    // recognised.
    int elementTypeCode(std::string_view type) {
      static const std::map<std::string, int, std::less<>> codes = {{"char", kChar},
                                                                    {"short", kShort},
                                                                    {"int", kInt},
                                                                    {"float", kFloat},
                                                                    {"double", kDouble},
                                                                    {"unsigned char", kUChar},
                                                                    {"unsigned short", kUShort},
                                                                    {"unsigned int", kUInt},
                                                                    {"Long64_t", kLong64},
                                                                    {"ULong64_t", kULong64},
                                                                    {"bool", kBool}};
      auto it = codes.find(type);
      // Whatever is not a listed basic type counts as an object, including an inner vector: the
      // element of "vector<vector<int> >" gets 61.
      return it == codes.end() ? kObject : it->second;
    }

    // Type names as readers compare them: typedefs of basic types replaced by the C++ type.
    std::string resolvedType(std::string_view type) {
      // The two 64-bit names map to themselves, since they are hashed under those names and not as
      // "long long".
      static const std::map<std::string, std::string, std::less<>> typedefs = {
          {"Int_t", "int"},           {"UInt_t", "unsigned int"},
          {"Short_t", "short"},       {"UShort_t", "unsigned short"},
          {"Char_t", "char"},         {"UChar_t", "unsigned char"},
          {"Bool_t", "bool"},         {"Float_t", "float"},
          {"Double_t", "double"},     {"Long64_t", "Long64_t"},
          {"ULong64_t", "ULong64_t"}, {"Color_t", "short"},
          {"Style_t", "short"},       {"Width_t", "short"},
          {"Font_t", "short"},        {"Size_t", "float"},
          {"Stat_t", "double"}};
      std::string_view bare = type;
      std::string stars;
      // Pointer stars are set aside so that the bare name can be looked up, and are put back
      // afterwards: "Float_t*" becomes "float*", while "TList*" comes out unchanged.
      while (!bare.empty() && bare.back() == '*') {
        stars += '*';
        bare.remove_suffix(1);
      }
      auto it = typedefs.find(bare);
      return (it == typedefs.end() ? std::string(bare) : it->second) + stars;
    }

    // Multiplies by 3 and adds the next byte, modulo 2^32 through unsigned wrap-around: from 0,
    // "ab" gives 97 x 3 + 98 = 389. It continues from the current id, so hashing two strings in
    // turn equals hashing them joined, and order matters.
    void hashInto(std::uint32_t& id, std::string_view s) {
      for (char c : s)
        id = id * 3 + std::uint32_t(static_cast<unsigned char>(c));
    }

    const ClassDescription* find(std::string_view name);

    // Hashes the class name, then the bases, then the members. Sizes, type codes and versions play
    // no part. The recursion into the bases ends because a row names only other classes as bases,
    // down to those without any.
    std::uint32_t checksumOf(const ClassDescription& c) {
      std::uint32_t id = 0;
      hashInto(id, c.name);
      // A separate pass puts the bases ahead of the members wherever they stand in the row.
      for (const auto& e : c.elements)
        if (e.kind == Kind::Base) {
          hashInto(id, e.name);
          // The base's own checksum is folded in, so a changed member of TNamed also changes the
          // checksum of TH1 and TTree. A base without a row would contribute its name only.
          if (const ClassDescription* b = find(e.name))
            id = id * 3 + checksumOf(*b);
        }
      // Elements marked checksumOnly are deliberately not skipped here.
      for (const auto& e : c.elements) {
        if (e.kind == Kind::Base)
          continue;
        // Separates an enumeration from a plain member with the same name and type name. The step
        // comes before the name; moving it would give another number.
        if (e.isEnum)
          id = id * 3 + 1;
        hashInto(id, e.name);
        // Typedefs are resolved first, so a member declared Color_t hashes like one declared
        // short.
        hashInto(id, resolvedType(e.typeName));
        std::string_view title = e.title;
        // Only the bracketed part of a title counts. In "[fN] Array of fN floats" the brackets are
        // at 0 and 3, so the 2 characters from position 1, "fN", are hashed. The rest of the
        // wording can change without effect.
        auto left = title.find('[');
        if (left != std::string_view::npos) {
          auto right = title.find(']', left);
          if (right != std::string_view::npos)
            hashInto(id, title.substr(left + 1, right - left - 1));
        }
      }
      return id;
    }

    // The returned name becomes the class tag in front of the element, so it has to be the exact
    // ROOT class name. A new Kind needs a case here and, if its class has further fields, a branch
    // in writeElement().
    const char* elementClass(Kind k) {
      switch (k) {
        case Kind::Base:
          return "TStreamerBase";
        case Kind::Basic:
          return "TStreamerBasicType";
        case Kind::String:
          return "TStreamerString";
        case Kind::Object:
          return "TStreamerObject";
        case Kind::ObjectAny:
          return "TStreamerObjectAny";
        case Kind::ObjectPointer:
          return "TStreamerObjectPointer";
        case Kind::BasicPointer:
          return "TStreamerBasicPointer";
      }
      return "";
    }

    // TStreamerElement (version 4): the part shared by every element class.
    void writeElementCore(RootBuffer& b, std::string_view name, std::string_view title, int type, int size,
                          std::string_view typeName) {
      // Leaves a placeholder for the byte count, which endObject() fills in once the size is
      // known. The fields in between follow a fixed order that readers depend on.
      auto c = b.beginObject(4);
      b.tnamed(name, title);
      b.i32(type);
      b.i32(size);
      // No member in the table is a fixed-size array, so both the length and the number of
      // dimensions are 0.
      b.i32(0);  // array length
      b.i32(0);  // array dimensions
      // The five slots are present even without dimensions; leaving them out would shift the type
      // name by 20 bytes.
      for (int i = 0; i < 5; ++i)
        b.u32(0);  // maximum index per dimension
      b.tstring(typeName);
      b.endObject(c);
    }

    // Writes two nested byte counts: the outer one covers the class tag and the object, the inner
    // one the object alone. The common part comes first, followed by the fields of the particular
    // element class.
    void writeElement(RootBuffer& b, const Element& e) {
      // The first element of a class writes the class name and later ones refer back to it by
      // position. That position includes the key length, so the buffer must know the right length
      // before anything is written.
      auto any = b.beginAny(elementClass(e.kind));
      // Version of the streamer element class, not of the class being described: 3 for
      // TStreamerBase, 2 for the others used here.
      int version = e.kind == Kind::Base ? 3 : 2;
      auto c = b.beginObject(std::uint16_t(version));
      writeElementCore(b, e.name, e.title, e.type, e.size, e.typeName);
      // A base adds its version. A counted array adds where its counter is found: fBasketSeek
      // writes 13, "fMaxBaskets" and "TBranch". The remaining kinds add nothing.
      if (e.kind == Kind::Base) {
        b.u32(std::uint32_t(e.version));
      } else if (e.kind == Kind::BasicPointer) {
        b.i32(e.version);
        b.tstring(e.countName);
        b.tstring(e.countClass);
      }
      b.endObject(c);
      b.endAny(any);
    }

    // Describes the whole vector as one element named "This". For "vector<float>" the title begins
    // with "<float>", and the two closing numbers are 1 and 5.
    void writeSTLElement(RootBuffer& b, const std::string& className) {
      std::string element = vectorElement(className);
      auto any = b.beginAny("TStreamerSTL");
      // This element class has version 3, unlike those that writeElement() handles.
      auto c = b.beginObject(3);
      std::string title = "<" + element + "> Used to call the proper TStreamerInfo case";
      writeElementCore(b, "This", title, kSTL, 24, className);
      b.i32(1);  // std::vector
      b.i32(elementTypeCode(element));
      b.endObject(c);
      b.endAny(any);
    }

    // Writes the common frame of one class description and calls writeElements() at the point
    // where the elements belong. The callback must write exactly nElements of them to the same
    // buffer, because the count goes out before they do.
    template <typename WriteElements>
    void writeInfo(RootBuffer& b, std::string_view name, std::uint32_t checksum, int version, int nElements,
                   WriteElements&& writeElements) {
      // Four byte counts are open by the time the elements are written: an outer and an inner one
      // for the info, and the same for its array. Each is patched after the contents it covers.
      auto any = b.beginAny("TStreamerInfo");
      auto c = b.beginObject(9);
      b.tnamed(name, "");
      b.u32(checksum);
      b.i32(version);
      // The elements are held in a TObjArray, written in its version 3 layout: TObject part, empty
      // name, number of entries, lower bound, entries.
      auto arr = b.beginAny("TObjArray");
      auto ac = b.beginObject(3);
      b.tobject();
      b.tstring("");
      b.i32(nElements);
      // Lower bound of the array.
      b.i32(0);
      writeElements();
      b.endObject(ac);
      b.endAny(arr);
      b.endObject(c);
      b.endAny(any);
    }

  }  // namespace

  // The hash of the bare name, without any members; it serves as the checksum of vector classes.
  std::uint32_t nameHash(std::string_view name) {
    std::uint32_t id = 0;
    hashInto(id, name);
    return id;
  }

  // True also for the array classes, which have a row but get no description in the file. A vector
  // passes whatever its element type is.
  bool isDescribed(std::string_view className) { return isVector(className) || find(className) != nullptr; }

  // Throws for an unknown name instead of returning 0, because 0 is a real version here, that of
  // TSeqCollection and THashList.
  int classVersion(std::string_view className) {
    // The 6 has to agree with the version that writeStreamerInfoList() puts into the description
    // of a vector.
    if (isVector(className))
      return 6;
    if (auto* c = find(className))
      return c->version;
    throw vyr::Exception("RootIO") << "no class description for '" << className << "'";
  }

  // Gives the same value that writeStreamerInfoList() stores for the class, so the two can be
  // matched. It is recomputed on each call, bases included.
  std::uint32_t classChecksum(std::string_view className) {
    if (isVector(className))
      return nameHash(className);
    if (auto* c = find(className))
      return checksumOf(*c);
    throw vyr::Exception("RootIO") << "no class description for '" << className << "'";
  }

  // Adds the class and whatever its description refers to, depth first. Starting from "TLeafI",
  // the set ends up with TLeafI, TLeaf, TNamed, TObject and TString; type names such as Int_t have
  // no row and drop out.
  void addClassClosure(std::string_view className, std::set<std::string>& classes) {
    // The set doubles as the record of visited classes, so calls for several classes can share one
    // set without repeating work.
    if (classes.count(std::string(className)))
      return;
    if (isVector(className)) {
      classes.emplace(className);
      std::string element = vectorElement(className);
      // Only an inner vector is followed: "vector<vector<int> >" adds itself and "vector<int>",
      // while "vector<int>" adds itself alone.
      if (isVector(element))
        addClassClosure(element, classes);
      return;
    }
    const ClassDescription* c = find(className);
    if (!c || !c->written)
      return;  // arrays and classes readers know without a description
    // Must come before the loop. TLeaf has a member of type "TLeaf*", and TBranchElement points to
    // its own class too, so without the early entry the recursion would not end.
    classes.emplace(className);
    for (const auto& e : c->elements) {
      // The type name of a base is just "BASE", so its class is taken from the element's name.
      std::string type = e.kind == Kind::Base ? e.name : e.typeName;
      // A class that is only pointed to is needed as well: "THashList*" in TAxis brings in
      // THashList.
      while (!type.empty() && type.back() == '*')
        type.pop_back();
      addClassClosure(type, classes);
    }
  }

  // Expects a set completed by addClassClosure(), since references are not followed here. A name
  // that is neither in the table nor a vector is left out without an error.
  void writeStreamerInfoList(RootBuffer& b, const std::set<std::string>& classes) {
    // Described classes first in table order, then the collection classes.
    std::vector<std::string> ordered;
    // Walking the table instead of the set makes the order independent of the alphabet; the
    // vectors follow in the set's sorted order.
    for (const auto& c : descriptions())
      if (classes.count(c.name))
        ordered.emplace_back(c.name);
    for (const auto& name : classes)
      if (isVector(name))
        ordered.push_back(name);

    // The list is a TList, version 5 as in the table. It starts directly with its byte count and
    // has no class tag, unlike its entries.
    auto list = b.beginObject(5);
    b.tobject();
    b.tstring("");
    // Counts the names that will really be written, which can be fewer than the set holds.
    b.i32(std::int32_t(ordered.size()));
    for (const auto& name : ordered) {
      if (isVector(name)) {
        // A vector has one element, so the count passed is 1.
        writeInfo(b, name, nameHash(name), 6, 1, [&] { writeSTLElement(b, name); });
      } else {
        // The pointer cannot be null: names in ordered that are not vectors were taken from the
        // table itself.
        const ClassDescription& c = *find(name);
        // Counts what the callback below will write, using the same condition. THashList has two
        // elements, but fTable is for the checksum only, so the count is 1, while checksumOf()
        // still covers both.
        int n = int(
            std::count_if(c.elements.begin(), c.elements.end(), [](const Element& e) { return !e.checksumOnly; }));
        writeInfo(b, name, checksumOf(c), c.version, n, [&] {
          for (const auto& e : c.elements)
            if (!e.checksumOnly)
              writeElement(b, e);
        });
      }
      // Belongs to the entry just written, so it has to stay inside the loop: readers expect one
      // option string after each object.
      b.tstring("");  // the list entry's option
    }
    b.endObject(list);
  }

}  // namespace rootio::detail
