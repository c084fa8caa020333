/*
 * Builds the header of a binary RW product. OdimStamp turns an end date YYYYMMDD and an end time
 * HHMMSS into a stamp YYMMDDHHmm, or "" for an impossible time. RwHeader lays out "RW" DDHHmm,
 * "10000", MMYY, the BY length field, a fixed tail with the version, the 900 x 900 grid and the
 * site list's length, then the site list and kHeaderEnd. The BY field counts the header it sits in
 * plus kCellBytes.
 */
#include "pluvimport/rw_header.h"

#include <cstdio>

#include "common/rw_product.h"

namespace pluv {

namespace {

// A stamp keeps only YY, so it can stand only for a year 2000 + YY.
constexpr int kFirstYear = 2000, kLastYear = 2099;
// Equals the width of %9s in RwHeader's tail, so the version field is always exactly 9 characters.
constexpr std::size_t kVersionWidth = 9;
// The site list and its blank fill at most the 3-digit length field.
constexpr std::size_t kMaxSiteField = 999;
// Removed from the front of a site name after lowering: "DE-ESS" gives "deess" and then "ess".
constexpr std::string_view kCountryPrefix = "de";

// The number of the digits text[at, at + count), or -1 if one is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  // Callers check the text's length first, and count is at most 4, so the number cannot overflow.
  int number = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    number = 10 * number + (text[i] - '0');
  }
  return number;
}

// Expects month in 1..12; OdimStamp checks that before it calls. Gregorian leap rule: 2000 is
// leap, 2100 would not be.
int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Keeps printable non-blank ASCII only, the first 9 of them: "v 1.2" gives "v1.2".
std::string Version(std::string_view sw_version) {
  std::string version;
  for (char c : sw_version) {
    if (c > ' ' && c <= '~' && version.size() < kVersionWidth) version.push_back(c);
  }
  return version;
}

// "<" the names of `nodes` ">" and the blank.
std::string SiteField(std::string_view nodes) {
  // Reaches nodes.size() once more so the name after the last comma is also read; for empty nodes
  // the result is "<> ".
  std::string field = "<";
  std::size_t at = 0;
  while (at <= nodes.size()) {
    std::size_t comma = nodes.find(',', at);
    if (comma == std::string_view::npos) comma = nodes.size();
    std::string name;
    for (char c : nodes.substr(at, comma - at)) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name.push_back(c);
    }
    if (name.starts_with(kCountryPrefix)) name.erase(0, kCountryPrefix.size());
    // The size the field would have once closed. Example: "<ess" (4) with name "fbg" gives 4 + 1 +
    // 3 + 2 = 10. Keeping it at 999 or less keeps MS in 3 digits.
    const std::size_t grown = field.size() + (field.size() > 1 ? 1 : 0) + name.size() + 2;  // "," name "> "
    if (!name.empty() && grown <= kMaxSiteField) {
      if (field.size() > 1) field.push_back(',');
      field += name;
    }
    at = comma + 1;
  }
  return field + "> ";
}

}  // namespace

// Returns "" for a wrong length, a non-digit (Digits gives -1, which fails the range checks), or
// an impossible time. Seconds are checked but dropped.
std::string OdimStamp(std::string_view enddate, std::string_view endtime) {
  if (enddate.size() != 8 || endtime.size() != 6) return {};
  const int year = Digits(enddate, 0, 4), month = Digits(enddate, 4, 2), day = Digits(enddate, 6, 2);
  const int hour = Digits(endtime, 0, 2), minute = Digits(endtime, 2, 2), second = Digits(endtime, 4, 2);
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return {};
  }
  // "20160601", "125000" gives "1606011250".
  return std::string(enddate.substr(2, 6)) + std::string(endtime.substr(0, 4));
}

// Expects a 10-character stamp as OdimStamp gives. The tail is 45 characters, well within 64.
std::string RwHeader(std::string_view stamp, std::string_view sw_version, std::string_view nodes) {
  const std::string sites = SiteField(nodes);
  char tail[64];
  std::snprintf(tail, sizeof tail, "VS 3SW%9sPR E-01INT  60GP 900x 900MS%3zu", Version(sw_version).c_str(),
                sites.size());
  const std::string yy(stamp.substr(0, 2)), mm(stamp.substr(2, 2)), ddhhmm(stamp.substr(4, 6));
  // The header length counts itself: RW(2) DDHHmm(6) 10000(5) MMYY(4) BY(2) length(7).
  const std::size_t header_size = 2 + 6 + 5 + 4 + 2 + 7 + std::string_view(tail).size() + sites.size() + 1;
  char total[16];
  // With the empty site list "<> ", the header is 26 + 45 + 3 + 1 = 75 bytes; kCellBytes is added
  // to that.
  std::snprintf(total, sizeof total, "%7zu", header_size + kCellBytes);
  // The stamp holds YYMM, but the header wants MMYY: 1606011250 gives "RW011250" "10000" "0616".
  return "RW" + ddhhmm + "10000" + mm + yy + "BY" + total + tail + sites + static_cast<char>(kHeaderEnd);
}

}  // namespace pluv
