// The TNFS test server (tests/peers/tnfs_server.py) as a child process on
// 127.0.0.1 with a temporary folder as its root, and a fixture that connects
// the firmware to it through the real emulated modem.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/files/file_layer.h"
#include "firmware/net/net_drive.h"
#include "firmware/net/tnfs.h"
#include "tests/support/net_fixture.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace net_test {

inline std::string ServerScript() {
  return std::string(VELKA_SOURCE_DIR) + "/tests/peers/tnfs_server.py";
}

class TnfsServer {
 public:
  static constexpr int kServerWaitMs = 120000;

  // Starts the server on a fresh temporary root; false when it did not come up.
  bool Start() {
    root_ = test_support::temp_folder("tnfs");
    if (root_.empty()) return false;
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::string script = ServerScript();
    // The system's own interpreter when there is one: a version-manager shim
    // on the path costs far more to start than the server itself.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const char* argv[] = {python, script.c_str(), "--root", root_.c_str(), nullptr};
    int rc = posix_spawnp(&pid_, python, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (rc != 0) {
      pid_ = -1;
      close(to_child[1]);
      close(from_child[0]);
      return false;
    }
    control_ = to_child[1];
    replies_ = from_child[0];
    std::string first = Line();
    if (first.rfind("PORT ", 0) != 0) return false;
    port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
    return true;
  }
  ~TnfsServer() {
    if (pid_ > 0) {
      Ask("quit");
      int status = 0;
      if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (control_ >= 0) close(control_);
    if (replies_ >= 0) close(replies_);
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  uint16_t port() const { return port_; }
  const std::string& root() const { return root_; }

  // Sends one control line; its one-line answer.
  std::string Ask(const std::string& command) {
    std::string line = command + "\n";
    if (write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return Line();
  }
  // One figure of the "stats" answer (0 when it is not there).
  long Count(const std::string& name) {
    std::string stats = " " + Ask("stats") + " ";
    size_t at = stats.find(" " + name + "=");
    if (at == std::string::npos) return 0;
    return std::stol(stats.substr(at + name.size() + 2));
  }

  void Put(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(std::filesystem::path(root_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(std::filesystem::path(root_) / name); }

 private:
  // Waits for the line until the server closes its end; the bound only stops
  // a server that hangs (an interpreter starting on a loaded host takes
  // seconds).
  std::string Line() {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{replies_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(replies_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }

  pid_t pid_ = -1;
  int control_ = -1;
  int replies_ = -1;
  uint16_t port_ = 0;
  std::string root_;
};

// The NET: drive and the TNFS session as a fresh machine has them, with
// `drive` the current drive.
inline void FreshNetDrive(uint8_t drive) {
  net_drive_reset();
  file_layer_reset(drive);
  tnfs_mounted = 0;
  tnfs_drain = 0;
}

// The real emulated modem connected to a fresh server, and a fresh NET: drive.
class TnfsTest : public RealModemTest {
 protected:
  void SetUp() override {
    RealModemTest::SetUp();
    ASSERT_TRUE(server.Start());
    FreshNetDrive(DRIVE_NET);
    tnfs_break_allowed = 1;
    ASSERT_TRUE(net_connect("127.0.0.1", server.port()));
  }
  void TearDown() override {
    key_buffer_clear();
    net_drive_reset();
    file_layer_reset(DRIVE_SD);
    RealModemTest::TearDown();
  }
  // A new connection to the same server (a new generation).
  void Reconnect() {
    ASSERT_TRUE(net_hang_up());
    ASSERT_TRUE(net_connect("127.0.0.1", server.port()));
  }
  TnfsServer server;
};

}  // namespace net_test
