/*
 * Implements how objects reach a file: Write picks a directory and hands the object over, and the
 * Streamer functions turn base-class parts into bytes. Histogram attributes are written as
 * separate nested objects, each closed with the value its beginObject returned.
 */
#include "platform/rootio/TObject.h"

#include "platform/framework/Exception.h"
#include "platform/rootio/RootBuffer.h"
#include "platform/rootio/StreamerInfos.h"
#include "platform/rootio/TAttFill.h"
#include "platform/rootio/TAttLine.h"
#include "platform/rootio/TAttMarker.h"
#include "platform/rootio/TDirectory.h"
#include "platform/rootio/TNamed.h"

Int_t TObject::Write(const char* name, Int_t, Int_t) {
  // The current directory wins over the one the object is attached to, which serves only as a
  // fallback.
  TDirectory* dir = gDirectory ? gDirectory : GetDirectory();
  if (!dir)
    throw vyr::Exception("RootIO") << "cannot write '" << (name ? name : GetName())
                                   << "': no file is open (create a TFile first)";
  return dir->WriteTObject(this, name);
}

void TObject::Streamer(rootio::detail::RootBuffer& buf) const { buf.tobject(); }

void TObject::CollectClasses(std::set<std::string>& classes) const {
  // ClassName is virtual, so the closure starts from the most derived class.
  rootio::detail::addClassClosure(ClassName(), classes);
}

void TNamed::Streamer(rootio::detail::RootBuffer& buf) const { buf.tnamed(fName, fTitle); }

void TAttLine::StreamLine(rootio::detail::RootBuffer& buf) const {
  auto c = buf.beginObject(2);
  buf.i16(fLineColor);
  buf.i16(fLineStyle);
  buf.i16(fLineWidth);
  buf.endObject(c);
}

void TAttFill::StreamFill(rootio::detail::RootBuffer& buf) const {
  auto c = buf.beginObject(2);
  buf.i16(fFillColor);
  buf.i16(fFillStyle);
  buf.endObject(c);
}

void TAttMarker::StreamMarker(rootio::detail::RootBuffer& buf) const {
  auto c = buf.beginObject(2);
  buf.i16(fMarkerColor);
  buf.i16(fMarkerStyle);
  // The size is a float, unlike the 16-bit colour and style; field order and widths define the
  // stored layout.
  buf.f32(fMarkerSize);
  buf.endObject(c);
}
