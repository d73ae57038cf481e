/*
 * Gives a drawable class a fill colour and style that it inherits as a base, changed through
 * virtual setters and passed to a RootBuffer by StreamFill.
 */
#ifndef PLATFORM_ROOTIO_TATTFILL_H
#define PLATFORM_ROOTIO_TATTFILL_H

#include "platform/rootio/Rtypes.h"

namespace rootio::detail {
  // A forward declaration is enough here, because StreamFill only takes the buffer by reference.
  class RootBuffer;
}

// Fill-area attributes (colour, style).
class TAttFill {
public:
  TAttFill() = default;
  TAttFill(Color_t color, Style_t style) : fFillColor(color), fFillStyle(style) {}
  virtual ~TAttFill() = default;
  Color_t GetFillColor() const { return fFillColor; }
  Style_t GetFillStyle() const { return fFillStyle; }
  virtual void SetFillColor(Color_t c) { fFillColor = c; }
  virtual void SetFillStyle(Style_t s) { fFillStyle = s; }
  void StreamFill(rootio::detail::RootBuffer& buf) const;

protected:
  Color_t fFillColor = 0;
  Style_t fFillStyle = 1001;
};

#endif
