// Settings: velka.ini, the options, and the option list a restart passes on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "emulator/host_paths.h"
#include "emulator/settings.h"
#include "emulator/startup.h"
#include "tests/emulator/test_support.h"

namespace {

// Every test here runs with a scratch home and data folder, so nothing of the
// user's own velka.ini or card folder is read or made.
class HostSettings : public testing::Test {
 protected:
  // HOME feeds "~" expansion and the default card folder, and XDG_DATA_HOME feeds the default
  // velka.ini path, so both point into the scratch folder.
  void SetUp() override {
    home_ = MakeScratchFolder();
    ASSERT_FALSE(home_.empty());
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
  }
  // The program name is prepended so that args holds only the options, as argv[1] onward would.
  int Parse(std::vector<const char*> args, CommandLine& cl) {
    args.insert(args.begin(), "velka");
    return EmuReadCommandLine(static_cast<int>(args.size()), args.data(), cl);
  }
  std::string home_;
};

TEST_F(HostSettings, RamFigures) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"", 0},         {"pico", 167936},       {"due", 65504},      {"64K", 65536},
      {"64k", 65536},  {"1000", 1000},         {"0", -1},           {"12x", -1},
      {"-5", -1},      {"K", -1},              {"Pico", -1},        {"64K ", -1},
      {"2147483647", 2147483647},              {"2147483648", -1},  {"4294967297", -1},
      {"4194304K", -1}, {"2097151K", 2147482624}, {"99999999999999999999", -1},
  };
  // Only the lower-case words "pico" and "due" are names. A figure may end in K or k, which
  // multiplies it by 1024. The empty text gives 0; zero, stray text or anything above 2147483647
  // gives -1. Example: 2097151K is 2097151 * 1024 = 2147482624, which fits, while 4194304K is
  // 2^32, which does not.
  for (const Case& c : cases) EXPECT_EQ(EmuParseRamSize(c.text, kRamDue, kRamPico), c.want) << c.text;
}

TEST_F(HostSettings, BoolsAndTrimming) {
  for (const char* yes : {"1", "on", "yes", "true"}) {
    bool flag = false;
    EmuParseBool(yes, flag);
    EXPECT_TRUE(flag) << yes;
  }
  for (const char* no : {"0", "no", "off", "false"}) {
    bool flag = true;
    EmuParseBool(no, flag);
    EXPECT_FALSE(flag) << no;
  }
  // Words outside the two lists, including other letter cases and the empty text, leave the flag
  // as it was.
  for (const char* other : {"Yes", "TRUE", "", "2"}) {
    bool flag = true;
    EmuParseBool(other, flag);
    EXPECT_TRUE(flag) << other;
  }
  // Spaces, tabs and CR are removed from both ends; inner spaces stay.
  EXPECT_EQ(EmuTrimValue(" \t a b \r"), "a b");
  EXPECT_EQ(EmuTrimValue(" \t\r"), "");
}

TEST_F(HostSettings, FileKeysAcceptOnlyTheirRanges) {
  std::string path = home_ + "/velka.ini";
  WriteWholeFile(path,
                 "# comment\r\n"
                 "card = ~/cards/ \r\n"
                 "card_in=Yes\n"  // only lower-case words count
                 "scale=9\n"      // beyond 8: ignored
                 "fullscreen=on\n"
                 "speed=fast\n"
                 "background=run\n"
                 "ram=12x\n"      // not a figure: ignored
                 "sound=off\n"
                 "volume=150\n"   // ignored
                 "no equals sign\n"
                 "unknown=1\n"
                 "position=10,-20\n");
  // Each rejected value keeps the EmulatorSettings default: scale 3, ram "pico", volume 100 and
  // card_in true. "~/cards/ " is trimmed, expanded and loses its trailing separator.
  EmulatorSettings s;
  ASSERT_TRUE(EmuLoadSettingsFile(path, s));
  EXPECT_EQ(s.card_folder, home_ + "/cards");
  EXPECT_TRUE(s.card_in);
  EXPECT_EQ(s.scale, 3);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.speed, 0.0);
  EXPECT_FALSE(s.pause_in_background);
  EXPECT_EQ(s.ram, "pico");
  EXPECT_FALSE(s.sound);
  EXPECT_EQ(s.volume, 100);
  EXPECT_TRUE(s.has_position);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, -20);

  // Later lines win. An empty ram or position value clears that field, while an empty volume is
  // ignored. Neither speed 0 nor 0.001 replaces the default 1.0.
  WriteWholeFile(path, "volume=-5\nscale=8\nram=\nposition=\nspeed=0\nspeed=0.001\nvolume=\n");
  EmulatorSettings t;
  t.has_position = true;
  ASSERT_TRUE(EmuLoadSettingsFile(path, t));
  EXPECT_EQ(t.volume, 100);
  EXPECT_EQ(t.scale, 8);
  EXPECT_EQ(t.ram, "");
  EXPECT_FALSE(t.has_position);
  EXPECT_EQ(t.speed, 1.0);  // "0" is not a speed the file takes, nor one below the slowest

  EmulatorSettings untouched;
  // A missing file returns false and leaves every field at its default.
  EXPECT_FALSE(EmuLoadSettingsFile(home_ + "/missing.ini", untouched));
  EXPECT_TRUE(untouched == EmulatorSettings());
}

