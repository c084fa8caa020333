// The stamp and the header of a binary RW product made from an HDF5 one.
#pragma once

#include <string>
#include <string_view>

namespace pluv {

// The stamp YYMMDDHHmm of the end of the summed hour, from enddate
// (YYYYMMDD) and endtime (HHMMSS); empty unless both are digits only and a
// valid date of the years 2000 to 2099 and a valid time of day.
std::string OdimStamp(std::string_view enddate, std::string_view endtime);

// The header, byte 3 included, in the layout of the weather service's
// binary products: "RW" DDHHmm "10000" MMYY, "BY" and the product's total
// length, "VS 3", "SW" and `sw_version`, "PR E-01", "INT  60",
// "GP 900x 900", "MS" and the length of the site list "<...>" of `nodes`
// with the blank behind it.
//
// Kept to the layout's field widths whatever the file holds: the version
// keeps its first 9 printable characters (no blanks); a node name keeps
// only letters (lower-cased) and digits and loses the country prefix "de";
// empty names are left out, and so are the names behind the last one
// that still fits the 3-digit site list length.
std::string RwHeader(std::string_view stamp, std::string_view sw_version, std::string_view nodes);

}  // namespace pluv
