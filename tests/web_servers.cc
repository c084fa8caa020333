/*
 * Runs two kinds of loopback HTTP servers for fetch tests. Nginx picks free ports, writes a config
 * into its directory, forks nginx and polls until the ports accept, retrying with new ports up to
 * five times; it reads the requests back from its access log. FaultServer listens on a
 * kernel-chosen port, and an acceptor thread gives each connection a thread of its own running
 * Handle. Handle reads one request head, looks up the scripted Answer for its path and shapes the
 * reply by that answer's faults. Per-path State is shared by these threads under mutex_, and the
 * destructor sets stopping_, which every long loop checks.
 */
#include "web_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace pluv {

namespace fs = std::filesystem;

namespace {

// WhyNot checks only that this fixed path is executable.
constexpr const char* kNginx = "/usr/sbin/nginx";

// A port of the loopback address that is free now.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Binding to port 0 lets the kernel choose, and getsockname reads the choice back; 0 is returned
  // on failure. The socket is closed before returning, so another process may take the port before
  // nginx binds it, which is why the constructor retries.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(s);
  return port;
}

// A successful connect means something listens on the port; the constructor uses it to tell that
// nginx is up.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

void SendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // Loops because send may take only part of the bytes; MSG_NOSIGNAL makes a closed peer give an
    // error instead of SIGPIPE, and any error just stops sending.
    const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Matches the name case-insensitively, followed directly by a colon, and returns the first match
// with the CR and leading spaces removed: "range: bytes=40-" gives "bytes=40-". The request line
// never matches, since no colon follows the name there. An absent header gives "".
std::string Header(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
  }
  return "";
}

}  // namespace

std::string Nginx::WhyNot() {
  return ::access(kNginx, X_OK) == 0 ? "" : std::string(kNginx) + " fehlt (Debian: nginx-light)";
}

Nginx::Nginx(const fs::path& dir, const fs::path& root, const fs::path& certificate, const fs::path& key)
    : dir_(dir) {
  fs::create_directories(dir_);
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    // Without a certificate https_port_ stays 0, which later means there is no HTTPS port to wait
    // for.
    https_port_ = certificate.empty() ? 0 : FreePort();
    std::ofstream conf(dir_ / "nginx.conf");
    // With daemon and master_process off, nginx runs as the forked child itself, so pid is the
    // server to wait for and kill.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << (dir_ / "error.log").string() << ";\n"
         << "pid " << (dir_ / "nginx.pid").string() << ";\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format requests '$request_method $request_uri $status';\n"
         << "  access_log " << (dir_ / "access.log").string() << " requests;\n";
    // Points the temp directories into dir_ as well, so nginx needs nothing outside it.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      conf << "  " << temp << "_temp_path " << (dir_ / temp).string() << ";\n";
    }
    conf << "  server {\n    listen 127.0.0.1:" << port_ << ";\n";
    if (!certificate.empty()) {
      conf << "    listen 127.0.0.1:" << https_port_ << " ssl;\n"
           << "    ssl_certificate " << certificate.string() << ";\n"
           << "    ssl_certificate_key " << key.string() << ";\n";
    }
    conf << "    root " << root.string() << ";\n    autoindex on;\n  }\n}\n";
    conf.close();
    const pid_t pid = ::fork();
    // The child execs nginx with dir_ as prefix; _exit(127) ends a child whose exec failed without
    // running the parent's destructors or test code.
    if (pid == 0) {
      const std::string conf_path = (dir_ / "nginx.conf").string(), prefix = dir_.string() + "/",
                        error_log = (dir_ / "error.log").string();
      ::execl(kNginx, kNginx, "-p", prefix.c_str(), "-e", error_log.c_str(), "-c", conf_path.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up to 100 checks, 50 ms apart: about five seconds for nginx to start.
    for (int wait = 0; wait < 100; ++wait) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // did not start (a port taken meanwhile)
      // With HTTPS, both ports must accept before the start counts.
      if (Accepts(port_) && (https_port_ == 0 || Accepts(https_port_))) {
        pid_ = pid;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A start that timed out is killed and reaped, so a retry leaves no stray process.
    if (pid_ < 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // All attempts failed; nginx's own error log explains why.
  if (pid_ < 0) {
    std::ifstream log(dir_ / "error.log");
    std::stringstream text;
    text << log.rdbuf();
    ADD_FAILURE() << "nginx did not start: " << text.str();
  }
}

Nginx::~Nginx() {
  // Only a started server is stopped; waitpid reaps it so no zombie remains.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Nginx::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string Nginx::HttpsUrl(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(https_port_) + "/";
}

std::vector<std::string> Nginx::Requests() const {
  std::vector<std::string> requests = Answered();
  // Drops the status after the last space: "/a/b.tar.gz 304" becomes "/a/b.tar.gz".
  for (std::string& request : requests) request.erase(request.rfind(' '));
  return requests;
}

std::vector<std::string> Nginx::Answered() const {
  std::vector<std::string> answered;
  std::ifstream log(dir_ / "access.log");
  std::string line;
  while (std::getline(log, line)) {
    // Only GET lines count; "GET /a 200" becomes "/a 200".
    if (line.starts_with("GET ")) answered.push_back(line.substr(4));
  }
  return answered;
}

std::string MakeCertificate(const fs::path& certificate, const fs::path& key, const std::string& host) {
  // A self-signed certificate, valid two days, with an unencrypted key; the subjectAltName makes
  // it match host for name checks. Output is discarded, only the exit status is used.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host +
                              " -addext subjectAltName=DNS:" + host + " -keyout '" + key.string() + "' -out '" +
                              certificate.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? "" : "openssl fehlt oder scheiterte";
}

FaultServer::FaultServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel pick a free port. On failure the test fails, no acceptor runs and port_
  // stays 0.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "the fault server cannot listen";
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started only once port_ is known and the socket listens.
  acceptor_ = std::thread([this] { Accept(); });
}

FaultServer::~FaultServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Wakes handlers stalled in WaitForStop.
  stopped_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor sees stopping_ within its 100 ms poll; it is joined before connections_ so no
  // thread is added while they are joined.
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  // Handlers end through their Stopping checks, poll timeouts or a client that left.
  for (std::thread& connection : connections_) connection.join();
}

void FaultServer::Serve(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  State state;
  state.answer = std::move(answer);
  // Replaces the whole State, so the path's request count, ranges and byte count start over.
  answers_[path] = std::move(state);
}

std::string FaultServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int FaultServer::Requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = answers_.find(path);
  return at == answers_.end() ? 0 : at->second.requests;
}