// Only a regular file of bounded size is a settings file. A FIFO with no
// writer would hang the start before the window opens, and /dev/zero would be
// read forever: both count as unreadable, as a missing file does.
TEST_F(HostSettings, FilesThatAreNotSettingsFilesAreUnreadable) {
  std::string fifo = home_ + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string longest = home_ + "/longest.ini";
  std::string too_long = home_ + "/too_long.ini";
  std::string line = "scale=5\n";
  // longest is exactly kMaxSettingsFileSize bytes and still loads; too_long is one byte over and
  // is refused.
  WriteWholeFile(longest, line + std::string(kMaxSettingsFileSize - line.size(), '#'));
  WriteWholeFile(too_long, line + std::string(kMaxSettingsFileSize - line.size() + 1, '#'));

  EmulatorSettings s;
  ASSERT_TRUE(EmuLoadSettingsFile(longest, s));
  EXPECT_EQ(s.scale, 5);
  // home_ is a folder, so it is refused like the FIFO, /dev/zero and the oversized file.
  for (const std::string& path : {fifo, std::string("/dev/zero"), home_, too_long}) {
    EmulatorSettings untouched;
    EXPECT_FALSE(EmuLoadSettingsFile(path, untouched)) << path;
    EXPECT_TRUE(untouched == EmulatorSettings()) << path;
  }

  // The same through the command line, named and at the default path.
  CommandLine named;
  // An unreadable --config file does not fail the parse. The status stays 0, the defaults stand,
  // and the options still apply.
  ASSERT_EQ(Parse({"--config", fifo.c_str(), "--scale", "4"}, named), 0);
  EXPECT_EQ(named.settings.scale, 4);
  CommandLine zero;
  ASSERT_EQ(Parse({"--config", "/dev/zero"}, zero), 0);
  EXPECT_EQ(zero.settings.scale, 3);
  ASSERT_EQ(EmuDefaultConfigPath(), home_ + "/data/Velka/Emulator/velka.ini");
  // The FIFO sits at the default path itself, so a run with no --config must treat it as
  // unreadable too.
  ASSERT_EQ(mkfifo(EmuDefaultConfigPath().c_str(), 0600), 0);
  CommandLine by_default;
  ASSERT_EQ(Parse({}, by_default), 0);
  EXPECT_EQ(by_default.settings.scale, 3);
}

TEST_F(HostSettings, SaveWritesTheFileInOrderAndReadsBackTheSame) {
  EmulatorSettings s;
  s.card_folder = "/cards/my card";
  s.card_in = false;
  s.scale = 5;
  s.speed = 2.5;
  s.ram = "";
  s.pause_in_background = false;
  s.volume = 40;
  std::string path = home_ + "/velka.ini";
  // Lines come in a fixed order, with comment lines before background and position. card_in and
  // fullscreen are written as yes/no, sound as on/off, and a false pause_in_background as "run".
  ASSERT_TRUE(EmuSaveSettingsFile(path, s));
  EXPECT_EQ(ReadWholeFile(path),
            "# Velka emulator settings, written by its settings menu (F12).\n"
            "card=/cards/my card\n"
            "card_in=no\n"
            "scale=5\n"
            "fullscreen=no\n"
            "speed=2.5\n"
            "# pause or run while the window is not in front\n"
            "background=run\n"
            "sound=on\n"
            "volume=40\n"
            "# the window's top left; empty: centred\n"
            "position=\n");
  // A successful save leaves no path + ".new" file behind.
  EXPECT_EQ(EmuStatFolder(path + ".new"), 0u);
  EmulatorSettings back;
  // Presetting ram to "due" shows that the load leaves ram untouched when the ram line is missing.
  back.ram = "due";  // the file has no ram line when the figure is empty
  ASSERT_TRUE(EmuLoadSettingsFile(path, back));
  back.ram = "";
  EXPECT_TRUE(back == s);

  // The loader rejects speed=0, so this round trip shows that speed 0 is written in a form that
  // loads back as 0. Position and fullscreen round-trip as well.
  s.speed = 0;
  s.ram = "64K";
  s.fullscreen = true;
  s.has_position = true;
  s.x = -3;
  s.y = 7;
  ASSERT_TRUE(EmuSaveSettingsFile(path, s));
  EmulatorSettings again;
  ASSERT_TRUE(EmuLoadSettingsFile(path, again));
  EXPECT_TRUE(again == s);

  // An empty path, or a parent folder that does not exist, makes the save fail.
  EXPECT_FALSE(EmuSaveSettingsFile("", s));
  EXPECT_FALSE(EmuSaveSettingsFile(home_ + "/no/such/folder/velka.ini", s));
  // A replace that fails leaves what was there and no ".new" file behind.
  std::string folder = home_ + "/afolder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Saving onto a folder fails, and bit 0 of EmuStatFolder still marks the folder as there.
  EXPECT_FALSE(EmuSaveSettingsFile(folder, s));
  EXPECT_EQ(EmuStatFolder(folder + ".new"), 0u);
  EXPECT_TRUE(EmuStatFolder(folder) & 1);
}

