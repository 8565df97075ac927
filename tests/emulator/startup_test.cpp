// Start-up: the card folder and its seeded netconnect.ini; the host path helpers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "emulator/host.h"
#include "emulator/host_paths.h"
#include "emulator/startup.h"
#include "tests/emulator/test_support.h"

namespace {

// A hook table's first empty slot, in declaration order; -1 once all are filled.
TEST(HookTable, FirstEmptySlotIsFound) {
  struct Table {
    void (*a)() = nullptr;
    int (*b)(int) = nullptr;
    bool (*c)(const char*) = nullptr;
  } table;
  EXPECT_EQ(EmuFirstEmptySlot(table), 0);
  table.a = [] {};
  table.c = [](const char*) { return true; };
  EXPECT_EQ(EmuFirstEmptySlot(table), 1);
  table.b = [](int x) { return x; };
  EXPECT_EQ(EmuFirstEmptySlot(table), -1);
  EmuRequireFullTable("test", table);  // returns: nothing is empty
  EXPECT_EXIT(EmuRequireFullTable("test", Table{}), ::testing::ExitedWithCode(1),
              "velka: the test table has no slot 0 filled");
}

// In a run restarted by the test below: print the open descriptors and end
// before any test runs.
const bool print_descriptors = [] {
  if (!getenv("VELKA_TEST_PRINT_DESCRIPTORS")) return false;
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) _exit(1);
  std::vector<int> fds;
  while (dirent* e = readdir(folder))
    if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(folder)) fds.push_back(atoi(e->d_name));
  closedir(folder);
  std::sort(fds.begin(), fds.end());
  std::string line = "descriptors:";
  for (int fd : fds) line += " " + std::to_string(fd);
  line += "\n";
  if (write(1, line.data(), line.size()) < 0) _exit(1);
  _exit(0);
}();

class HostCardFolder : public testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeScratchFolder();
    ASSERT_FALSE(home_.empty());
    setenv("HOME", (home_ + "/").c_str(), 1);  // trailing separators are dropped
  }
  std::string home_;
};

