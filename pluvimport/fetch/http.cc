/*
 * Fetches files over HTTP with libcurl's multi interface, driven only by the reader. HttpClient
 * owns the multi handle and the list of running downloads, and each Download owns one easy handle
 * at a time. Headers and body arrive through TakeHeader and TakeData while Pump runs. Read,
 * WaitForAnswer and DrainRest pump until bytes, an end or a failure come. A failed attempt is
 * retried by TryAgain with growing pauses, resuming at the bytes already had, until the failure is
 * not temporary, the retries run out or the deadline passes; then SourceError is thrown.
 */
#include "pluvimport/fetch/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pluvimport/fetch/web_text.h"
#include "pluvimport/products/problem.h"
#include "pluvimport/sources/source_files.h"

namespace pluv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libcurl's global state, made once for the process.
void InitCurlOnce() {
  // A static local's initialiser runs once, even with several threads, so curl_global_init is
  // called once however many clients are made.
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// Passed as CURLOPT_MAXREDIRS; one more redirect ends in CURLE_TOO_MANY_REDIRECTS, which is not
// retried.
constexpr long kMaxRedirects = 5;
// The connect timeout is the lesser of this and the stall setting: a stall of 60 s gives 30 s, and
// one of 10 s gives 10 s.
constexpr milliseconds kMaxConnectWait = std::chrono::seconds(30);
// The longest the reader waits in one look at the connections.
constexpr milliseconds kPumpWait{200};
constexpr std::string_view kUserAgent = "pluvimport/12.2026.1";
// The bytes an attempt must bring for its failure not to count against
// the attempts left.
constexpr std::uint64_t kProgressThatCounts = 64 << 10;
// The header lines of one answer, at most (a server may send them without end).
constexpr std::size_t kMaxHeaderBytes = 256 << 10;

// Blanks and tabs go from both ends, and CR and LF from the back too, so a header line loses its
// "\r\n".
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// What a failed transfer's report says, and whether trying again may help.
struct Failure {
  std::string detail;
  bool temporary;
};

// Only timeouts and broken connections are marked temporary, and TryAgain retries only those; any
// other code ends the download at its first attempt. The proxy is used only to name it in the
// connect failure.
Failure CurlFailure(CURLcode code, const std::string& proxy) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {"Name nicht auflösbar", false};
    case CURLE_COULDNT_RESOLVE_PROXY: return {"Proxy-Name nicht auflösbar", false};
    case CURLE_COULDNT_CONNECT:
      if (!proxy.empty()) return {"Proxy nicht erreichbar: " + ShownAddress(proxy), false};
      return {"keine Verbindung zum Server", false};
    case CURLE_PEER_FAILED_VERIFICATION: return {"Zertifikat des Servers nicht anerkannt", false};
    case CURLE_SSL_CONNECT_ERROR: return {"TLS-Verbindung gescheitert", false};
    case CURLE_SSL_CACERT_BADFILE: return {"Zertifikatsdatei nicht lesbar", false};
    case CURLE_UNSUPPORTED_PROTOCOL: return {"nur http:// und https://", false};
    case CURLE_URL_MALFORMAT: return {"Adresse ungültig", false};
    case CURLE_TOO_MANY_REDIRECTS: return {"zu viele Weiterleitungen", false};
    case CURLE_OPERATION_TIMEDOUT: return {"Zeitüberschreitung", true};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return {"Verbindung abgebrochen", true};
    default: return {curl_easy_strerror(code), false};
  }
}

