// Transfers over HTTP and HTTPS with libcurl, read as streams: a folder's
// listing whole, a data file as it arrives. Several transfers run at once
// on the thread that reads them, each ahead of its reader by a bounded
// buffer. A connection that breaks is continued where it broke (a range
// request, valid only for the same copy of the file); temporary failures
// are tried again after growing pauses. Failures throw SourceError with
// kFetchFailed and what failed ("HTTP 404", "Name nicht auflösbar" ...).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pluvimport/fetch/fetched.h"
#include "pluvimport/sources/streams.h"

typedef void CURLM;

namespace pluv {

// The reason of every failed transfer in the summary.
inline constexpr std::string_view kFetchFailed = "Abruf fehlgeschlagen";

struct HttpSettings {
  std::string proxy;    // "" : the environment's (https_proxy, http_proxy, no_proxy)
  std::string ca_file;  // certificates to trust; "": the system's
  // A transfer that gets fewer than kMinBytesPerSecond bytes a second on
  // average over this long (none, or a trickle that would take days) has
  // stalled.
  std::chrono::milliseconds stall = std::chrono::seconds(60);
  static constexpr std::uint64_t kMinBytesPerSecond = 1024;
  // The longest a folder's listing may take, however it trickles, all its
  // attempts and the pauses between them together.
  std::chrono::milliseconds listing_time = std::chrono::minutes(10);
  // Temporary failures are tried again this often, after pauses that
  // start at `first_pause` and double (or as long as the server asks).
  int retries = 3;
  std::chrono::milliseconds first_pause = std::chrono::seconds(1);
  // The longest pause a server's Retry-After may ask for.
  std::chrono::milliseconds max_pause = std::chrono::seconds(120);
  // The bytes a transfer may receive ahead of its reader.
  std::size_t ahead_bytes = 4 << 20;
};

class Download;

// The transfers of one run. Not for several threads.
class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The whole body of `url`, at most `limit` bytes; none for HTTP 404 (and
  // 410). Other failures throw SourceError.
  std::optional<std::string> GetText(const std::string& url, std::size_t limit);

  // Starts the transfer of the file `url`, of `limit` bytes at most, and
  // of `expected` bytes exactly when that is known (from a listing); it
  // runs while other transfers are read. With `unless_same`, only when the
  // server's copy is no longer that one (If-None-Match, else
  // If-Modified-Since): else the answer is "not modified" and no byte comes.
  std::unique_ptr<Download> Start(const std::string& url, std::uint64_t limit,
                                  std::optional<std::uint64_t> expected = std::nullopt,
                                  std::optional<ServerCopy> unless_same = std::nullopt);

  const HttpSettings& settings() const { return settings_; }
  // The bytes of files received so far, in all transfers.
  std::uint64_t received() const { return received_; }
  // Calls `on_pump` whenever the transfers ran for a while (for a progress line).
  void OnPump(std::function<void()> on_pump) { on_pump_ = std::move(on_pump); }

 private:
  friend class Download;
  // Lets the transfers run for up to `wait`, or until one has news.
  void Pump(std::chrono::milliseconds wait);
  // Pumps until `until`, for a pause before a transfer is tried again.
  void PauseUntil(std::chrono::steady_clock::time_point until);

  HttpSettings settings_;
  // The certificates of settings_.ca_file, read by this program (its name
  // may be one that libcurl could not open on every system); none when
  // they could not be read, and libcurl says so.
  std::optional<std::string> ca_bytes_;
  CURLM* multi_ = nullptr;
  std::vector<Download*> running_;
  std::uint64_t received_ = 0;
  std::function<void()> on_pump_;
  std::chrono::steady_clock::time_point last_pump_ = std::chrono::steady_clock::now();
};

// One file being fetched: a stream of its bytes as they arrive.
class Download : public ByteSource {
 public:
  ~Download() override;
  // Reads on; throws SourceError when the transfer failed for good.
  std::size_t Read(char* buffer, std::size_t size) override;
  // Waits for the server's answer to be judged; then not_modified() tells
  // whether the copy asked for unless_same is still the server's. Throws
  // SourceError when the transfer failed for good.
  void WaitForAnswer();
  bool not_modified() const { return not_modified_; }
  // Reads the rest and drops it (to know that the whole file came), at
  // most `most` bytes; false when the file goes on beyond them: its reader
  // has no use for more, and the transfer is ended.
  bool DrainRest(std::uint64_t most);