TEST_F(HostSettings, OptionsForRestart) {
  EmulatorSettings s;
  s.card_folder = "/home/u/Velka/SD";
  // The defaults give only card, scale, speed, ram and volume. Flags such as --fullscreen, --mute
  // and --position appear only when set.
  EXPECT_EQ(EmuSettingsToOptions(s),
            (std::vector<std::string>{"--card", "/home/u/Velka/SD", "--scale", "3", "--speed", "1", "--ram",
                                      "pico", "--volume", "100"}));
  s.card_folder = "";
  s.card_in = false;
  s.fullscreen = true;
  s.speed = 0;
  s.pause_in_background = false;
  s.ram = "";
  s.sound = false;
  s.has_position = true;
  s.x = 5;
  s.y = -6;
  // A card that is out gives --no-card, speed 0 gives --fast in place of --speed, an empty ram
  // figure drops --ram, and the position is written as x,y.
  EXPECT_EQ(EmuSettingsToOptions(s),
            (std::vector<std::string>{"--no-card", "--scale", "3", "--fullscreen", "--fast", "--background", "run",
                                      "--mute", "--volume", "100", "--position", "5,-6"}));
  // The restart list is argv[0], then --config with the path, then --console when asked for, then
  // the settings options.
  EXPECT_EQ(EmuBuildRestartArgs("velka", "/c/v.ini", true, EmulatorSettings()),
            (std::vector<std::string>{"velka", "--config", "/c/v.ini", "--console", "--scale", "3", "--speed", "1",
                                      "--ram", "pico", "--volume", "100"}));
  // With an empty config path and no console, the options follow argv[0] directly.
  EXPECT_EQ(EmuBuildRestartArgs("velka", "", false, EmulatorSettings())[1], "--scale");
}

TEST_F(HostSettings, OptionsOverrideTheFile) {
  std::string ini = home_ + "/v.ini";
  WriteWholeFile(ini, "scale=2\nsound=off\nposition=1,2\n");
  CommandLine cl;
  // Here --scale 0 is raised to 1. The malformed --position clears the position read from the
  // file. --volume 150 is ignored, so the default 100 stays. --color consumes two values, and
  // -psn_0_123 is accepted without error.
  ASSERT_EQ(Parse({"--config", ini.c_str(), "--scale", "0", "--position", "bad", "--volume", "150", "--card",
                   "~/x//", "--color", "Light", "BLUE", "--fullscreen", "-psn_0_123", "--window", "--console"},
                  cl),
            0);
  EXPECT_EQ(cl.settings_path, ini);
  EXPECT_EQ(cl.settings.scale, 1);
  EXPECT_FALSE(cl.settings.sound);  // from the file
  EXPECT_FALSE(cl.settings.has_position);  // a malformed value clears the file's
  EXPECT_EQ(cl.settings.volume, 100);
  EXPECT_EQ(cl.settings.card_folder, home_ + "/x");
  EXPECT_TRUE(cl.settings.fullscreen);
  EXPECT_TRUE(cl.window);
  EXPECT_TRUE(cl.console);
  EXPECT_FALSE(cl.has_script);
  // With no --ram option, the pico figure is used.
  EXPECT_EQ(cl.ram_bytes, kRamPico);
}