// "bytes START-END/TOTAL": START, and TOTAL when given.
bool ParseContentRange(std::string_view value, std::uint64_t* start, std::optional<std::uint64_t>* total) {
  // The unit is matched without regard to case, and 6 is the length of "bytes ".
  if (!StartsWithNoCase(value, "bytes ")) return false;
  value.remove_prefix(6);
  const char* end = value.data() + value.size();
  auto [p, ec] = std::from_chars(value.data(), end, *start);
  // The start must be followed by "-", but the end of the range between "-" and "/" is not
  // checked.
  if (ec != std::errc() || p == end || *p != '-') return false;
  const char* slash = std::find(p, end, '/');
  if (slash == end) return false;
  std::uint64_t whole = 0;
  auto [q, ec2] = std::from_chars(slash + 1, end, whole);
  if (ec2 == std::errc() && q == end) *total = whole;
  return true;
}

}  // namespace

// The status as shown in failure messages, e.g. "HTTP 503".
std::string HttpStatusDetail(long status) { return "HTTP " + std::to_string(status); }

namespace {

// The environment's variable `name`, in lower case, else in upper case
// (http_proxy only in lower case, as libcurl reads it).
std::string FromEnvironment(std::string_view name, bool upper_too = true) {
  const std::string lower(name);
  // An empty lower-case value counts as unset, so the upper-case variable is tried next.
  if (const char* value = std::getenv(lower.c_str()); value != nullptr && *value != '\0') return value;
  if (!upper_too) return "";
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* value = std::getenv(upper.c_str());
  return value != nullptr ? value : "";
}

// True when the no_proxy list `list` exempts `host`: "*", the host, or a
// domain it lies in.
bool Exempted(std::string_view list, const std::string& host) {
  // Entries are split at commas and trimmed. Leading dots are dropped, so ".b.c" and "b.c" both
  // exempt "a.b.c" and "b.c", but not "a.xb.c", whose character before the match is "x", not ".".
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view entry = Trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (entry == "*") return true;
    while (entry.starts_with('.')) entry.remove_prefix(1);
    // Empty entries, such as those left by ",,", and entries longer than the host cannot match.
    if (entry.empty() || entry.size() > host.size()) continue;
    std::string domain(entry);
    for (char& c : domain) c = LowerAscii(c);
    const bool same = host.ends_with(domain);
    if (same && (entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.')) return true;
  }
  return false;
}

}  // namespace

// An explicit proxy setting wins even over no_proxy. Otherwise no_proxy is checked, then the
// scheme's variable, then all_proxy. In this file the result is used only to name the proxy in a
// connect failure.
std::string ProxyFor(const std::string& url, const HttpSettings& settings) {
  if (!settings.proxy.empty()) return settings.proxy;
  if (Exempted(FromEnvironment("no_proxy"), HostOf(url))) return "";
  const bool https = StartsWithNoCase(url, "https:");
  std::string proxy = https ? FromEnvironment("https_proxy") : FromEnvironment("http_proxy", /*upper_too=*/false);
  if (proxy.empty()) proxy = FromEnvironment("all_proxy");
  return proxy;
}

// A number of seconds, capped at a day so that times 1000 cannot overflow: "120" gives 120000 ms.
// Otherwise an HTTP date is parsed, and one already past gives 0. Anything unreadable gives none.
std::optional<milliseconds> RetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
  value = Trimmed(value);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (ec == std::errc() && p == value.data() + value.size()) {
    return milliseconds(std::min<std::uint64_t>(seconds, 86'400) * 1000);
  }
  const std::string date(value);
  const time_t when = curl_getdate(date.c_str(), nullptr);
  if (when < 0) return std::nullopt;
  const auto delay = std::chrono::system_clock::from_time_t(when) - now;
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(delay));
}

// The certificate file, up to 16 MiB, is read once into memory and handed to every transfer as a
// blob. A file that cannot be read is passed to libcurl by name in Begin.
HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)) {
  InitCurlOnce();
  multi_ = curl_multi_init();
  if (!settings_.ca_file.empty()) {
    constexpr std::size_t kMaxCertificateBytes = 16 << 20;
    SourceFile file;
    std::string bytes;
    try {
      if (file.Open(settings_.ca_file) == 0 && ReadAll(file, kMaxCertificateBytes, &bytes, file.size())) {
        ca_bytes_ = std::move(bytes);
      }
    } catch (const SourceError&) {
      // Not read: libcurl is given the name, and fails as it fails.
    }
  }
}

