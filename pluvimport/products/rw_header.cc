#include "pluvimport/products/rw_header.h"

#include <cstdio>

#include "common/product_tree.h"
#include "common/rw_product.h"

namespace pluv {

namespace {

// The century of the years the tree's names can hold.
constexpr std::string_view kCentury = "20";
constexpr std::size_t kVersionWidth = 9;
// The site list and its blank fill at most the 3-digit length field.
constexpr std::size_t kMaxSiteField = 999;
constexpr std::string_view kCountryPrefix = "de";

std::string Version(std::string_view sw_version) {
  std::string version;
  for (char c : sw_version) {
    if (c > ' ' && c <= '~' && version.size() < kVersionWidth) version.push_back(c);
  }
  return version;
}

// "<" the names of `nodes` ">" and the blank.
std::string SiteField(std::string_view nodes) {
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

std::string OdimStamp(std::string_view enddate, std::string_view endtime) {
  // YYYYMMDD of the years the tree's names can hold (2000 + YY), HHMMSS.
  if (enddate.size() != 8 || endtime.size() != 6 || !AllDigits(enddate) || !AllDigits(endtime) ||
      enddate.substr(0, 2) != kCentury || endtime.substr(4, 2) > "59") {
    return {};
  }
  std::string stamp = std::string(enddate.substr(2, 6)) + std::string(endtime.substr(0, 4));
  return ValidStamp(stamp) ? stamp : std::string();
}

std::string RwHeader(std::string_view stamp, std::string_view sw_version, std::string_view nodes) {
  const std::string sites = SiteField(nodes);
  char tail[64];
  std::snprintf(tail, sizeof tail, "VS 3SW%9sPR E-01INT  60GP 900x 900MS%3zu", Version(sw_version).c_str(),
                sites.size());
  const std::string yy(stamp.substr(0, 2)), mm(stamp.substr(2, 2)), ddhhmm(stamp.substr(4, 6));
  // The header length counts itself: RW(2) DDHHmm(6) 10000(5) MMYY(4) BY(2) length(7).
  const std::size_t header_size = 2 + 6 + 5 + 4 + 2 + 7 + std::string_view(tail).size() + sites.size() + 1;
  char total[16];
  std::snprintf(total, sizeof total, "%7zu", header_size + kCellBytes);
  return "RW" + ddhhmm + "10000" + mm + yy + "BY" + total + tail + sites + static_cast<char>(kHeaderEnd);
}

}  // namespace pluv
