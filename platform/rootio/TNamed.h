/*
 * Gives an object an owned name and title, which derived classes read directly and the Streamer
 * writes out.
 */
#ifndef PLATFORM_ROOTIO_TNAMED_H
#define PLATFORM_ROOTIO_TNAMED_H

#include <string>

#include "platform/rootio/TObject.h"

// An object with a name and a title.
class TNamed : public TObject {
public:
  TNamed() = default;
  // A null name or title is stored as an empty string, because constructing std::string from a
  // null pointer is undefined.
  TNamed(const char* name, const char* title) : fName(name ? name : ""), fTitle(title ? title : "") {}

  const char* GetName() const override { return fName.c_str(); }
  const char* GetTitle() const override { return fTitle.c_str(); }
  const char* ClassName() const override { return "TNamed"; }
  virtual void SetName(const char* name) { fName = name ? name : ""; }
  virtual void SetTitle(const char* title) { fTitle = title ? title : ""; }
  void Streamer(rootio::detail::RootBuffer& buf) const override;

protected:
  std::string fName;
  std::string fTitle;
};

#endif
