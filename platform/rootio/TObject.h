#ifndef PLATFORM_ROOTIO_TOBJECT_H
#define PLATFORM_ROOTIO_TOBJECT_H

// Base of everything the writer stores in a file. An object describes itself to the writer:
// its class name, its serialised form and the classes whose descriptions a reader needs.

#include <set>
#include <string>

#include "platform/rootio/Rtypes.h"

namespace rootio::detail {
  class RootBuffer;
}
class TDirectory;

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  virtual const char* GetName() const { return ""; }
  virtual const char* GetTitle() const { return ""; }
  virtual const char* ClassName() const { return "TObject"; }

  // Writes the object into the current directory (gDirectory) under its name or `name`;
  // returns the bytes written. Throws when no file is open.
  virtual Int_t Write(const char* name = nullptr, Int_t option = 0, Int_t bufsize = 0);

  // Serialised form (a versioned object) and the classes it needs described in the file.
  virtual void Streamer(rootio::detail::RootBuffer& buf) const;
  virtual void CollectClasses(std::set<std::string>& classes) const;

  // The directory the object is attached to, if any (histograms and trees are).
  virtual TDirectory* GetDirectory() const { return nullptr; }
  virtual void SetDirectory(TDirectory*) {}

  // Called by a directory before it writes the object (a tree flushes its baskets).
  virtual void PrepareWrite(TDirectory&) {}
};

#endif
