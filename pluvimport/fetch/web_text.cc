#include "pluvimport/fetch/web_text.h"

#include <optional>

namespace pluv {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FindNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  if (what.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && LowerAscii(text[i + k]) == what[k]) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

std::string PercentEncoded(std::string_view text, std::string_view also_plain) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       also_plain.find(c) != std::string_view::npos;
    if (plain) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return encoded;
}

namespace {

// The parts of "scheme://user:password@host:port/path": where the authority
// (user to port) begins and ends; none for what is no such address.
struct AddressParts {
  std::size_t authority = 0, authority_end = 0;
  std::size_t host = 0;  // after the user's "@", if any
};

std::optional<AddressParts> PartsOf(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  AddressParts parts;
  parts.authority = scheme_end + 3;
  parts.authority_end = address.find_first_of("/?#", parts.authority);
  if (parts.authority_end == std::string_view::npos) parts.authority_end = address.size();
  const std::size_t at =
      address.substr(parts.authority, parts.authority_end - parts.authority).rfind('@');
  parts.host = at == std::string_view::npos ? parts.authority : parts.authority + at + 1;
  return parts;
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

}  // namespace

std::string ShownAddress(std::string_view address) {
  // A password may hold "/", "?", "#" and "@" unescaped (a proxy may come
  // without its scheme): rather too much is hidden than any of it shown.
  // It runs from the first ":" after the scheme to the last "@".
  const std::size_t scheme = address.find("://");
  const std::size_t user = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < user) return std::string(address);
  const std::size_t colon = address.find(':', user);
  if (colon == std::string_view::npos || colon > at) return std::string(address);
  return std::string(address.substr(0, colon + 1)) + "***" + std::string(address.substr(at));
}

std::string ServerOf(std::string_view address) {
  const std::optional<AddressParts> parts = PartsOf(address);
  if (!parts) return "";
  return Lowered(address.substr(0, parts->authority)) +
         Lowered(address.substr(parts->host, parts->authority_end - parts->host));
}

std::string HostOf(std::string_view address) {
  const std::optional<AddressParts> parts = PartsOf(address);
  if (!parts) return "";
  std::string_view host = address.substr(parts->host, parts->authority_end - parts->host);
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    return Lowered(host.substr(1, close == std::string_view::npos ? host.npos : close - 1));
  }
  return Lowered(host.substr(0, host.find(':')));
}

}  // namespace pluv
