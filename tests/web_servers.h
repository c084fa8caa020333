// Web servers on the loopback address for the tests of fetching: nginx
// serving a folder as a mirror of the open-data server (index pages,
// ranges, Last-Modified and ETag as nginx makes them; HTTPS with a
// certificate made for the test), and a small server of the tests' own for
// the faults that nginx does not make.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pluv {

// nginx serving `root`, over HTTP and, with a certificate, over HTTPS.
class Nginx {
 public:
  // Why nginx cannot run here ("" when it can).
  static std::string WhyNot();
  // Starts nginx with its files in `dir`; HTTPS too with the certificate
  // and key files `certificate` and `key`. Fails the test when it does not start.
  Nginx(const std::filesystem::path& dir, const std::filesystem::path& root,
        const std::filesystem::path& certificate = {}, const std::filesystem::path& key = {});
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // "http://127.0.0.1:PORT/", and "https://HOST:PORT/".
  std::string Url() const;
  std::string HttpsUrl(const std::string& host = "localhost") const;
  // The paths of the GET requests so far, in order; and each with the
  // status of its answer ("/a/b.tar.gz 304").
  std::vector<std::string> Requests() const;
  std::vector<std::string> Answered() const;

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
  int port_ = 0, https_port_ = 0;
};

// Makes a self-signed certificate for the name `host` (and its key) with
// openssl; "" when done, else why not.
std::string MakeCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                            const std::string& host);

// A server of scripted answers, one connection a request.
class FaultServer {
 public:
  struct Answer {
    std::string body;
    std::string content_type = "application/octet-stream";
    std::string etag = "\"1-a\"";  // "" : no such header
    std::string last_modified = "Sun, 01 Dec 2024 10:00:00 GMT";
    bool no_length = false;  // no Content-Length: the body ends with the connection
    int status = 200;
    // The first `failures` requests get `failure_status`, with Retry-After
    // `retry_after` when it is not empty.
    int failures = 0;
    int failure_status = 503;
    std::string retry_after;
    // The first `cuts` answers end after `cut_after` bytes of the body: the
    // connection is closed, or with `stall` it stays open and silent.
    std::size_t cut_after = std::string::npos;
    int cuts = 1;
    bool stall = false;
    // The body a byte at a time, this many milliseconds apart (0: at once);
    // or, with `endless_headers`, header lines without end.
    int trickle_ms = 0;
    bool endless_headers = false;
    // Range requests are answered with 206; without, the whole body comes.
    bool ranges = true;
    // After the first answer, the body and ETag change to these (a file
    // replaced on the server meanwhile).
    std::string later_body, later_etag;
    // After the body, zeros without end, for as long as the client reads.
    bool endless = false;
    // The body in pieces of `drip_bytes`, `drip_ms` apart (0: at once).
    std::size_t drip_bytes = 0;
    int drip_ms = 0;
    // "302 Found" to this address instead ("" : none).
    std::string redirect;
  };

  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  void Serve(const std::string& path, Answer answer);
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(const std::string& path) const;
  // How many requests came for `path`, and their Range headers ("" none).
  int Requests(const std::string& path) const;
  std::vector<std::string> Ranges(const std::string& path) const;
  // The bytes of bodies sent for `path` so far.
  std::uint64_t BodyBytesSent(const std::string& path) const;

 private:
  struct State {
    Answer answer;
    int requests = 0;
    std::vector<std::string> ranges;
    std::uint64_t body_bytes = 0;
  };
  // Sends `bytes` of the body of `path`, counted; false when the client went.
  bool SendBody(int connection, const std::string& path, std::string_view bytes);
  void Accept();
  void Handle(int connection);
  // Waits until the server stops (a stalled answer).
  void WaitForStop();
  bool Stopping();

  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, State> answers_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace pluv
