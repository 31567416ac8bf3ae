// The order server against requests framed to hurt it: trailers, chunk lines
// that outgrow the body, and more silent connections than it may hold. Each
// case goes through the real transport on loopback, and a normal call must be
// answered afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "client/server/proxim.h"
#include "tests/support/test_server.h"

namespace korvena::server::test {
namespace {

using namespace korvena::testing;

// A socket connected to the server from `from` (any address of 127.0.0.0/8).
int connectFrom(int port, const char* from = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends what it can of `data` (the server may refuse and close half way) and
// returns what the server answered before closing: its status line's code, or
// 0 when it closed without an answer.
int sendAndReadStatus(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    if (answer.find("\r\n\r\n") != std::string::npos) break;
  }
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string chunkedPost(const std::string& chunks, const std::string& trailer) {
  return "POST /datasnap/TServerMethods1.TeslimVer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
         "Content-Type: application/json\r\n\r\n" +
         chunks + "0\r\n" + trailer + "\r\n";
}

std::string chunkOf(const std::string& data, const std::string& extension = {}) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return size + extension + "\r\n" + data + "\r\n";
}

// The server still answers a signed-in dealer.
void expectServing(const TestServer& server) {
  auto c = server.signInDealer();
  TServerMethods1Client client(*c);
  EXPECT_GT(client.TeslimVer().rowCount(), 0);
}

TEST(RequestFraming, TrailersAndChunkLinesAreBoundedAndTheServerGoesOn) {
  TestServer server;
  std::string manyTrailers;
  for (int i = 0; manyTrailers.size() < 4 * 1024 * 1024; ++i) {
    manyTrailers += "X-Dolgu-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n";
  }
  std::string longExtensions;
  for (int i = 0; i < 1500; ++i) longExtensions += chunkOf("a", ";uzanti=" + std::string(1000, 'b'));
  struct Case {
    const char* what;
    std::string request;
    int status;  // 0: closed without an answer is as good
  } cases[] = {
      // A field Beast cannot hold ended the whole process once.
      {"trailer field over 64 KiB", chunkedPost(chunkOf("{}"), "X-Uzun: " + std::string(65'600, 'a') + "\r\n"), 431},
      {"4 MiB of small trailer fields", chunkedPost(chunkOf("{}"), manyTrailers), 431},
      {"a small trailer", chunkedPost(chunkOf("{}"), "X-Kisa: 1\r\n"), 400},
      {"1,500 bytes of data in 1.5 MB of chunk lines", chunkedPost(longExtensions, ""), 413},
      {"a chunk line longer than a header", chunkedPost(chunkOf("a", ";" + std::string(20'000, 'c')), ""), 400},
      {"no trailer: the call itself is answered", chunkedPost(chunkOf("{\"params\":[]}"), ""), 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connectFrom(server.port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendAndReadStatus(fd, c.request), c.status);
    ::close(fd);
    expectServing(server);
  }
  EXPECT_TRUE(server.running());
}

// More silent connections from many addresses than the server may hold: the
// longest idle ones make room, and a dealer who arrives after them is served.
TEST(RequestFraming, IdleConnectionsGiveWayToNewOnes) {
  TestServerOptions options;
  options.maxConnections = 300;
  TestServer server(options);
  std::vector<int> silent;
  for (int address = 0; address < 20; ++address) {
    const std::string from = "127.0.0." + std::to_string(10 + address);
    for (int i = 0; i < 100; ++i) {
      const int fd = connectFrom(server.port(), from.c_str());
      ASSERT_GE(fd, 0) << from;
      silent.push_back(fd);
    }
  }
  expectServing(server);
  // The oldest silent connections were closed by the server.
  pollfd first{silent.front(), POLLIN, 0};
  ASSERT_EQ(::poll(&first, 1, 10000), 1);
  char byte;
  EXPECT_LE(::recv(silent.front(), &byte, 1, 0), 0);
  for (int fd : silent) ::close(fd);
}

TEST(RequestFraming, AnswersCarryTheirSecurityHeaders) {
  TestServer server;
  httplib::Client raw(server.host(), server.port());
  auto page = raw.Get("/formmailgonder.aspx?id=MAKINE-1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  // "Sun, 13 Dec 2026 17:15:31 GMT"
  const std::string date = page->get_header_value("Date");
  ASSERT_EQ(date.size(), 29u) << date;
  EXPECT_EQ(date.substr(25), " GMT");

  auto call = raw.Post("/datasnap/TServerMethods1.TeslimVer", "{\"params\":[]}", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 401);
  EXPECT_EQ(call->get_header_value("WWW-Authenticate").rfind("Bearer", 0), 0u);
  EXPECT_EQ(call->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(call->get_header_value("Date").empty());
}

}  // namespace
}  // namespace korvena::server::test
