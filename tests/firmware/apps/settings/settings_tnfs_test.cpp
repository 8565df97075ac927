// The Settings app's TNFS connect through the real emulated modem: to the
// project's TNFS test server on 127.0.0.1, and to a port where nothing listens.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "firmware/apps/settings/settings_app.h"
#include "firmware/files/file_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/net_drive.h"
#include "firmware/net/tnfs.h"
#include "tests/firmware/apps/settings/screen80.h"
#include "tests/support/tnfs_fixture.h"

namespace {

// A port on 127.0.0.1 where nothing listens: bound, then given up.
uint16_t DeadPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(s);
    return 0;
  }
  close(s);
  return ntohs(a.sin_port);
}

// A TCP peer on 127.0.0.1 that greets every caller in plain text and hangs up:
// something answers, but not a TNFS server.
class NotTnfsPeer {
 public:
  bool Start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return false;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        const char hello[] = "Welcome to a board that is no file server\r\n";
        ssize_t sent = send(c, hello, sizeof hello - 1, MSG_NOSIGNAL);
        (void)sent;  // a caller that left early changes nothing
        close(c);
      }
    });
    return true;
  }
  ~NotTnfsPeer() {
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

class SettingsTnfs : public net_test::RealModemTest {
 protected:
  void SetUp() override {
    RealModemTest::SetUp();
    screen80::install();
    ASSERT_TRUE(server_.Start());
    net_test::FreshNetDrive(DRIVE_SD);
  }
  void TearDown() override {
    key_buffer_clear();
    net_drive_reset();
    file_layer_reset(DRIVE_SD);
    settings_tnfs_host[0] = 0;
    EmuSetVideoPortWriter(nullptr);
    RealModemTest::TearDown();
  }
  // Runs the connect with a RETURN waiting for its message box.
  void Connect(const char* host, uint16_t port) {
    std::strcpy(settings_tnfs_host, host);
    settings_tnfs_port = port;
    key_buffer_put(KEY_RETURN);
    tnfs_connect_from_settings();
  }
  net_test::TnfsServer server_;
};

TEST_F(SettingsTnfs, ConnectsToATnfsServer) {
  server_.Put("hello.txt", "hi");
  Connect("127.0.0.1", server_.port());
  EXPECT_TRUE(screen80::shows("Connected: /net is its folder.")) << screen80::text(10, 0, 80);
  EXPECT_TRUE(net_connected());
  EXPECT_TRUE(tnfs_probe());

  // Connecting again ends the first connection before the new one.
  Connect("127.0.0.1", server_.port());
  EXPECT_TRUE(net_connected());
  EXPECT_TRUE(tnfs_probe());
}

TEST_F(SettingsTnfs, NothingListening) {
  uint16_t port = DeadPort();
  ASSERT_NE(port, 0);
  Connect("127.0.0.1", port);
  EXPECT_TRUE(screen80::shows("No answer from it."));
  EXPECT_FALSE(net_connected());
}

TEST_F(SettingsTnfs, SomethingElseAnswers) {
  NotTnfsPeer peer;
  ASSERT_TRUE(peer.Start());
  Connect("127.0.0.1", peer.port());
  EXPECT_TRUE(screen80::shows("It answered, but not as a TNFS server.")) << screen80::text(10, 0, 80);
  EXPECT_FALSE(net_connected());
}

}  // namespace