// Each Download refers to this client and to multi_, and removes its handle in its own destructor,
// so every download must be destroyed before its client.
HttpClient::~HttpClient() { curl_multi_cleanup(multi_); }

std::unique_ptr<Download> HttpClient::Start(const std::string& url, std::uint64_t limit,
                                            std::optional<std::uint64_t> expected,
                                            std::optional<ServerCopy> unless_same) {
  // The transfer is added to the multi handle at once, but it moves only when someone reads or
  // pumps.
  std::unique_ptr<Download> download(new Download(*this, url, limit, expected, std::move(unless_same)));
  download->Begin();
  return download;
}

std::optional<std::string> HttpClient::GetText(const std::string& url, std::size_t limit) {
  std::unique_ptr<Download> download(new Download(*this, url, limit, std::nullopt, std::nullopt));
  // The deadline covers every attempt, retries and pauses included, and TryAgain gives up once a
  // pause would pass it.
  download->deadline_ = Clock::now() + settings_.listing_time;
  download->Begin();
  std::string text;
  try {
    char buffer[1 << 16];
    while (const std::size_t n = download->Read(buffer, sizeof buffer)) text.append(buffer, n);
  } catch (const SourceError&) {
    // Read throws from TryAgain when retries end; a missing folder, 404 or 410, gives none, and
    // any other failure is rethrown.
    if (download->status_ == 404 || download->status_ == 410) return std::nullopt;
    throw;
  }
  return text;
}

void HttpClient::Pump(milliseconds wait) {
  // Transfers run only while the reader pumps: after a long break (the
  // reader waited for the workers) none of them counts as stalled.
  if (Clock::now() - last_pump_ > settings_.stall / 2) {
    for (Download* download : running_) {
      download->window_start_ = Clock::now();
      download->window_bytes_ = 0;
    }
  }
  // Waits at most `wait` for socket activity. curl_multi_perform then moves the transfers, calling
  // TakeHeader and TakeData.
  curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  int running = 0;
  curl_multi_perform(multi_, &running);
  while (true) {
    int left = 0;
    CURLMsg* message = curl_multi_info_read(multi_, &left);
    if (message == nullptr) break;
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    Download* download = nullptr;
    // Gets back the Download that Begin stored with CURLOPT_PRIVATE.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&download));
    if (download != nullptr) download->Ended(result);
  }
  last_pump_ = Clock::now();
  if (on_pump_) on_pump_();
  // A transfer that receives nothing while its reader would take it.
  const Clock::time_point now = Clock::now();
  // Iterates over a copy because Ended erases the download from running_.
  for (Download* download : std::vector<Download*>(running_)) {
    const std::string stalled = download->Stalled(now);
    if (!stalled.empty()) {
      download->Fail(stalled, true);
      // Fail has already set the failure, so CURLE_OK only makes Ended remove the handle and mark
      // the download failed.
      download->Ended(CURLE_OK);
    }
  }
}

void HttpClient::PauseUntil(Clock::time_point until) {
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    // Other transfers keep going while one waits. The extra millisecond keeps the last wait from
    // rounding down to zero: 0.4 ms left becomes 1 ms.
    Pump(std::min(kPumpWait, std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1)));
  }
}

Download::Download(HttpClient& client, std::string url, std::uint64_t limit, std::optional<std::uint64_t> expected,
                   std::optional<ServerCopy> unless_same)
    : client_(client), url_(std::move(url)), limit_(limit), expected_(expected), unless_same_(std::move(unless_same)) {}

// A strong ETag is preferred. A weak one ("W/...") falls back to Last-Modified, and with neither
// the result is empty, and TryAgain will not resume.
std::string Download::Validator() const {
  const bool strong_etag = !copy_.etag.empty() && !copy_.etag.starts_with("W/");
  return strong_etag ? copy_.etag : copy_.last_modified;
}