TEST_F(HostCardFolder, DefaultFolderIsMadeAndSeeded) {
  ASSERT_EQ(EmuDefaultCardFolder(), home_ + "/Velka/SD");
  testing::internal::CaptureStderr();
  EmuPrepareCardFolder(EmuDefaultCardFolder(), true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(card_present);
  EXPECT_EQ(card_folder, home_ + "/Velka/SD");
  EXPECT_EQ(ReadWholeFile(home_ + "/Velka/SD/netconnect.ini"), "host=localhost\nport=16384\n");
}

TEST_F(HostCardFolder, ExistingNetconnectIsNeverOverwritten) {
  std::string sd = home_ + "/Velka/SD";
  ASSERT_EQ(mkdir((home_ + "/Velka").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(sd.c_str(), 0700), 0);
  WriteWholeFile(sd + "/netconnect.ini", "host=mine\n");
  EmuPrepareCardFolder(sd, true);
  EXPECT_EQ(ReadWholeFile(sd + "/netconnect.ini"), "host=mine\n");
  // One that cannot be opened for reading is left alone too: here a link to a
  // file that is not there, which a plain create would make outside the card.
  ASSERT_EQ(unlink((sd + "/netconnect.ini").c_str()), 0);
  ASSERT_EQ(symlink((home_ + "/outside.ini").c_str(), (sd + "/netconnect.ini").c_str()), 0);
  EmuPrepareCardFolder(sd, true);
  EXPECT_EQ(EmuStatFolder(home_ + "/outside.ini"), 0u);
  EXPECT_TRUE(card_present);
}

TEST_F(HostCardFolder, ChosenFolderIsNeverMade) {
  std::string chosen = home_ + "/elsewhere";
  testing::internal::CaptureStderr();
  EmuPrepareCardFolder(chosen, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "velka: no folder " + chosen + ", so no SD card\n");
  EXPECT_FALSE(card_present);
  EXPECT_EQ(EmuStatFolder(chosen), 0u);
  // Card out, or no folder text: nothing made, nothing said.
  testing::internal::CaptureStderr();
  EmuPrepareCardFolder(EmuDefaultCardFolder(), false);
  EmuPrepareCardFolder("", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(card_present);
  EXPECT_EQ(EmuStatFolder(home_ + "/Velka"), 0u);
}

TEST_F(HostCardFolder, PathHelpers) {
  EXPECT_EQ(EmuHomeFolder(), home_);
  EXPECT_EQ(EmuExpandHome("~"), home_);
  EXPECT_EQ(EmuExpandHome("~/a/b//"), home_ + "/a/b");
  EXPECT_EQ(EmuExpandHome("~other/a"), "~other/a");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/", "/"}, {"//", "/"}, {"/a/", "/a"}, {"a\\\\", "a"}, {"C:/", "C:/"}, {"C://", "C:/"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(EmuStripTrailingSeparators(c.in), c.out) << c.in;
  EXPECT_EQ(EmuStatFolder(""), 0u);
  EXPECT_EQ(EmuStatFolder(home_) & 1, 1u);
  WriteWholeFile(home_ + "/f", "new");
  WriteWholeFile(home_ + "/g", "old");
  EXPECT_EQ(EmuStatFolder(home_ + "/f") & 1, 0u);
  EXPECT_NE(EmuStatFolder(home_ + "/f"), 0u);
  EXPECT_TRUE(EmuReplaceFile(home_ + "/f", home_ + "/g"));
  EXPECT_EQ(ReadWholeFile(home_ + "/g"), "new");
  EXPECT_EQ(EmuStatFolder(home_ + "/f"), 0u);
  EXPECT_FALSE(EmuReplaceFile(home_ + "/f", home_ + "/g"));
}

// Runs this test program again through EmuRestartSelf with args, from a child
// that holds a descriptor opened without close-on-exec; returns its standard
// output and sets status to its exit status.
std::string RestartChild(const std::vector<std::string>& args, int& status) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    open("/dev/null", O_RDONLY);  // as a library might leave one open
    EmuRestartSelf(args);
    _exit(99);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  status = -1;
  int raw = 0;
  if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  return text;
}

TEST(HostRestart, RunsThisProgramAgainWithTheArgumentList) {
  int status = 0;
  // Element 0 is the new run's argv[0]; an argument with a space needs no quoting.
  std::string text = RestartChild({"restarted", "--gtest_list_tests", "--gtest_filter=HostRestart.*:has space"}, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("RunsThisProgramAgainWithTheArgumentList"), std::string::npos) << text;
  EXPECT_EQ(text.find("PathHelpers"), std::string::npos) << text;
}

TEST(HostRestart, NoDescriptorSurvivesTheRestart) {
  int status = 0;
  setenv("VELKA_TEST_PRINT_DESCRIPTORS", "1", 1);  // the restarted run prints and ends
  std::string text = RestartChild({"restarted"}, status);
  unsetenv("VELKA_TEST_PRINT_DESCRIPTORS");
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("descriptors: 0 1 2\n"), std::string::npos) << text;
}

}  // namespace

// An exit() called while the machine's threads run (the X client's handler
// does it when the X server goes away) ends the process with that status and
// runs no exit handler registered before: those destroy the static objects
// the threads are still using.
namespace {

int exit_report_fd = -1;
void ReportDestroyed() {
  char c = 'd';
  if (write(exit_report_fd, &c, 1) != 1) _exit(98);
}

TEST(HostExit, AnExitCallEndsTheProcessWithoutRunningTheStaticsDestructors) {
  for (bool end_at_once : {false, true}) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      exit_report_fd = report[1];
      atexit(ReportDestroyed);  // stands for a static object's destructor
      if (end_at_once) EmuEndAtOnceOnExit();
      std::thread([] {
        for (;;) usleep(1000);  // a machine thread, still running at the exit
      }).detach();
      exit(7);
    }
    close(report[1]);
    char c = 0;
    ssize_t n = read(report[0], &c, 1);
    close(report[0]);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 7);
    // Without the handler the destructor runs: the check shows it can fail.
    EXPECT_EQ(n, end_at_once ? 0 : 1) << "end_at_once=" << end_at_once;
  }
}

}  // namespace
