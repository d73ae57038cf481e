/*
 * Prints the decoded fields, not the raw word, on one line without a newline.
 */
#include "platform/dataformats/VexSample.h"

std::ostream& operator<<(std::ostream& os, const VexSample& s) {
  return os << "thr=" << s.threshold() << " mode=" << s.mode() << " toaValid=" << s.getToAValid()
            << " gain=" << s.gain() << " toa=" << s.toa() << " data=" << s.data();
}
