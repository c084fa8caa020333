#include "pluvimport/fetch/http.h"

#include <gtest/gtest.h>

#include "pluvimport/products/problem.h"
#include "web_servers.h"

namespace pluv {
namespace {

using namespace std::chrono_literals;
using Answer = FaultServer::Answer;

// Quick pauses and a short stall, so that the faults end in moments.
HttpSettings QuickSettings() {
  HttpSettings settings;
  settings.stall = 1s;
  settings.first_pause = 10ms;
  settings.max_pause = 2s;
  settings.ahead_bytes = 64 << 10;
  return settings;
}

// Some bytes that tell where they stand.
std::string Body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  return body;
}

// Everything `url` brings, or the detail of its failure as "Fehler: ...".
std::string Fetch(HttpClient& http, const std::string& url, std::uint64_t limit = 1 << 30) {
  std::unique_ptr<Download> download = http.Start(url, limit);
  std::string bytes;
  try {
    char buffer[3000];
    while (const std::size_t n = download->Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const SourceError& e) {
    EXPECT_EQ(e.problem().reason, kFetchFailed);
    return "Fehler: " + e.problem().detail;
  }
  EXPECT_TRUE(download->complete());
  return bytes;
}

TEST(Http, BrokenTransfersGoOnWhereTheyBroke) {
  FaultServer server;
  const std::string body = Body(300'000);
  Answer cut;
  cut.body = body;
  cut.cut_after = 100'000;
  cut.cuts = 2;
  server.Serve("/cut", cut);
  // A server that ignores ranges sends it whole again; the bytes had are skipped.
  Answer whole = cut;
  whole.ranges = false;
  server.Serve("/whole", whole);
  HttpClient http(QuickSettings());

  EXPECT_TRUE(Fetch(http, server.Url("/cut")) == body);
  EXPECT_EQ(server.Ranges("/cut"), (std::vector<std::string>{"", "bytes=100000-", "bytes=200000-"}));
  EXPECT_TRUE(Fetch(http, server.Url("/whole")) == body);
  EXPECT_EQ(server.Requests("/whole"), 3);
}

// What cannot be told the same copy is not joined, and what ends short of
// the size known is no whole file.
TEST(Http, NoFileIsJoinedOrCutUnnoticed) {
  FaultServer server;
  Answer weak;
  weak.body = Body(200'000);
  weak.cut_after = 100'000;
  weak.etag = "W/\"1-a\"";
  weak.last_modified = "";
  server.Serve("/weak", weak);
  Answer unmeasured = weak;
  unmeasured.etag = "\"1-a\"";
  unmeasured.no_length = true;
  unmeasured.cuts = 10;
  server.Serve("/unmeasured", unmeasured);
  HttpSettings settings = QuickSettings();
  settings.retries = 1;
  HttpClient http(settings);
  EXPECT_EQ(Fetch(http, server.Url("/weak")), "Fehler: Verbindung abgebrochen");
  EXPECT_EQ(server.Requests("/weak"), 1);
  // Ended by the connection, the answer looks whole: the listing's size tells.
  std::unique_ptr<Download> download = http.Start(server.Url("/unmeasured"), 1 << 20, 200'000);
  std::string bytes;
  char buffer[4096];
  try {
    while (const std::size_t n = download->Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const SourceError& e) {
    bytes = e.problem().detail;
  }
  EXPECT_TRUE(bytes.size() == 200'000 && bytes == unmeasured.body) << bytes.size();
  EXPECT_EQ(server.Ranges("/unmeasured"), (std::vector<std::string>{"", "bytes=100000-"}));
}

TEST(Http, AFileReplacedDuringTheTransferFails) {
  FaultServer server;
  Answer changing;
  changing.body = Body(200'000);
  changing.cut_after = 50'000;
  changing.later_body = Body(210'000);
  changing.later_etag = "\"2-b\"";
  server.Serve("/changing", changing);
  HttpClient http(QuickSettings());
  EXPECT_EQ(Fetch(http, server.Url("/changing")), "Fehler: Datei auf dem Server während des Abrufs geändert");
}

TEST(Http, TemporaryFailuresAreTriedAgain) {
  FaultServer server;
  Answer busy;
  busy.body = "Daten";
  busy.failures = 2;
  busy.retry_after = "1";
  server.Serve("/busy", busy);
  Answer down = busy;
  down.failures = 10;
  down.retry_after = "";
  server.Serve("/down", down);
  Answer limited = busy;
  limited.failure_status = 429;
  limited.failures = 1;
  limited.retry_after = "";
  server.Serve("/limited", limited);
  Answer missing = busy;
  missing.failure_status = 404;
  missing.failures = 10;
  server.Serve("/missing", missing);
  Answer forbidden = missing;
  forbidden.failure_status = 403;
  server.Serve("/forbidden", forbidden);
  HttpClient http(QuickSettings());

  // Retry-After is honoured: two pauses of a second.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch(http, server.Url("/busy")), "Daten");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(Fetch(http, server.Url("/limited")), "Daten");
  // Three attempts more, then the failure; other 4xx are not tried again.
  EXPECT_EQ(Fetch(http, server.Url("/down")), "Fehler: HTTP 503");
  EXPECT_EQ(server.Requests("/down"), 4);
  EXPECT_EQ(Fetch(http, server.Url("/missing")), "Fehler: HTTP 404");
  EXPECT_EQ(Fetch(http, server.Url("/forbidden")), "Fehler: HTTP 403");
  EXPECT_EQ(server.Requests("/missing") + server.Requests("/forbidden"), 2);
  EXPECT_EQ(http.GetText(server.Url("/missing"), 100), std::nullopt);
  EXPECT_THROW(http.GetText(server.Url("/forbidden"), 100), SourceError);
}

TEST(Http, StallsAndOversizedAnswersEndInTime) {
  FaultServer server;
  Answer stalling;
  stalling.body = Body(100'000);
  stalling.cut_after = 0;  // the headers, then silence
  stalling.cuts = 10;
  stalling.stall = true;
  server.Serve("/stall", stalling);
  Answer large;
  large.body = Body(5000);
  server.Serve("/large", large);
  // A trickle that would take hours, and header lines without end.
  Answer trickle;
  trickle.body = Body(100'000);
  trickle.trickle_ms = 20;
  server.Serve("/trickle", trickle);
  Answer headers;
  headers.endless_headers = true;
  server.Serve("/headers", headers);
  HttpSettings settings = QuickSettings();
  settings.retries = 1;
  HttpClient http(settings);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Fetch(http, server.Url("/stall")), "Fehler: keine Daten seit 1 s");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(server.Requests("/stall"), 2);
  EXPECT_EQ(Fetch(http, server.Url("/large"), 4999), "Fehler: mehr als 4999 Bytes");
  EXPECT_EQ(Fetch(http, server.Url("/trickle")), "Fehler: zu langsam: weniger als 1024 Bytes in 1 s");
  // More than a KiB in the stall time, less than a KiB a second: it would
  // take days, and hold up every file behind it.
  Answer drip;
  drip.body = Body(200'000);
  drip.drip_bytes = 60;
  drip.drip_ms = 100;
  server.Serve("/drip", drip);
  settings.stall = 2s;
  HttpClient patient(settings);
  EXPECT_EQ(Fetch(patient, server.Url("/drip")), "Fehler: zu langsam: weniger als 2048 Bytes in 2 s");
  EXPECT_EQ(Fetch(http, server.Url("/headers")), "Fehler: Kopfzeilen ohne Ende");
  EXPECT_EQ(server.Requests("/headers"), 1);
}

// A body that goes on past the size its listing gave ends at once, and a
// reader that has had enough ends the transfer: neither drains a server
// that sends without end.
TEST(Http, BodiesWithoutEndAreNotDrained) {
  FaultServer server;
  Answer endless;
  endless.body = Body(100'000);
  endless.no_length = true;
  endless.endless = true;
  server.Serve("/listed", endless);
  server.Serve("/drained", endless);
  HttpClient http(QuickSettings());
  const auto start = std::chrono::steady_clock::now();

  std::unique_ptr<Download> listed = http.Start(server.Url("/listed"), std::uint64_t{64} << 30, 100'000);
  std::string bytes;
  char buffer[4096];
  try {
    while (const std::size_t n = listed->Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const SourceError& e) {
    bytes = "Fehler: " + e.problem().detail;
  }
  EXPECT_EQ(bytes, "Fehler: Größe anders als im Verzeichnis angegeben");

  std::unique_ptr<Download> drained = http.Start(server.Url("/drained"), std::uint64_t{64} << 30);
  ASSERT_GT(drained->Read(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(drained->DrainRest(1 << 20));
  EXPECT_FALSE(drained->complete());
  listed.reset();
  drained.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // What the server got out before the ends: the bytes in flight at most.
  EXPECT_LT(server.BodyBytesSent("/listed"), std::uint64_t{32} << 20);
  EXPECT_LT(server.BodyBytesSent("/drained"), std::uint64_t{32} << 20);
}

// However a listing trickles, and however often it is tried again, its
// time is bounded as a whole.
TEST(Http, AListingTakesItsTimeInAll) {
  FaultServer server;
  Answer dripping;
  dripping.body = "<html><body>" + std::string(100'000, ' ') + "</body></html>";
  dripping.no_length = true;
  dripping.drip_bytes = 2048;  // well above the least a stall allows
  dripping.drip_ms = 50;
  server.Serve("/liste/", dripping);
  HttpSettings settings = QuickSettings();
  settings.listing_time = 1500ms;
  HttpClient http(settings);
  const auto start = std::chrono::steady_clock::now();
  try {
    http.GetText(server.Url("/liste/"), 1 << 20);
    ADD_FAILURE() << "read";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.problem().detail, "Zeitüberschreitung");
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 3s);
}

TEST(Http, ConnectionFailuresAreNamed) {
  HttpClient http(QuickSettings());
  FaultServer server;
  const std::string closed = "http://127.0.0.1:1/x";
  EXPECT_EQ(Fetch(http, closed), "Fehler: keine Verbindung zum Server");
  EXPECT_EQ(Fetch(http, "ftp://127.0.0.1/x"), "Fehler: nur http:// und https://");
  EXPECT_EQ(Fetch(http, "http://name.invalid/x"), "Fehler: Name nicht auflösbar");
  // A proxy that cannot be reached is named, without its password.
  HttpSettings settings = QuickSettings();
  settings.proxy = "http://nutzer:geheim@127.0.0.1:1";
  HttpClient proxied(settings);
  EXPECT_EQ(Fetch(proxied, server.Url("/x")), "Fehler: Proxy nicht erreichbar: http://nutzer:***@127.0.0.1:1");
}

TEST(Http, TheProxyOfAnAddress) {
  HttpSettings settings;
  ::setenv("http_proxy", "http://p:3128", 1);
  ::setenv("HTTPS_PROXY", "http://s:3128", 1);
  ::setenv("no_proxy", "lokal, .intern.example ,", 1);
  EXPECT_EQ(ProxyFor("http://opendata.dwd.de/a", settings), "http://p:3128");
  EXPECT_EQ(ProxyFor("https://opendata.dwd.de/a", settings), "http://s:3128");
  EXPECT_EQ(ProxyFor("http://lokal:8080/a", settings), "");
  EXPECT_EQ(ProxyFor("http://spiegel.intern.example/a", settings), "");
  EXPECT_EQ(ProxyFor("http://nichtintern.example/a", settings), "http://p:3128");
  settings.proxy = "http://eigener:1";
  EXPECT_EQ(ProxyFor("http://lokal/a", settings), "http://eigener:1");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("no_proxy");
}

TEST(Http, SeveralTransfersRunAheadOfTheirReaderWithinBounds) {
  FaultServer server;
  std::vector<std::string> bodies;
  for (int i = 0; i < 4; ++i) {
    Answer answer;
    answer.body = Body(200'000 + i);
    bodies.push_back(answer.body);
    server.Serve("/f" + std::to_string(i), answer);
  }
  HttpClient http(QuickSettings());
  std::vector<std::unique_ptr<Download>> downloads;
  for (int i = 0; i < 4; ++i) downloads.push_back(http.Start(server.Url("/f" + std::to_string(i)), 1 << 20));
  for (int i = 0; i < 4; ++i) {
    std::string bytes;
    char buffer[5000];
    while (const std::size_t n = downloads[i]->Read(buffer, sizeof buffer)) bytes.append(buffer, n);
    EXPECT_TRUE(bytes == bodies[i]) << i;
    EXPECT_EQ(downloads[i]->copy().etag, "\"1-a\"");
  }
  EXPECT_EQ(http.received(), 800'006u);
}

TEST(Http, RetryAfterInSecondsOrAsDate) {
  const auto now = std::chrono::system_clock::from_time_t(1733047200);  // Sun, 01 Dec 2024 10:00:00 GMT
  EXPECT_EQ(RetryAfter("7", now), std::chrono::milliseconds(7000));
  EXPECT_EQ(RetryAfter(" 0 ", now), std::chrono::milliseconds(0));
  EXPECT_EQ(RetryAfter("Sun, 01 Dec 2024 10:00:30 GMT", now), std::chrono::milliseconds(30000));
  EXPECT_EQ(RetryAfter("Sun, 01 Dec 2024 09:00:00 GMT", now), std::chrono::milliseconds(0));
  EXPECT_EQ(RetryAfter("bald", now), std::nullopt);
  EXPECT_EQ(RetryAfter("", now), std::nullopt);
}

}  // namespace
}  // namespace pluv