std::uint64_t FaultServer::BodyBytesSent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = answers_.find(path);
  return at == answers_.end() ? 0 : at->second.body_bytes;
}

bool FaultServer::SendBody(int connection, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    // Never blocked for long: a client that stops reading leaves the
    // server free to stop.
    pollfd ready{connection, POLLOUT, 0};
    if (::poll(&ready, 1, 100) < 0 || Stopping()) return false;
    if ((ready.revents & POLLOUT) == 0) continue;
    // MSG_DONTWAIT keeps send from blocking when less room is free than poll promised; EAGAIN just
    // waits for the next poll.
    const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts only bytes the kernel took, so BodyBytesSent shows how far a client got.
    answers_[path].body_bytes += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::vector<std::string> FaultServer::Ranges(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = answers_.find(path);
  return at == answers_.end() ? std::vector<std::string>{} : at->second.ranges;
}

void FaultServer::Accept() {
  for (;;) {
    // The 100 ms poll bounds how long stopping_ goes unnoticed.
    pollfd ready{listener_, POLLIN, 0};
    ::poll(&ready, 1, 100);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    if ((ready.revents & POLLIN) == 0) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    // Appended under mutex_; each connection thread closes its socket after Handle returns.
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, connection] {
      Handle(connection);
      ::close(connection);
    });
  }
}

void FaultServer::WaitForStop() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Keeps a stalled answer's connection open and silent until the destructor sets stopping_.
  stopped_.wait(lock, [this] { return stopping_; });
}