Download::~Download() {
  if (easy_ != nullptr) {
    curl_multi_remove_handle(client_.multi_, easy_);
    curl_easy_cleanup(easy_);
  }
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
  std::erase(client_.running_, this);
}

// Clears what belongs to one attempt but keeps offset_, copy_, size_, the unread bytes and
// failures_in_a_row_, so a retry resumes where the last attempt broke off.
void Download::Begin() {
  status_ = 0;
  answer_judged_ = false;
  last_modified_.clear();
  etag_.clear();
  content_range_.clear();
  retry_after_.reset();
  failure_.clear();
  temporary_ = false;
  skip_ = 0;
  paused_ = false;
  offset_at_attempt_ = offset_;
  window_start_ = Clock::now();
  window_bytes_ = 0;
  header_bytes_ = 0;
  state_ = State::kRunning;

  CURL* easy = curl_easy_init();
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Download::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Download::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  // HTTP/1.1, a connection a transfer: pausing one of several streams of a
  // shared HTTP/2 connection is not safe in every libcurl.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  const HttpSettings& settings = client_.settings_;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(settings.stall, kMaxConnectWait).count()));
  if (!settings.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
  if (client_.ca_bytes_) {
    // With CURL_BLOB_NOCOPY libcurl reads ca_bytes_ in place, which is why the bytes live in the
    // client for as long as its transfers.
    curl_blob blob{client_.ca_bytes_->data(), client_.ca_bytes_->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!settings.ca_file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
  }
  // Windows' own TLS checks revocation too, but a company network often
  // cannot reach the lists: then the certificate alone decides, as in the
  // browser. (Other TLS libraries ignore the option.)
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (deadline_) {
    const auto left = std::chrono::duration_cast<milliseconds>(*deadline_ - Clock::now());
    // The time left, at least 1 ms, because a timeout of 0 would mean no limit to libcurl.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, left.count())));
  }
  // libcurl does not copy a header list, so it is kept in headers_ until the next attempt or the
  // destructor frees it.
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
  headers_ = nullptr;
  if (offset_ > 0) {
    // The rest, but only of the copy begun: another copy comes whole.
    const std::string range = std::to_string(offset_) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    headers_ = curl_slist_append(nullptr, ("If-Range: " + Validator()).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
  } else if (unless_same_ && (!unless_same_->etag.empty() || !unless_same_->last_modified.empty())) {
    // Only when the server's copy changed since.
    const std::string condition = !unless_same_->etag.empty() ? "If-None-Match: " + unless_same_->etag
                                                               : "If-Modified-Since: " + unless_same_->last_modified;
    // An ETag is preferred over the date when both are known.
    headers_ = curl_slist_append(nullptr, condition.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
  }
  curl_multi_add_handle(client_.multi_, easy);
  // A retried download calls Begin again, so it is added only when not listed already.
  if (std::find(client_.running_.begin(), client_.running_.end(), this) == client_.running_.end()) {
    client_.running_.push_back(this);
  }
}

void Download::Fail(std::string detail, bool temporary) {
  if (!failure_.empty()) return;  // the first failure is the one
  failure_ = std::move(detail);
  temporary_ = temporary;
}

// Called once per attempt, by Pump when libcurl reports the end or when a stall is found.
void Download::Ended(int result) {
  if (failure_.empty() && result != CURLE_OK) {
    // A failure set earlier, for example by a callback returning 0, takes precedence over
    // libcurl's own code for the abort it caused.
    const Failure failure = CurlFailure(static_cast<CURLcode>(result), ProxyFor(url_, client_.settings_));
    Fail(failure.detail, failure.temporary);
  }
  // An answer without a body is judged at its end.
  if (failure_.empty() && !answer_judged_) {
    answer_judged_ = true;
    AcceptAnswer();
  }
  if (easy_ != nullptr) {
    curl_multi_remove_handle(client_.multi_, easy_);
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
  }
  std::erase(client_.running_, this);
  // Bytes held back by a pause are not had; nor are those that the size
  // known promises.
  const std::optional<std::uint64_t> whole = size_ ? size_ : expected_;
  // If 4000 of 5000 bytes arrived, or the transfer ended while paused, the result is a temporary
  // failure, so TryAgain resumes at byte 4000.
  if (failure_.empty() && !not_modified_ && (paused_ || (whole && offset_ != *whole))) {
    Fail("Verbindung abgebrochen", true);
  }
  if (!failure_.empty()) {
    state_ = State::kFailed;
    return;
  }
  ended_ = true;
  state_ = State::kDone;
}

// Measured over windows of the stall setting. With a 30 s setting, fewer than 30 times
// kMinBytesPerSecond bytes in a window fails the attempt. Paused transfers are exempt, since the
// reader holds them back.
std::string Download::Stalled(Clock::time_point now) {
  const HttpSettings& settings = client_.settings_;
  if (state_ != State::kRunning || easy_ == nullptr || paused_ || now - window_start_ < settings.stall) return "";
  const std::uint64_t bytes = window_bytes_;
  window_start_ = now;
  window_bytes_ = 0;
  const long seconds =
      std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(settings.stall).count()));
  const std::uint64_t least = HttpSettings::kMinBytesPerSecond * static_cast<std::uint64_t>(seconds);
  if (bytes >= least) return "";
  if (bytes == 0) return "keine Daten seit " + std::to_string(seconds) + " s";
  return "zu langsam: weniger als " + std::to_string(least) + " Bytes in " + std::to_string(seconds) + " s";
}

std::size_t Download::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  // Static entry point for libcurl; `self` is the Download set with CURLOPT_HEADERDATA.
  return static_cast<Download*>(self)->TakeHeader(std::string_view(data, size * count));
}

std::size_t Download::TakeHeader(std::string_view line) {
  header_bytes_ += line.size();
  // Returning 0, which is less than the line's size, makes libcurl abort the transfer.
  if (header_bytes_ > kMaxHeaderBytes) {
    Fail("Kopfzeilen ohne Ende", false);
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    // A new answer (after a redirect, or a 100 Continue): its headers alone count.
    const std::size_t blank = line.find(' ');
    long status = 0;
    if (blank != std::string_view::npos) {
      // "HTTP/1.1 206 Partial Content" gives 206; a line without a blank leaves the status at 0,
      // which AcceptAnswer fails.
      std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
    }
    status_ = status;
    last_modified_.clear();
    etag_.clear();
    content_range_.clear();
    retry_after_.reset();
    return line.size();
  }
  const std::size_t colon = line.find(':');
  // Lines without a colon, such as the blank line that ends the headers, are passed over.
  if (colon == std::string_view::npos) return line.size();
  const std::string_view name = line.substr(0, colon + 1);
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (StartsWithNoCase(name, "last-modified:")) {
    last_modified_ = value;
  } else if (StartsWithNoCase(name, "etag:")) {
    etag_ = value;
  } else if (StartsWithNoCase(name, "content-range:")) {
    content_range_ = value;
  } else if (StartsWithNoCase(name, "retry-after:")) {
    retry_after_ = RetryAfter(value, std::chrono::system_clock::now());
  }
  return line.size();
}

// Judges the answer once per attempt, at its first body bytes or at its end, from its status and
// headers.
bool Download::AcceptAnswer() {
  // An answer carries no listing details, so only Last-Modified and ETag are compared.
  const ServerCopy now{"", last_modified_, etag_};
  std::optional<std::uint64_t> whole;
  if (status_ == 200) {
    if (offset_ > 0) {
      // The whole file again: the server ignored the range, or its copy
      // changed. The bytes had count only when they are the same copy's.
      if (!SameServerCopy(copy_, now)) {
        Fail("Datei auf dem Server während des Abrufs geändert", false);
        return false;
      }
      // The full body repeats what was already had: with offset 4000, the first 4000 bytes are
      // dropped in TakeData.
      skip_ = offset_;
    }
    curl_off_t length = -1;
    if (easy_ && curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      whole = static_cast<std::uint64_t>(length);
    }
  } else if (status_ == 304 && unless_same_ && offset_ == 0) {
    // The copy asked about is still the server's: nothing comes.
    not_modified_ = true;
    return true;
  } else if (status_ == 206 && offset_ > 0) {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> total;
    // A range that starts elsewhere than the bytes already had would join the wrong parts.
    if (!ParseContentRange(content_range_, &start, &total) || start != offset_) {
      Fail("Teilantwort passt nicht zur Anfrage", false);
      return false;
    }
    // The rest must be of the copy begun, as far as the answer tells.
    if ((!now.etag.empty() || !now.last_modified.empty()) && !SameServerCopy(copy_, now)) {
      Fail("Datei auf dem Server während des Abrufs geändert", false);
      return false;
    }
    whole = total;
  } else {
    // 408, 429 and 5xx are retried; any other status, such as 404, fails at once.
    const bool temporary = status_ == 429 || status_ >= 500 || status_ == 408;
    Fail(HttpStatusDetail(status_), temporary);
    return false;
  }
  // Set only from the first answer of a fresh start, so later resumed answers are compared with
  // it.
  if (offset_at_attempt_ == 0 && offset_ == 0) copy_ = now;
  if (whole) {
    if (expected_ && *expected_ != *whole) {
      Fail("Größe anders als im Verzeichnis angegeben", false);
      return false;
    }
    // A size known from an earlier attempt must not change.
    if (size_ && *size_ != *whole) {
      Fail("Datei auf dem Server während des Abrufs geändert", false);
      return false;
    }
    size_ = whole;
    if (*whole > limit_) {
      Fail("mehr als " + std::to_string(limit_) + " Bytes", false);
      return false;
    }
  }
  return true;
}

std::size_t Download::OnData(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<Download*>(self)->TakeData(data, size * count);
}

std::size_t Download::TakeData(const char* data, std::size_t size) {
  if (!answer_judged_) {
    answer_judged_ = true;
    // Returning 0 makes libcurl end the transfer, and Ended then records it as failed.
    if (!AcceptAnswer()) return 0;  // ends the transfer
  }
  if (!failure_.empty()) return 0;
  // On CURL_WRITEFUNC_PAUSE libcurl delivers the same chunk again after the pause, so nothing is
  // taken from it now.
  if (received_.size() - read_ >= client_.settings_.ahead_bytes) {
    // Far enough ahead of the reader: the same bytes come again on Unpause().
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Counted before skipping, so bytes resent after a 200 still show progress to Stalled.
  window_bytes_ += size;
  std::size_t skipped = 0;
  if (skip_ > 0) {
    // With skip_ 4000 and chunks of 16384 bytes, the whole first chunk is dropped and 12384 bytes
    // of the second are kept.
    skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, size));
    skip_ -= skipped;
  }
  std::size_t fresh = size - skipped;
  // A body longer than its limit, or than its listing said, ends at once,
  // its bytes up to there read first (libcurl itself holds an answer to
  // its Content-Length).
  std::string failure;
  // With a limit of 1000, offset 900 and 200 fresh bytes, 100 are kept and the download then
  // fails.
  if (offset_ + fresh > limit_) {
    failure = "mehr als " + std::to_string(limit_) + " Bytes";
    fresh = static_cast<std::size_t>(limit_ - offset_);
  }
  if (expected_ && offset_ + fresh > *expected_) {
    failure = "Größe anders als im Verzeichnis angegeben";
    fresh = static_cast<std::size_t>(*expected_ - offset_);
  }
  // The buffer is emptied once all of it is read, so it does not grow across the transfer.
  if (read_ > 0 && read_ == received_.size()) {
    received_.clear();
    read_ = 0;
  }
  received_.append(data + skipped, fresh);
  offset_ += fresh;
  client_.received_ += fresh;
  if (!failure.empty()) {
    Fail(failure, false);
    return 0;
  }
  // The full size is reported, skipped bytes included, so libcurl treats the chunk as consumed.
  return size;
}

