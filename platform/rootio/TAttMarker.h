/*
 * Supplies marker colour, style and size as an inheritable base, with StreamMarker as the link to
 * the output buffer.
 */
#ifndef PLATFORM_ROOTIO_TATTMARKER_H
#define PLATFORM_ROOTIO_TATTMARKER_H

#include "platform/rootio/Rtypes.h"

namespace rootio::detail {
  class RootBuffer;
}

// Marker attributes (colour, style, size).
class TAttMarker {
public:
  // There is no constructor taking values, so a marker starts from the member defaults below and
  // changes through the setters.
  TAttMarker() = default;
  virtual ~TAttMarker() = default;
  Color_t GetMarkerColor() const { return fMarkerColor; }
  Style_t GetMarkerStyle() const { return fMarkerStyle; }
  Size_t GetMarkerSize() const { return fMarkerSize; }
  virtual void SetMarkerColor(Color_t c) { fMarkerColor = c; }
  virtual void SetMarkerStyle(Style_t s) { fMarkerStyle = s; }
  virtual void SetMarkerSize(Size_t s) { fMarkerSize = s; }
  void StreamMarker(rootio::detail::RootBuffer& buf) const;

protected:
  Color_t fMarkerColor = 1;
  Style_t fMarkerStyle = 1;
  Size_t fMarkerSize = 1;
};

#endif