bool FaultServer::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void FaultServer::Handle(int connection) {
  std::string head;
  char buffer[4096];
  // Reads only up to the blank line ending the head, at most about 64 KiB, giving up silently
  // after five seconds without data. Every reply carries Connection: close, so each connection
  // serves one request.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) return;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1", or through a proxy "GET http://host/path HTTP/1.1".
  std::string target = head.substr(head.find(' ') + 1);
  target = target.substr(0, target.find(' '));
  if (target.starts_with("http://")) target = target.substr(target.find('/', 7));
  const std::string range = Header(head, "Range"), if_range = Header(head, "If-Range");

  // Under the lock each request is counted and its Range (possibly "") recorded, and the answer is
  // copied before the fault counters are decremented. With failures = 2, requests one and two fail
  // and the third is served; cuts are used only once the failures are spent.
  Answer answer;
  bool fail = false, cut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = answers_.find(target);
    if (at == answers_.end()) {
      SendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    State& state = at->second;
    ++state.requests;
    state.ranges.push_back(range);
    answer = state.answer;
    if (state.answer.failures > 0) {
      --state.answer.failures;
      fail = true;
    } else if (state.answer.cuts > 0 && state.answer.cut_after != std::string::npos) {
      --state.answer.cuts;
      cut = true;
    }
    // A failed request does not use up the replacement: the first served answer still carries the
    // old body from the copy, and the one after gets later_body.
    if (!fail && !state.answer.later_body.empty()) {
      // The next request finds the file replaced.
      state.answer.body = state.answer.later_body;
      state.answer.etag = state.answer.later_etag;
      state.answer.later_body.clear();
    }
  }
  // A redirect wins over every other fault, although the counters above were already consumed.
  if (!answer.redirect.empty()) {
    SendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + answer.redirect +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (fail) {
    std::string reply = "HTTP/1.1 " + std::to_string(answer.failure_status) + " Fehler\r\nContent-Length: 0\r\n";
    if (!answer.retry_after.empty()) reply += "Retry-After: " + answer.retry_after + "\r\n";
    SendAll(connection, reply + "Connection: close\r\n\r\n");
    return;
  }
  std::size_t from = 0;
  // If-Range may carry either the ETag or the Last-Modified value; any other value means a changed
  // copy and the whole body.
  const bool same_copy = if_range.empty() || if_range == answer.etag || if_range == answer.last_modified;
  if (answer.ranges && range.starts_with("bytes=") && same_copy) {
    // Only the start of the range is read, clamped to the body size. A 100-byte body with
    // "bytes=40-" gives 206, Content-Range bytes 40-99/100 and 60 bytes; "bytes=0-" gives the
    // whole body with the normal status.
    from = std::strtoull(range.c_str() + 6, nullptr, 10);
    if (from > answer.body.size()) from = answer.body.size();
  }
  const bool partial = from > 0;
  const std::string body = answer.body.substr(from);
  std::string reply = "HTTP/1.1 " + std::string(partial ? "206 Partial Content" : std::to_string(answer.status) + " OK") +
                      "\r\nContent-Type: " + answer.content_type + "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
  // Without Content-Length the client can only find the body's end when the connection closes.
  if (!answer.no_length) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (!answer.last_modified.empty()) reply += "Last-Modified: " + answer.last_modified + "\r\n";
  if (!answer.etag.empty()) reply += "ETag: " + answer.etag + "\r\n";
  if (partial) {
    reply += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(answer.body.size() - 1) + "/" +
             std::to_string(answer.body.size()) + "\r\n";
  }
  // Sends just a status line, then 100-byte header lines until the server stops or the client
  // leaves; the reply built above is never sent.
  if (answer.endless_headers) {
    SendAll(connection, "HTTP/1.1 200 OK\r\n");
    for (int line = 0; !Stopping(); ++line) {
      const std::string header = "X-Zeile-" + std::to_string(line) + ": " + std::string(100, 'x') + "\r\n";
      if (::send(connection, header.data(), header.size(), MSG_NOSIGNAL) <= 0) return;
    }
    return;
  }
  SendAll(connection, reply + "\r\n");
  // One byte per send; these bytes are not counted in BodyBytesSent, and cuts and drips do not
  // apply.
  if (answer.trickle_ms > 0) {
    for (std::size_t i = 0; i < body.size() && !Stopping(); ++i) {
      if (::send(connection, body.data() + i, 1, MSG_NOSIGNAL) <= 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(answer.trickle_ms));
    }
    return;
  }
  if (cut) {
    // The cut part goes through SendAll and so is not counted in BodyBytesSent.
    SendAll(connection, std::string_view(body).substr(0, std::min(body.size(), answer.cut_after)));
    if (answer.stall) WaitForStop();
    return;
  }
  if (answer.drip_bytes > 0) {
    // The last piece may be shorter, since substr stops at the body's end.
    for (std::size_t at = 0; at < body.size(); at += answer.drip_bytes) {
      if (!SendBody(connection, target, std::string_view(body).substr(at, answer.drip_bytes))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(answer.drip_ms));
    }
  } else if (!SendBody(connection, target, body)) {
    return;
  }
  if (answer.endless) {
    // Zeros in 64 KiB pieces, counted, until the client leaves or the server stops.
    const std::string zeros(64 << 10, '\0');
    while (SendBody(connection, target, zeros)) {
    }
  }
}

}  // namespace pluv
