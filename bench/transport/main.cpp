// The two event-driven HTTP engines the order server could sit on, side by
// side under the same loads on 127.0.0.1: the server's own transport
// (Boost.Beast on Asio) and libmicrohttpd. Each serves one fixed answer of the
// size of a small method result from one engine thread, in a process of its
// own, so that memory is its own; the clients are plain sockets.
//
//   korvena-bench-transport RESULTS_FILE [--quick]
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/run_note.h"
#include "orderserver/http/transport.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvena::server::HttpAnswer;
using korvena::server::HttpRequest;
using korvena::server::Transport;
using korvena::server::TransportOptions;

constexpr int kDeadlineSeconds = 5;  // Beast: whole request; libmicrohttpd: idle time

// About what a basket line change answers.
const std::string kAnswer = [] {
  std::string s = R"({"result":{"SIRANO":1234,"ADI":"YAĞ FİLTRESİ","MIKTAR":2,"TUTAR":"1.234,56"},"out":[)";
  while (s.size() < 300) s += R"("bilgi",)";
  return s + R"("son"]})";
}();

// ---- the engines -----------------------------------------------------------

[[noreturn]] void serveBeast(int readyFd) {
  TransportOptions o;
  o.keepAliveSeconds = 120;
  o.requestSeconds = kDeadlineSeconds;
  o.maxConnectionsPerAddress = 5000;
  o.maxConnections = 8000;
  Transport t(o, [](HttpRequest, Transport::Reply reply) {
    HttpAnswer a;
    a.contentType = "application/json";
    a.body = kAnswer;
    reply(std::move(a));
  });
  t.bind("127.0.0.1", 0);
  const int port = t.port();
  if (write(readyFd, &port, sizeof port) != sizeof port) _exit(1);
  t.run();
  _exit(0);
}

MHD_Result answerMhd(void*, MHD_Connection* c, const char*, const char*, const char*, const char*,
                     size_t* uploadSize, void** state) {
  // First call: headers only. Then the body in pieces; then the answer.
  if (*state == nullptr) {
    *state = c;
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;
    return MHD_YES;
  }
  MHD_Response* r =
      MHD_create_response_from_buffer(kAnswer.size(), const_cast<char*>(kAnswer.data()), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(r, "Content-Type", "application/json");
  const MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return ok;
}

[[noreturn]] void serveMhd(int readyFd) {
  MHD_Daemon* d = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &answerMhd, nullptr,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kDeadlineSeconds), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(8000), MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(5000),
      MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u, MHD_OPTION_END);
  if (!d) _exit(1);
  const MHD_DaemonInfo* info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT);
  const int port = info ? info->port : 0;
  if (write(readyFd, &port, sizeof port) != sizeof port) _exit(1);
  for (;;) pause();
}

struct Engine {
  const char* name;
  void (*serve)(int);
};

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  explicit ServerProcess(const Engine& e) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      e.serve(fds[1]);
    }
    close(fds[1]);
    if (read(fds[0], &port, sizeof port) != sizeof port) throw std::runtime_error(std::string(e.name) + " did not start");
    close(fds[0]);
  }
  ~ServerProcess() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  long rssKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
  }
  // CPU seconds the server used so far.
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
};

// ---- the clients -----------------------------------------------------------

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

const std::string kRequest = [] {
  const std::string body = R"({"params":[{"type":"TSonucBilgisi","Sirano":12,"CARINO":1},1,120045,"",2,20,0,0]})";
  return "POST /datasnap/TServerMethods1.SepetGuncelle2 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/json\r\nAuthorization: Bearer 0123456789abcdef0123456789abcdef\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}();

// One request on a kept-alive socket; false when the connection failed.
bool roundTrip(int fd, std::string& buffer) {
  if (send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRequest.size())) return false;
  buffer.clear();
  std::size_t need = std::string::npos;
  char chunk[8192];
  while (need == std::string::npos || buffer.size() < need) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (need == std::string::npos) {
      const auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      std::string head = buffer.substr(0, end);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
      const auto cl = head.find("content-length:");
      if (cl == std::string::npos) return false;
      need = end + 4 + std::stoul(head.substr(cl + 15));
    }
  }
  return buffer.compare(0, 12, "HTTP/1.1 200") == 0;
}

struct Run {
  long calls = 0, errors = 0;
  double p50 = 0, p99 = 0, seconds = 0, serverCpu = 0;
};

