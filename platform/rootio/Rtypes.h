#ifndef PLATFORM_ROOTIO_RTYPES_H
#define PLATFORM_ROOTIO_RTYPES_H

// The basic type names that histogram and tree code is written with.

#include <cstdint>

using Char_t = char;
using UChar_t = unsigned char;
using Short_t = short;
using UShort_t = unsigned short;
using Int_t = int;
using UInt_t = unsigned int;
using Long64_t = long long;
using ULong64_t = unsigned long long;
using Float_t = float;
using Double_t = double;
using Bool_t = bool;
using Color_t = short;
using Style_t = short;
using Width_t = short;
using Font_t = short;
using Size_t = float;
using Option_t = const char;

inline constexpr Bool_t kTRUE = true;
inline constexpr Bool_t kFALSE = false;

#endif