  const std::string& url() const { return url_; }
  // True when the transfer failed for good (Read throws); and when it
  // failed for a reason that may pass (a busy server, a broken connection).
  bool failed() const { return gave_up_; }
  bool failed_temporarily() const { return gave_up_ && temporary_; }
  // True when every byte arrived and was read.
  bool complete() const { return state_ == State::kDone && read_ == received_.size() && ended_; }
  // The bytes received so far, and the file's size once an answer gave it.
  std::uint64_t bytes() const { return offset_; }
  std::optional<std::uint64_t> size() const { return size_; }
  // True when its size was known, from its answer or its listing: a body
  // that ended with its connection is known whole only then.
  bool size_known() const { return size_.has_value() || expected_.has_value(); }
  // What the server's answer said of its copy (Last-Modified, ETag).
  ServerCopy copy() const { return copy_; }

 private:
  friend class HttpClient;
  enum class State { kRunning, kDone, kFailed };

  Download(HttpClient& client, std::string url, std::uint64_t limit, std::optional<std::uint64_t> expected,
           std::optional<ServerCopy> unless_same);
  // What a range request's If-Range names: a strong ETag, else the
  // Last-Modified of the first answer; "" when the copy cannot be told.
  std::string Validator() const;
  // Starts (again) from `offset_`.
  void Begin();
  // The transfer ended with `result` (a CURLcode).
  void Ended(int result);
  // After a failure: begins again when it may pass and attempts are left
  // (after a pause), else throws SourceError.
  void TryAgain();
  void Fail(std::string detail, bool temporary);
  void Unpause();
  // Whether the stall limit passed with too few bytes; "" when not, else the detail.
  std::string Stalled(std::chrono::steady_clock::time_point now);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self);
  std::size_t TakeHeader(std::string_view line);
  std::size_t TakeData(const char* data, std::size_t size);
  // Judges the answer's status line and headers before its first byte.
  bool AcceptAnswer();

  HttpClient& client_;
  const std::string url_;
  const std::uint64_t limit_;
  const std::optional<std::uint64_t> expected_;
  const std::optional<ServerCopy> unless_same_;
  bool not_modified_ = false;   // the answer was 304 to unless_same_
  void* easy_ = nullptr;        // the CURL handle of the attempt running
  void* headers_ = nullptr;     // its request headers (curl_slist)
  State state_ = State::kRunning;
  bool paused_ = false;
  bool ended_ = false;          // the last answer ended the file
  std::string received_;        // bytes ahead of the reader
  std::size_t read_ = 0;        // of received_
  std::uint64_t offset_ = 0;    // bytes of the file received in all attempts
  std::uint64_t skip_ = 0;      // bytes of this answer already received before
  std::optional<std::uint64_t> size_;
  ServerCopy copy_;             // of the first answer
  // The answer being received.
  long status_ = 0;
  bool answer_judged_ = false;
  std::string last_modified_, etag_, content_range_;
  std::optional<std::chrono::milliseconds> retry_after_;
  // Failures.
  std::string failure_;
  bool temporary_ = false;
  int failures_in_a_row_ = 0;
  bool gave_up_ = false;
  std::uint64_t offset_at_attempt_ = 0;
  // The bytes of the file received since the stall window began.
  std::chrono::steady_clock::time_point window_start_;
  std::uint64_t window_bytes_ = 0;
  std::size_t header_bytes_ = 0;  // of the answer being received
  // A listing is bounded in time as a whole, all attempts together.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The detail of a failed answer with the HTTP status `status`: "HTTP 404".
std::string HttpStatusDetail(long status);

// The proxy that a transfer of `url` goes through: `settings.proxy`, else
// the one the environment names for its scheme (http_proxy, https_proxy,
// all_proxy) unless no_proxy exempts its host; "" when none.
std::string ProxyFor(const std::string& url, const HttpSettings& settings);

// The delay a Retry-After header's value asks for (seconds, or an HTTP
// date relative to `now`); none for a value that is neither.
std::optional<std::chrono::milliseconds> RetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

}  // namespace pluv