TEST_F(HostSettings, OptionValues) {
  struct Case {
    std::vector<const char*> args;
    double speed;
    int32_t scale;
    int32_t ram_bytes;
  } cases[] = {
      {{"--speed", "2", "--fast"}, 0, 3, kRamPico},
      {{"--fast", "--speed", "2"}, 0, 3, kRamPico},
      {{"--speed", "0"}, 1.0, 3, kRamPico},  // not flat out
      {{"--speed", "abc"}, 1.0, 3, kRamPico},
      {{"--speed", "0.01"}, 0.01, 3, kRamPico},  // the slowest there is
      {{"--speed", "1e-6", "--fast"}, 0, 3, kRamPico},
      {{"--speed", "1e-6", "--speed", "3"}, 3.0, 3, kRamPico},
      {{"--scale", "9"}, 1.0, 9, kRamPico},
      {{"--scale", "99999999999"}, 1.0, 2147483647 / 400, kRamPico},  // the window size stays in range
      {{"--ram", "64K"}, 1.0, 3, 65536},
      {{"--ram", ""}, 1.0, 3, 0},
      {{"--ram", "due"}, 1.0, 3, kRamDue},
  };
  // --fast gives speed 0 whichever side of --speed it is on. A speed of 0, or one that does not
  // parse, is ignored. A positive factor below 0.01 fails the run only when no later --speed or
  // --fast replaces it, so 1e-6 followed by 3 ends at 3. Scale is capped at 2147483647 / 400 =
  // 5368709.
  for (const Case& c : cases) {
    CommandLine cl;
    ASSERT_EQ(Parse(c.args, cl), 0) << c.args[0];
    EXPECT_EQ(cl.settings.speed, c.speed) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(cl.settings.scale, c.scale) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(cl.ram_bytes, c.ram_bytes) << c.args[0] << " " << c.args[1];
  }
  CommandLine cl;
  // Clock offsets add up: -250 + 1000 = 750 ms.
  ASSERT_EQ(Parse({"--clock", "-250", "--clock", "1000"}, cl), 0);
  EXPECT_EQ(static_cast<int64_t>(cl.clock_offset_ms), 750);
}

TEST_F(HostSettings, ScriptRunsSkipTheDefaultSettingsFile) {
  std::string ini = EmuDefaultConfigPath();
  ASSERT_EQ(ini, home_ + "/data/Velka/Emulator/velka.ini");
  WriteWholeFile(ini, "scale=6\n");
  CommandLine with_script;
  // A --script run reads no default settings file and records no settings path, so scale stays 3
  // despite the file's 6.
  ASSERT_EQ(Parse({"--script", "s.txt"}, with_script), 0);
  EXPECT_TRUE(with_script.has_script);
  EXPECT_EQ(with_script.script_path, "s.txt");
  EXPECT_EQ(with_script.settings.scale, 3);
  EXPECT_EQ(with_script.settings_path, "");
  CommandLine without;
  ASSERT_EQ(Parse({}, without), 0);
  EXPECT_EQ(without.settings.scale, 6);
  // Without --script the default file is read, and the card folder defaults to HOME/Velka/SD.
  EXPECT_EQ(without.settings.card_folder, home_ + "/Velka/SD");
  // With XDG_DATA_HOME unset, the default path falls back to HOME/.local/share.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(EmuDefaultConfigPath(), home_ + "/.local/share/Velka/Emulator/velka.ini");
}

TEST_F(HostSettings, BadCommandLinesGiveStatus2WithOneLine) {
  const std::string usage = kUsageText;
  const std::string ram = "velka: --ram takes pico, due or a number of bytes, not ";
  struct Case {
    std::vector<const char*> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, usage},
      {{"--script"}, usage},  // needs a value
      {{"--scale"}, usage},
      {{"--color"}, usage},
      {{"--background", "later"}, usage},
      {{"--ram", "0"}, ram + "0\n"},
      {{"--ram", "12x"}, ram + "12x\n"},
      {{"--ram", "4294967297"}, ram + "4294967297\n"},
      // a machine that slow would stand still with no word
      {{"--speed", "1e-6"}, "velka: --speed takes a factor of 0.01 or more (or --fast), not 1e-6\n"},
      {{"--speed", "0.0099"}, "velka: --speed takes a factor of 0.01 or more (or --fast), not 0.0099\n"},
  };
  // Each bad command line gives status 2 and a single stderr text. An unknown option, a missing
  // value or an unknown background word gives the usage text. A bad --ram or --speed value gives a
  // line naming that value.
  for (const Case& c : cases) {
    CommandLine cl;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(c.args, cl), 2) << c.args[0];
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.args[0];
  }
}

}  // namespace