Run busyClients(const ServerProcess& server, int clients, double seconds) {
  std::mutex m;
  std::vector<double> all;
  std::atomic<long> errors{0};
  const double cpu0 = server.cpuSeconds();
  const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      std::string buffer;
      int fd = connectTo(server.port);
      while (Clock::now() < until) {
        if (fd < 0) fd = connectTo(server.port);
        const auto t0 = Clock::now();
        if (fd >= 0 && roundTrip(fd, buffer)) {
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        } else {
          ++errors;
          if (fd >= 0) close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) close(fd);
      std::lock_guard l(m);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  Run r;
  r.seconds = seconds;
  r.calls = static_cast<long>(all.size());
  r.errors = errors;
  r.serverCpu = server.cpuSeconds() - cpu0;
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    r.p50 = all[all.size() / 2];
    r.p99 = all[std::min(all.size() - 1, static_cast<std::size_t>(0.99 * all.size()))];
  }
  return r;
}

// Keep-alive connections that made one call and stay silent.
std::vector<int> idleConnections(int port, int count) {
  std::vector<int> fds;
  std::string buffer;
  for (int i = 0; i < count; ++i) {
    const int fd = connectTo(port);
    if (fd < 0) break;
    if (!roundTrip(fd, buffer)) {
      close(fd);
      continue;
    }
    fds.push_back(fd);
  }
  return fds;
}

// Slow clients sending one byte of a request every `gap`; the count the server
// closed by the time `total` has passed.
int slowClientsCut(int port, int count, std::chrono::milliseconds gap, std::chrono::milliseconds total) {
  std::atomic<int> cut{0};
  std::vector<std::thread> threads;
  const auto until = Clock::now() + total;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&] {
      const int fd = connectTo(port);
      if (fd < 0) return;
      for (std::size_t k = 0; Clock::now() < until; k = (k + 1) % kRequest.size()) {
        if (send(fd, &kRequest[k], 1, MSG_NOSIGNAL) != 1) {
          ++cut;
          break;
        }
        char c;
        // A server that closes shows as an end of stream while we wait.
        const auto wake = std::min(until, Clock::now() + gap);
        bool closed = false;
        while (Clock::now() < wake) {
          const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closed = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (closed) {
          ++cut;
          break;
        }
      }
      close(fd);
    });
  }
  for (auto& t : threads) t.join();
  return cut;
}

std::string describe(const Run& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%ld calls (%.0f/s), %ld errors, p50 %.2f ms, p99 %.2f ms, server CPU %.0f us/call",
                r.calls, r.calls / r.seconds, r.errors, r.p50, r.p99,
                r.calls ? r.serverCpu * 1e6 / static_cast<double>(r.calls) : 0.0);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s RESULTS_FILE [--quick]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
  const double seconds = quick ? 3 : 10;
  std::ostringstream out;
  const auto report = [&](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    out << line << "\n";
  };
  report("# HTTP engines side by side (bench/transport), 127.0.0.1, " +
         std::to_string(std::thread::hardware_concurrency()) + " cores, " + std::to_string(static_cast<int>(seconds)) +
         " s per phase; one engine thread answering a fixed " + std::to_string(kAnswer.size()) +
         "-byte JSON body to a " + std::to_string(kRequest.size()) + "-byte POST");
  const Engine engines[] = {{"beast", &serveBeast}, {"libmicrohttpd", &serveMhd}};
  for (const Engine& e : engines) {
    ServerProcess server(e);
    const long rss0 = server.rssKiB();
    for (int clients : {20, 100}) {
      report(std::string(e.name) + ": " + std::to_string(clients) + " keep-alive clients back to back: " +
             describe(busyClients(server, clients, seconds)));
    }
    std::vector<int> idle = idleConnections(server.port, 1000);
    const long rssIdle = server.rssKiB();
    const Run withIdle = busyClients(server, 20, seconds);
    report(std::string(e.name) + ": 20 clients with " + std::to_string(idle.size()) +
           " idle keep-alive connections open: " + describe(withIdle));
    report(std::string(e.name) + ": resident memory " + std::to_string(rss0 / 1024) + " MiB at start, " +
           std::to_string(rssIdle / 1024) + " MiB with the idle connections (" +
           std::to_string((rssIdle - rss0) * 1024 / std::max<std::size_t>(idle.size(), 1)) + " bytes each)");
    for (int fd : idle) close(fd);
    const int cut = slowClientsCut(server.port, 50, std::chrono::milliseconds(1000),
                                   std::chrono::seconds(kDeadlineSeconds * 2 + 2));
    report(std::string(e.name) + ": 50 slow clients sending one byte a second for " +
           std::to_string(kDeadlineSeconds * 2 + 2) + " s with a " + std::to_string(kDeadlineSeconds) +
           " s time-out: " + std::to_string(cut) + " closed by the server");
  }
  report(korvena::bench::runNote());
  std::ofstream(argv[1]) << out.str();
  return 0;
}
