/*
 * Supplies line colour, style and width as an inheritable base; the setters only change memory,
 * and StreamLine takes the buffer that receives the values.
 */
#ifndef PLATFORM_ROOTIO_TATTLINE_H
#define PLATFORM_ROOTIO_TATTLINE_H

#include "platform/rootio/Rtypes.h"

namespace rootio::detail {
  class RootBuffer;
}

// Line attributes of a drawable object (colour, style, width), stored with histograms and trees.
class TAttLine {
public:
  TAttLine() = default;
  TAttLine(Color_t color, Style_t style, Width_t width) : fLineColor(color), fLineStyle(style), fLineWidth(width) {}
  virtual ~TAttLine() = default;
  Color_t GetLineColor() const { return fLineColor; }
  Style_t GetLineStyle() const { return fLineStyle; }
  Width_t GetLineWidth() const { return fLineWidth; }
  virtual void SetLineColor(Color_t c) { fLineColor = c; }
  virtual void SetLineStyle(Style_t s) { fLineStyle = s; }
  virtual void SetLineWidth(Width_t w) { fLineWidth = w; }
  // Not virtual, and named differently from StreamFill and StreamMarker, so a class inheriting
  // several attribute bases can call each one without ambiguity.
  void StreamLine(rootio::detail::RootBuffer& buf) const;

protected:
  Color_t fLineColor = 1;
  Style_t fLineStyle = 1;
  Width_t fLineWidth = 1;
};

#endif