void Download::Unpause() {
  if (!paused_ || easy_ == nullptr) return;
  paused_ = false;
  // A fresh window, so the time spent paused does not count as a stall.
  window_start_ = Clock::now();
  window_bytes_ = 0;
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

// Blocks until bytes come and returns 0 only when the download is done. Failures are retried
// through TryAgain, which throws when it gives up.
std::size_t Download::Read(char* buffer, std::size_t size) {
  for (;;) {
    if (read_ < received_.size()) {
      const std::size_t n = std::min(size, received_.size() - read_);
      std::memcpy(buffer, received_.data() + read_, n);
      read_ += n;
      if (read_ == received_.size()) {
        received_.clear();
        read_ = 0;
      }
      return n;
    }
    if (state_ == State::kDone) return 0;
    if (state_ == State::kFailed) {
      TryAgain();
      continue;
    }
    Unpause();
    client_.Pump(kPumpWait);
  }
}

void Download::TryAgain() {
  // A break after a good part of the file starts the count of attempts
  // anew: the transfer goes on where it broke. A trickle does not.
  if (offset_ >= offset_at_attempt_ + kProgressThatCounts) failures_in_a_row_ = 0;
  const HttpSettings& settings = client_.settings_;
  // The pause doubles with each failure in a row, and the exponent is capped at 16 so the shift
  // cannot overflow: with 1 s it runs 1, 2, 4 s.
  milliseconds pause = settings.first_pause * (1 << std::min(failures_in_a_row_, 16));
  // A server's Retry-After replaces the doubling, but never beyond max_pause.
  if (retry_after_) pause = std::min(*retry_after_, settings.max_pause);
  const bool past_deadline = deadline_ && Clock::now() + pause >= *deadline_;
  // Gives up on a permanent failure, when retries are used up, when bytes are had but there is no
  // validator to resume them safely, or when the pause would reach the deadline.
  if (!temporary_ || failures_in_a_row_ >= settings.retries || (offset_ > 0 && Validator().empty()) ||
      past_deadline) {
    gave_up_ = true;
    throw SourceError(kFetchFailed, failure_);
  }
  ++failures_in_a_row_;
  // Pumping continues during the pause, so other downloads keep running.
  client_.PauseUntil(Clock::now() + pause);
  Begin();
}

void Download::WaitForAnswer() {
  for (;;) {
    // Returns once the answer has been accepted: either the download is done, or it is still
    // running with its answer judged and no failure.
    if (state_ == State::kDone || (state_ == State::kRunning && answer_judged_ && failure_.empty())) return;
    if (state_ == State::kFailed) {
      TryAgain();
      continue;
    }
    Unpause();
    client_.Pump(kPumpWait);
  }
}

// Reads and discards the rest of the body. If more than `most` bytes come, the transfer is ended
// and marked given up without a retry, and false is returned.
bool Download::DrainRest(std::uint64_t most) {
  char buffer[1 << 16];
  std::uint64_t drained = 0;
  while (const std::size_t n = Read(buffer, sizeof buffer)) {
    drained += n;
    if (drained > most) {
      // Ended here: no more bytes come for it.
      if (easy_ != nullptr) {
        curl_multi_remove_handle(client_.multi_, easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
      }
      std::erase(client_.running_, this);
      state_ = State::kFailed;
      gave_up_ = true;
      return false;
    }
  }
  return true;
}

}  // namespace pluv
