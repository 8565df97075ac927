// The velka module, group by group: what each function does to the screen
// shadow and the video board, what it sends the sound board, and its refusals.
#include <cstring>
#include <string>
#include <vector>

#include "emulator/host.h"
#include "emulator/key_events.h"
#include "firmware/input/keyboard.h"
#include "firmware/video/blocks.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_shadow.h"
#include "python/velka_module.h"
#include "tests/python_port/port_fixture.h"

using port_fixture::Zorbel;

namespace {

std::vector<uint8_t> sound_bytes;
void capture_sound(const uint8_t* bytes, size_t n) { sound_bytes.insert(sound_bytes.end(), bytes, bytes + n); }

class Velka : public Zorbel {
 protected:
  void SetUp() override {
    Zorbel::SetUp();
    install_velka_module();
    sound_bytes.clear();
    EmuSetSoundPortWriter(capture_sound);
    repl_start(nullptr);
    ASSERT_TRUE(python_alive());
    run("import velka");
    clear_screen(' ');
    set_cursor(0, 0);
  }
  void TearDown() override {
    EmuSetSoundPortWriter(nullptr);
    Zorbel::TearDown();
  }

  // "Type: message" of what the statement raises, or "" when it does not.
  std::string error(const char* source) {
    try {
      exec(source);
    } catch (pykit::PyError& e) {
      pykit::Value type = pykit::exception_type(e.exc);
      return text(pykit::get_attr(type, "__name__")) + ": " + text(pykit::str(e.exc));
    }
    return "";
  }

  static VideoBoardSnapshot board() {
    vid_service();
    EmuVideoBoardFrame();
    VideoBoardSnapshot s{};
    EmuVideoBoardSnapshot(&s);
    return s;
  }
  // The board shows what the shadow holds, cell for cell.
  static void expect_board_matches_shadow() {
    VideoBoardSnapshot s = board();
    for (int i = 0; i < 1000; i++) {
      ASSERT_EQ(s.characters[i], shadow_char[i]) << "cell " << i;
      ASSERT_EQ(s.colours[i], shadow_colour[i]) << "cell " << i;
      ASSERT_EQ(s.layers[i], screen_shadow.layers[i]) << "cell " << i;
    }
  }
};

TEST_F(Velka, ArgumentConversionAndModuleShape) {
  EXPECT_EQ(eval("velka.bordercolour(2**40) if False else 0"), "0");
  // Integers beyond the word clamp; floats truncate or are refused.
  EXPECT_EQ(error("velka.bordercolour(2**40)"), "ValueError: colour 0 to 63");
  EXPECT_EQ(error("velka.bordercolour(1e10)"), "ValueError: number out of range");
  EXPECT_EQ(error("velka.bordercolour(float('nan'))"), "ValueError: number out of range");
  EXPECT_EQ(error("velka.bordercolour(64)"), "ValueError: colour 0 to 63");
  run("velka.bordercolour(12.9)");
  EXPECT_EQ(eval("velka.bordercolour()"), "12");
  run("velka.bordercolour(True)");
  EXPECT_EQ(eval("velka.bordercolour()"), "1");
  // Text is no number, even text of digits; an object that stands for one is.
  EXPECT_EQ(error("velka.bordercolour('x')"), "TypeError: can't convert str to int");
  EXPECT_EQ(error("velka.locate('5', 0)"), "TypeError: can't convert str to int");
  EXPECT_EQ(error("velka.locate(None, 0)"), "TypeError: can't convert NoneType to int");
  run("class Five:\n def __int__(self): return 5\nvelka.bordercolour(Five())");
  EXPECT_EQ(eval("velka.bordercolour()"), "5");
  EXPECT_EQ(eval("(velka.CHAR, velka.GFX, velka.version())"), "(0, 1, '3.1.56')");
  EXPECT_EQ(eval("velka.rom_import is not None and callable(velka.getkey)"), "True");
}

TEST_F(Velka, TextScreenFunctionsChangeShadowAndBoardAlike) {
  run("velka.pen(3, 0)\nvelka.locate(5, 2)\nprint('hi', end='')");
  EXPECT_EQ(eval("velka.cursor()"), "(7, 2)");
  EXPECT_EQ(row(2).substr(5, 2), "hi");
  EXPECT_EQ(shadow_colour_at(5, 2), ((3 ^ 1) << 4) | 0);
  EXPECT_EQ(eval("velka.pen()"), "(3, 0)");
  EXPECT_EQ(eval("velka.charat(6, 2)"), "105");

  run("velka.plotchar(0, 0, 65)\nvelka.fillcells(38, 0, 4, 66)");
  EXPECT_EQ(row(0).substr(0, 1), "A");
  EXPECT_EQ(row(0).substr(38, 2), "BB");
  EXPECT_EQ(row(1).substr(0, 2), "BB");  // runs on into the next row

  run("velka.box(10, 5, 13, 7)");
  EXPECT_EQ(shadow_char_at(10, 5), 22);
  EXPECT_EQ(shadow_char_at(11, 5), 26);
  EXPECT_EQ(shadow_char_at(13, 5), 28);
  EXPECT_EQ(shadow_char_at(10, 6), 21);
  EXPECT_EQ(shadow_char_at(13, 6), 21);
  EXPECT_EQ(shadow_char_at(10, 7), 19);
  EXPECT_EQ(shadow_char_at(12, 7), 26);
  EXPECT_EQ(shadow_char_at(13, 7), 25);
  EXPECT_EQ(eval("velka.checkblock(10, 5, 4, 3)"), "True");
  run("velka.box(13, 7, 10, 5, 0)");  // corners in either order; 0 erases
  EXPECT_EQ(eval("velka.checkblock(10, 5, 4, 3)"), "False");

  run("velka.setattrib(1, 1, 1)");
  EXPECT_EQ(eval("velka.attribat(1, 1)"), "1");
  EXPECT_EQ(eval("velka.attribat(2, 1)"), "0");
  run("velka.hline(0, 39, 10, 42)\nvelka.vline(39, 11, 24, 43)\nvelka.line(0, 12, 5, 17, 44)");
  EXPECT_EQ(row(10), std::string(40, '*'));
  EXPECT_EQ(shadow_char_at(39, 24), '+');
  EXPECT_EQ(shadow_char_at(5, 17), ',');
  EXPECT_EQ(error("velka.line(-40000, 0, -400, 0, 1)"), "ValueError: too far off the screen");

  run("velka.fillblock(0, 20, 3, 2, 88)\nvelka.moveblock(0, 20, 20, 20, 3, 2, 46)");
  EXPECT_EQ(row(20).substr(0, 3), "...");
  EXPECT_EQ(row(21).substr(20, 3), "XXX");
  expect_board_matches_shadow();

  run("b = velka.saveblock(20, 20, 3, 2)\nvelka.cls()\nvelka.restoreblock(1, 1, 3, 2, b)");
  EXPECT_EQ(eval("len(b)"), "18");
  EXPECT_EQ(row(1).substr(0, 5), " XXX ");
  EXPECT_EQ(eval("velka.cursor()"), "(0, 0)");
  expect_board_matches_shadow();

  // Refusals, before anything is sent.
  EXPECT_EQ(error("velka.locate(40, 0)"), "ValueError: off the screen");
  EXPECT_EQ(error("velka.pen(1)"), "TypeError: pen(fg, bg)");
  EXPECT_EQ(error("velka.pen(16, 0)"), "ValueError: colour 0 to 15");
  EXPECT_EQ(error("velka.restoreblock(0, 0, 2, 2, b)"), "ValueError: not a block saveblock gave");
  EXPECT_EQ(error("velka.saveblock(0, 0, 41, 1)"), "ValueError: off the screen");
  EXPECT_EQ(error("velka.fillblock(0, 0, 256, 1, 65)"), "ValueError: w and h are 0 to 255");
  EXPECT_EQ(error("velka.columns(60)"), "ValueError: 40 or 80");
  EXPECT_EQ(eval("velka.columns()"), "40");
  EXPECT_EQ(error("velka.scrollx(20, 6, 1)"), "ValueError: rows off the screen");
  EXPECT_EQ(error("velka.scrollxp(0, 1, 8)"), "ValueError: rows off the screen, or too far");
  // A whole row's width is more than the board moves rows by.
  EXPECT_EQ(error("velka.scrollxp(0, 1, 0, 40)"), "ValueError: rows off the screen, or too far");
  EXPECT_EQ(error("velka.scrollxp(0, 1, 0, -40)"), "ValueError: rows off the screen, or too far");
  run("velka.cls()\nvelka.locate(0, 3)\nprint('abc', end='')\nvelka.scrollxp(3, 1, 0, 39)");
  EXPECT_EQ(row(3), std::string(39, ' ') + "a");
  expect_board_matches_shadow();
}

TEST_F(Velka, ColoursRowsAndCycling) {
  run("velka.palette(0, 1, 0xFF8000)");
  EXPECT_EQ(eval("velka.palette(0, 1)"), std::to_string((31 << 11) | (32 << 5) | 0));
  EXPECT_EQ(error("velka.palette(0, 1, 0x1000000)"), "ValueError: rgb 0 to 0xFFFFFF");
  EXPECT_EQ(error("velka.palette(4, 1)"), "ValueError: bank 0 to 3");
  run("velka.rowbank(3, 2)\nvelka.rowcolours(22, [1, 2, 3])");
  EXPECT_EQ(eval("(velka.rowbank(3), velka.rowcolour(22), velka.rowcolour(24))"), "(2, 1, 3)");
  EXPECT_EQ(error("velka.rowcolours(22, [1, 2, 3, 4])"), "ValueError: 1 to 25 rows from first");
  EXPECT_EQ(error("velka.rowcolour(25)"), "ValueError: row 0 to 24");
  EXPECT_EQ(error("velka.setcycle(0, 10, 10, 5)"), "ValueError: first below last");
  EXPECT_EQ(error("velka.setcycle(0, 10, 12, 0)"), "ValueError: speed 1 to 255");
  EXPECT_EQ(error("velka.setcycle(8, 10, 12, 1)"), "ValueError: channel 0 to 7");
  EXPECT_EQ(eval("velka.cycle(2)"), "None");
  run("velka.setcycle(2, 10, 12, 4, 1)\nvelka.cycle([2], 'on')");
  EXPECT_EQ(eval("velka.cycle(2)"), "(10, 12, 4, 1, True)");
  EXPECT_EQ(error("velka.cycle(2, 'sideways')"), "ValueError: 'on', 'off' or 'reset'");
  run("velka.multipen(5)\nvelka.fillmulti(0, 0, 50, 1, 7)");
  EXPECT_EQ(eval("velka.multipen()"), "5");
  EXPECT_EQ(screen_shadow.layers[39] & 0xF2, 0x72);
  EXPECT_EQ(error("velka.fillmulti(0, 0, 0, 1, 7)"), "ValueError: w and h from 1");
  run("velka.multipen(None)");
  EXPECT_EQ(eval("velka.multipen()"), "None");
  expect_board_matches_shadow();
}

TEST_F(Velka, CharacterSets) {
  run("velka.defchar(65, [0xFF, 0x81])");
  VideoBoardSnapshot s = board();
  EXPECT_EQ(s.text_set[0 * 256 + 65], 0xFF);
  EXPECT_EQ(s.text_set[1 * 256 + 65], 0x81);
  EXPECT_EQ(s.text_set[2 * 256 + 65], 0x00);
  run("velka.copychar(velka.CHAR, velka.GFX, 65, 3)");
  s = board();
  EXPECT_EQ(s.graphics_set[1 * 256 + 3], 0x81);  // onto the glyph asked for
  EXPECT_EQ(s.graphics_set[1 * 256 + 65], 0x00);
  run("velka.resetchar(65)");
  s = board();
  EXPECT_NE(s.text_set[1 * 256 + 65], 0x81);
  EXPECT_EQ(error("velka.defchar(65, [0] * 9)"), "ValueError: a glyph has eight rows");
  EXPECT_EQ(error("velka.defgfx(256, [0])"), "ValueError: glyph is 0 to 255");
  EXPECT_EQ(error("velka.copychar(2, 0, 1)"), "ValueError: set is velka.CHAR or velka.GFX");
  EXPECT_EQ(error("velka.charmode(0, 25)"), "ValueError: row is 0 to 24");
  run("velka.charmode(velka.GFX, 3, 4)");
  EXPECT_EQ(screen_shadow.layers[3 * 40] & 1, 1);
  EXPECT_EQ(screen_shadow.layers[5 * 40] & 1, 0);

  // A font file from the card: 8 bytes a glyph, loaded from the glyph given.
  put("font.chr", std::string(16, '\x3c'));
  EXPECT_EQ(eval("velka.loadc('/sd/font.chr', velka.GFX, 254)"), "2");
  EXPECT_EQ(error("velka.loadc('/nowhere/x.chr')"), "ValueError: not a file on /sd, /net or /rom");
  EXPECT_EQ(error("velka.loadc('/sd/missing.chr')").substr(0, 9), "OSError: ");
  s = board();
  EXPECT_EQ(s.graphics_set[7 * 256 + 255], 0x3c);
}

TEST_F(Velka, BlockPixels) {
  run("velka.pplot(0, 0)\nvelka.pplot(1, 1, 2)");
  EXPECT_EQ(shadow_char_at(0, 0), 179);
  EXPECT_EQ(eval("(velka.point(0, 0), velka.point(1, 1), velka.point(1, 0))"), "(1, 2, 0)");
  run("velka.pline(10, 10, 19, 13, 1, 'bf')");
  EXPECT_EQ(shadow_char_at(5, 5), 15);
  EXPECT_EQ(shadow_char_at(9, 6), 15);
  EXPECT_EQ(error("velka.pline(0, 0, 1, 1, 1, 'X')"), "ValueError: mode is 'B' or 'BF'");
  run("velka.pcircle(40, 25, 10, 8)\nvelka.ppoly([(60, 40), (70, 40), (65, 48)])\nvelka.pfill(0, 40)");
  EXPECT_EQ(eval("velka.point(50, 25)"), "1");
  EXPECT_EQ(eval("velka.point(0, 49)"), "1");
  expect_board_matches_shadow();
}

// A fill's mode is cut to 0 .. 2: above 2 it fills with 2, below 0 it erases.
TEST_F(Velka, FillCutsItsModeToTheThreeValues) {
  run("velka.pline(2, 30, 12, 40, 1, 'b')");
  EXPECT_EQ(eval("[(velka.pfill(7, 35, m), velka.point(7, 35))[1] for m in (5, -3, 2**40, 0, 1)]"),
            "[2, 0, 2, 0, 1]");
  EXPECT_EQ(eval("velka.point(2, 30)"), "1") << "the outline stays";
  expect_board_matches_shadow();
}

TEST_F(Velka, SoundFunctionsSendTheirFramesAndRefuseBadVoices) {
  run("velka.sound(1, 440, 100)");
  // SND frame: 5C, type, L, voice, BE16 Hz, BE32 ms or similar: the voice and Hz are in it.
  ASSERT_GE(sound_bytes.size(), 6u);
  EXPECT_EQ(sound_bytes[0], 0x5C);
  std::vector<uint8_t> note = sound_bytes;
  bool has_440 = false;
  for (size_t i = 0; i + 1 < note.size(); i++) has_440 |= note[i] == 0x01 && note[i + 1] == 0xB8;
  EXPECT_TRUE(has_440);
  EXPECT_EQ(error("velka.sound(3, 440, 100)"), "ValueError: voice 0 to 2");
  EXPECT_EQ(error("velka.envelope(0, 70000, 0, 0, 0)"), "ValueError: ms 0 to 65535");
  EXPECT_EQ(error("velka.envelope(0, 0, 0, 256, 0)"), "ValueError: 0 to 255");
  EXPECT_EQ(error("velka.volume(300)"), "ValueError: 0 to 255");
  EXPECT_EQ(error("velka.soundport(2, 10)"), "ValueError: voice 0 or 1, ms 0 to 65535");
  EXPECT_EQ(error("velka.soundpwm(0, 256)"), "ValueError: voice 0 or 1, width 0 to 255, lfo 0 to 655.35");
  EXPECT_EQ(error("velka.say('x' * 256)"), "ValueError: 255 characters at most");
  EXPECT_EQ(error("velka.vgmplay(255)"), "ValueError: song 0 to 254");
  EXPECT_EQ(error("velka.vgmdelete(256)"), "ValueError: song 0 to 254, or 255 for all");
  EXPECT_EQ(error("velka.vgmplay(1, 256)"), "ValueError: loops 0 to 255");
  EXPECT_EQ(error("velka.vgmseek(-1)"), "ValueError: ms 0 or more");
  EXPECT_EQ(error("velka.vgm('/rom/sounds/tune.vgz')"), "ValueError: not a file on /sd or /net");

  sound_bytes.clear();
  run("velka.say('hello')");
  ASSERT_EQ(sound_bytes.size(), 3u + 5 + 1);
  EXPECT_EQ(sound_bytes[1], 30);
  EXPECT_EQ(std::string(sound_bytes.begin() + 3, sound_bytes.begin() + 8), "hello");
  // wait, by place or by name, holds the program for the tone's length.
  for (const char* call : {"velka.sound(0, 440, 30, True)", "velka.sound(0, 440, 30, wait=True)"}) {
    sound_bytes.clear();
    run((std::string("import time\nt = time.ticks_ms()\n") + call).c_str());
    EXPECT_EQ(eval("time.ticks_diff(time.ticks_ms(), t) >= 30"), "True") << call;
    EXPECT_EQ(sound_bytes.size(), 3u + 7 + 1) << call;
  }
  EXPECT_EQ(error("velka.sound(0, 440, 30, True, wait=True)"), "TypeError: wait given twice");
  EXPECT_EQ(error("velka.sound(0, 440, 30, pause=True)"), "TypeError: sound() takes only wait by name");
  // shush with a voice ends its note and the tune playing on it; without one it
  // resets all three voices.
  for (auto [call, expected] : {std::pair<const char*, std::vector<uint8_t>>{
                                    "velka.shush(1)", {0x5C, 0x0A, 0x01, 0x01, 0x98, 0x5C, 0x06, 0x01, 0x01, 0x9C}},
                                {"velka.shush()", {0x5C, 0x99, 0x00, 0x0B}}}) {
    sound_bytes.clear();
    run(call);
    EXPECT_EQ(sound_bytes, expected) << call;
  }
  // No sound board answers: its queries time out.
  for (const char* query : {"velka.voices()", "velka.vgmlist()", "velka.vgmpos()"})
    EXPECT_EQ(error(query), "OSError: [Errno 138] ETIMEDOUT") << query;
  // what the main menu prints when the news service does not start
  EXPECT_EQ(error("velka.netconnect('', 1)"), "OSError: [Errno 22] EINVAL");
}

// The joystick as Python reads it: joy() all five buttons as bits (1 up, 2
// down, 4 left, 8 right, 16 fire), joy(n) button n alone; joyhit the same for
// presses since it was last asked.
TEST_F(Velka, JoystickButtonsByTheirNumbers) {
  auto lines = [](std::initializer_list<int> down) {
    for (int line = 0; line < 5; line++) EmuSetJoystickLine(line, false);
    for (int line : down) EmuSetJoystickLine(line, true);
    for (int i = 0; i < 4; i++) buttons_scan();  // past the debounce
  };
  run("velka.joyhit()");
  lines({1, 4});  // down and fire
  EXPECT_EQ(eval("(velka.joy(), velka.joy(1), velka.joy(2), velka.joy(4), velka.joy(5))"), "(18, 0, 1, 0, 1)");
  EXPECT_EQ(eval("velka.joyhit()"), "18");
  EXPECT_EQ(eval("velka.joyhit()"), "0");
  lines({});
  lines({2});  // left, pressed and let go before the program asks
  lines({});
  EXPECT_EQ(eval("(velka.joy(), velka.joyhit(4), velka.joyhit(3), velka.joyhit(3))"), "(0, 0, 1, 0)");
}

TEST_F(Velka, KeysJoystickAndTimers) {
  keys({'a', 'b'});
  EXPECT_EQ(eval("(velka.get(), velka.getkey(), velka.get())"), "(97, 98, 0)");
  keys({KEY_BREAK});
  EXPECT_EQ(error("velka.get()"), "KeyboardInterrupt: ");
  keys({'z', KEY_BREAK});
  EXPECT_EQ(eval("velka.getkey()"), "122");
  EXPECT_EQ(error("velka.getkey()"), "KeyboardInterrupt: ");
  EXPECT_EQ(eval("(velka.joy(), velka.joy(5), velka.joyhit())"), "(0, 0, 0)");
  EXPECT_EQ(error("velka.joy(6)"), "ValueError: buttons are 0 to 5");
  EXPECT_EQ(error("velka.key(9, 'x')"), "ValueError: key 1 to 8, text 16 at most");
  EXPECT_EQ(error("velka.key(1, 'x' * 17)"), "ValueError: key 1 to 8, text 16 at most");
  EXPECT_EQ(eval("(velka.keydown(65), velka.pressed(0, 0), velka.pressed(9, 9))"), "(False, False, False)");

  EXPECT_EQ(error("velka.timer(4)"), "ValueError: timer is 0 to 3");
  EXPECT_EQ(error("velka.timer(0, 10)"), "TypeError: timer needs a function to call");
  EXPECT_EQ(error("velka.timer(0, 10, 5)"), "TypeError: timer needs a function to call");
  run("hits = []\nvelka.timer(2, 5, lambda: hits.append(1))");
  EXPECT_TRUE(timer_slots[2].in_use);
  EXPECT_EQ(timer_slots[2].interval, 5u);
  EmuAddClockOffset(6);
  run("import time\ntime.sleep_ms(1)");
  EXPECT_EQ(eval("len(hits) >= 1"), "True");
  run("velka.timer(2)");
  EXPECT_FALSE(timer_slots[2].in_use);
}

TEST_F(Velka, ClockTracebackAndExits) {
  EXPECT_EQ(error("velka.setdate(30, 2, 2024)"), "ValueError: no such date (2000-2099)");
  EXPECT_EQ(error("velka.setdate(1, 1, 2100)"), "ValueError: no such date (2000-2099)");
  EXPECT_EQ(error("velka.settime(24, 0, 0)"), "ValueError: no such time");
  run("velka.setdate(29, 2, 2024)\nvelka.settime(13, 14, 15)");
  EXPECT_EQ(eval("__import__('time').localtime()[:5]"), "(2024, 2, 29, 13, 14)");

  run("def a():\n  b()\ndef b():\n  raise ValueError('deep')\n"
      "try:\n  a()\nexcept ValueError as e:\n  tb = velka.traceback(e)\n");
  EXPECT_EQ(eval("[line for f, line in tb]"), "[6, 2, 4]");
  EXPECT_EQ(eval("tb[0][0]"), "'<test>'");
  EXPECT_EQ(error("velka.traceback(5)"), "TypeError: not an exception");

  EXPECT_EQ(error("velka.rom_install('/rom/x')"), "ValueError: not a file on /sd or /net");
  // velka.menu ends the program quietly and Python with it.
  menu_request = false;
  enter("velka.menu()");
  EXPECT_TRUE(menu_request);
  EXPECT_FALSE(python_alive());
  EXPECT_EQ(row(24), std::string(40, ' '));  // no traceback printed
  menu_request = false;
}

TEST_F(Velka, ResetScreenGoesBackToThePythonDefaults) {
  run("velka.pen(2, 3)\nvelka.bordercolour(1)\nvelka.reverse()\nvelka.scroll(False)\nprint('x')");
  EXPECT_EQ(eval("velka.scroll()"), "False");
  run("velka.reset_screen()");
  EXPECT_EQ(current_colour(), 6);
  EXPECT_EQ(border_colour(), 14);
  EXPECT_EQ(screen_reversed(), 0);
  EXPECT_EQ(eval("velka.scroll()"), "True");
  EXPECT_EQ(screen(), std::string(25, '\n'));
  EXPECT_EQ(eval("velka.cursor()"), "(0, 0)");
  expect_board_matches_shadow();
}

TEST_F(Velka, DialogsTakeKeysFromAHookAndPutTheScreenBack) {
  run("velka.locate(3, 4)\nprint('keep', end='')");
  std::string before = screen();
  // A key hook that answers DOWN, then RETURN: the second item.
  run("ks = [3, 13]\nhook = lambda: ks.pop(0)\nr = velka._menu('Pick', ['one', 'two', 'three'], 'foot', hook)");
  EXPECT_EQ(eval("r"), "1");
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(eval("velka.cursor()"), "(7, 4)");
  // BREAK from the keyboard gives None; typed text comes back from the input box.
  keys({KEY_BREAK});
  EXPECT_EQ(eval("velka._menu('Pick', ['one'], None, None)"), "None");
  keys({'!', KEY_RETURN});
  EXPECT_EQ(eval("velka._input('T', 'Name:', 'ab', None, None)"), "'ab!'");
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(error("velka._menu('x', [], None, None)"), "ValueError: 1 to 255 items");
  // An exception in the hook passes on, and the screen is put back all the same.
  EXPECT_EQ(error("velka._menu('x', ['a'], None, lambda: 1 // 0)").substr(0, 17), "ZeroDivisionError");
  EXPECT_EQ(screen(), before);
  expect_board_matches_shadow();
}

TEST_F(Velka, FortyColumnOnlyFunctionsRefuseIn80Columns) {
  run("velka.columns(80)");
  EXPECT_EQ(eval("velka.columns()"), "80");
  for (const char* call : {"velka.charat(0, 0)", "velka.attribat(0, 0)", "velka.box(0, 0, 1, 1)",
                           "velka.hline(0, 1, 0, 65)", "velka.pplot(0, 0)", "velka.reverse(True)",
                           "velka.charset()"}) {
    EXPECT_EQ(error(call), "ValueError: 40 columns only") << call;
  }
  EXPECT_EQ(eval("velka.saveblock(0, 0, 10, 2)"), "b''");
  EXPECT_EQ(error("velka.saveblock(75, 0, 10, 2)"), "MemoryError: off the screen, or no room on the board");
  run("velka.restoreblock(0, 0, 10, 2, b'')\nvelka.columns(40)");
  EXPECT_EQ(eval("velka.columns()"), "40");
}

// plotchar changes a cell's character only, setattrib its colours only, on the
// cell asked for in both widths.
TEST_F(Velka, PlotcharAndSetattribChangeTheirCellInBothWidths) {
  for (int width : {40, 80}) {
    std::string setup = "velka.columns(" + std::to_string(width) + ")\nvelka.pen(1, 0)\nvelka.cls()\n" +
                        "velka.locate(0, 5)\nprint('abc', end='')\nvelka.pen(3, 2)\nvelka.plotchar(1, 5, 90)\n" +
                        "velka.setattrib(2, 5, 1)\nvelka.setattrib(30, 5, 0)";
    run(setup.c_str());
    VideoBoardSnapshot s = board();
    const uint8_t* chars = width == 80 ? s.chars80 : s.characters;
    const uint8_t* colours = width == 80 ? s.colours80 : s.colours;
    const int row = 5 * width;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chars + row), 3), "aZc") << width;
    EXPECT_EQ(colours[row + 1], 0x00) << width;   // the pen it was printed with, fg 1 on bg 0
    EXPECT_EQ(colours[row + 2], 0x33) << width;   // the pen (fg 3 on bg 2) swapped: fg 2 on bg 3
    EXPECT_EQ(colours[row + 30], 0x22) << width;  // the pen itself
    for (int cell = 0; cell < 25 * width; cell++) {
      if (cell != row + 1 && cell != row + 2 && cell != row + 30) {
        ASSERT_EQ(colours[cell], 0x00) << width << " " << cell;
      }
    }
  }
  run("velka.columns(40)");
}

// moveblock's fill takes the cells the block left in both widths; in 80
// columns the board fills them, as only it keeps those cells.
TEST_F(Velka, MoveblockFillsTheCellsLeftBehindInBothWidths) {
  for (int width : {40, 80}) {
    std::string setup = "velka.columns(" + std::to_string(width) + ")\nvelka.pen(1, 0)\nvelka.cls()\n" +
                        "velka.fillblock(0, 20, 3, 2, 88)\nvelka.moveblock(0, 20, 2, 20, 3, 2, 46)";
    run(setup.c_str());
    VideoBoardSnapshot s = board();
    const uint8_t* chars = width == 80 ? s.chars80 : s.characters;
    for (int row : {20, 21}) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(chars + row * width), 6), "..XXX ") << width;
    }
    EXPECT_EQ(chars[19 * width], ' ') << width;
  }
  run("velka.columns(40)");
  expect_board_matches_shadow();
}

TEST_F(Velka, I2cMemoryAtAddress80) {
  i2c_memory_clear();
  run("from velka import I2C\nbus = I2C(1, freq=100000)");
  EXPECT_EQ(eval("repr(bus)"), "'I2C(1, freq=100000, scl=27, sda=26, timeout=50000)'");
  EXPECT_EQ(eval("bus.scan()"), "[80]");
  EXPECT_EQ(eval("bus.writeto(0x50, bytes([10, 1, 2, 3]))"), "4");
  run("bus.writeto(0x50, b'\\x0a')");
  EXPECT_EQ(eval("bus.readfrom(0x50, 3)"), "b'\\x01\\x02\\x03'");
  // The pointer wraps from 255 to 0.
  run("bus.writeto_mem(80, 254, b'abcd')");
  EXPECT_EQ(eval("bus.readfrom_mem(80, 250, 10)"), "b'\\x00\\x00\\x00\\x00abcd\\x00\\x00'");
  // With 16-bit addresses the high byte is the pointer and the low byte data.
  run("bus.writeto_mem(80, 0x2041, b'z', addrsize=16)");
  EXPECT_EQ(eval("bus.readfrom_mem(80, 0x20, 2)"), "b'Az'");
  run("buf = bytearray(2)\nbus.readfrom_mem_into(80, 0x20, buf)\nbus.readfrom_into(80, buf)");
  EXPECT_EQ(eval("buf"), "bytearray(b'\\x00\\x00')");
  // A long write goes in one transfer as well.
  run("bus.writeto_mem(80, 0, bytes(range(100)))");
  EXPECT_EQ(eval("bus.readfrom_mem(80, 99, 1)"), "b'c'");
  EXPECT_EQ(error("bus.writeto(0x51, b'x')"), "OSError: [Errno 19] ENODEV");
  EXPECT_EQ(error("bus.writeto(200, b'x')"), "ValueError: 7-bit addresses");
  EXPECT_EQ(error("bus.readfrom(80, -1)").substr(0, 11), "ValueError:");
  EXPECT_EQ(error("bus.readfrom_mem(80, 0, 1, addrsize=12)"), "ValueError: addrsize 8, 16, 24 or 32");
  EXPECT_EQ(error("I2C(0)"), "ValueError: I2C(1) is the expansion connector");
  EXPECT_EQ(error("I2C(1, freq=2000000)"), "ValueError: freq up to 1000000");
  // The memory outlives the interpreter.
  repl_restart();
  run("import velka\nbus = velka.I2C()");
  EXPECT_EQ(eval("bus.readfrom_mem(80, 99, 2)"), "b'c\\x00'");
}

// The /rom library the prompt relies on: its folders, the dialog module, help
// with its topic index, a demo and the tune.
TEST_F(Velka, RomLibrary) {
  EXPECT_EQ(eval("sorted(__import__('os').listdir('/rom'))"), "['demos', 'lib', 'sounds']");
  EXPECT_EQ(eval("[n for n in ('velkaui.mpy', 'edit.mpy', 'machine.mpy', 'turtle.mpy', 'pyhelp') "
                 "if n not in __import__('os').listdir('/rom/lib')]"),
            "[]");
  EXPECT_EQ(eval("__import__('machine').I2C is velka.I2C"), "True");


  // help of a second name on a topic line shows the first name's topic; the
  // topic is longer than the screen, and RETURN at its first stop ends it,
  // taking the question away.
  keys({KEY_RETURN});
  run("help(velka.getkey)");
  EXPECT_NE(screen().find("velka.get - read a key\n"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("print('code', k"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("more: a key"), std::string::npos) << screen();
  EXPECT_EQ(ring(), "");
  run("help('nope')");
  EXPECT_NE(screen().find("No help on nope; help() lists it all."), std::string::npos);

  // The dialog module answers through the kit: a typed line, BREAK gives None.
  keys({'z', KEY_RETURN});
  EXPECT_EQ(eval("__import__('velkaui').ask('T', 'Who?', 'a')"), "'az'");
  keys({KEY_BREAK});
  EXPECT_EQ(eval("__import__('velkaui').menu('T', ['x', 'y'])"), "None");

  // A demo stops at a key and leaves the Python screen.
  keys({' '});
  run("import demos\ndemos.run('life')");
  EXPECT_EQ(current_colour(), 6);
  EXPECT_EQ(screen(), std::string(25, '\n'));

  // The turtle draws in block pixels from the middle of the screen.
  run("from turtle import Turtle\nt = Turtle()\nt.forward(10)");
  EXPECT_EQ(eval("(velka.point(40, 25), velka.point(50, 25), velka.point(51, 25))"), "(1, 1, 0)");

  // The other modules import from /rom, one at a time as a program would; the
  // editor has the names the prompt and its Run item rely on.
  run("import sys, gc\nbad = []\n"
      "for n in ('edit', 'game', 'more', 'hexedit', 'shutil', 'net', 'ntptime', 'requests', 'umqtt.simple',\n"
      "          'skyfort', 'hello'):\n"
      "  m = __import__(n)\n"
      "  if n == 'skyfort' and not callable(m.main): bad.append(n)\n"
      "  if n == 'edit':\n"
      "    bad += [a for a in ('main', 'compile_run', 'ROOM', '_kept', '_ran', '_open', '_note', '_run', '_up')\n"
      "            if not hasattr(m, a)]\n"
      "  for k in list(sys.modules):\n"
      "    if str(getattr(sys.modules[k], '__file__', '')).startswith('/rom'): sys.modules.pop(k)\n"
      "  m = None\n"
      "  gc.collect()\n");
  EXPECT_EQ(eval("bad"), "[]");
}


// AC+Z opens the Python editor from /rom on the editor core: typed text is
// saved through its menu and run by its Run item.
// shutil copies and moves on the card, and refuses a copy onto the file
// itself however its name is written, leaving the file whole.
TEST_F(Velka, ShutilCopiesAndMovesButNeverOntoTheFileItself) {
  run("import shutil, os\nopen('/sd/a.txt', 'w').write('hello')\nos.mkdir('/sd/sub')");
  EXPECT_EQ(eval("(shutil.copyfile('/sd/a.txt', '/sd/sub/b.txt'), open('/sd/sub/b.txt').read())"),
            "('/sd/sub/b.txt', 'hello')");
  EXPECT_EQ(eval("(shutil.move('/sd/sub/b.txt', '/sd/c.txt'), sorted(os.listdir('/sd')), os.listdir('/sd/sub'))"),
            "('/sd/c.txt', ['a.txt', 'c.txt', 'sub'], [])");
  EXPECT_EQ(eval("(shutil.copyfile('/rom/sounds/tune.vgz', 'tune.vgz'),\n"
                 " open('/sd/tune.vgz', 'rb').read() == open('/rom/sounds/tune.vgz', 'rb').read())"),
            "('tune.vgz', True)");
  run("os.chdir('/sd/sub')");
  for (const char* call : {"shutil.copyfile('/sd/a.txt', '/sd/a.txt')", "shutil.copyfile('/sd/a.txt', '/sd/A.TXT')",
                           "shutil.copyfile('../a.txt', '/sd/./sub/../A.txt')"}) {
    std::string statement = std::string("err = None\ntry:\n ") + call + "\nexcept shutil.SameFileError as e:\n err = e";
    run(statement.c_str());
    EXPECT_EQ(eval("(isinstance(err, OSError), open('/sd/a.txt').read())"), "(True, 'hello')") << call;
  }
  EXPECT_EQ(eval("(shutil.move('../a.txt', '/sd/A.txt'), open('/sd/a.txt').read())"), "('/sd/A.txt', 'hello')");
}

TEST_F(Velka, EditorFromRomEditsSavesAndRuns) {
  for (const char* c = "print(6*7)"; *c; c++) key_buffer_put(static_cast<uint8_t>(*c));
  // MENU, DOWN to "Save", RETURN; the name asked for: "/sd/" + "P.PY".
  keys({14, 3, 13});
  for (const char* c = "P.PY"; *c; c++) key_buffer_put(static_cast<uint8_t>(*c));
  keys({13});
  keys({14, 13});  // MENU, "Run"
  repl_control_key(29);
  EXPECT_EQ(slurp("P.PY"), "print(6*7)\n");
  EXPECT_NE(screen().find("42"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("Traceback"), std::string::npos) << screen();
  // The editor kept its text: AC+Z again shows it, AC+Z leaves.
  keys({29});
  repl_control_key(29);
  EXPECT_EQ(ring(), "");
  EXPECT_EQ(row(cursor_row()).substr(0, 4), ">>> ");
}


// The editor's whole text as a read-only view: one taken before the text grew
// (its block moved) or was freed still shows the text it was taken of, never
// what the heap put there since.
TEST_F(Velka, EditorTextViewOutlivesTheTextsBlock) {
  run("p = velka._pane\n"
      "p(0, None)\n"
      "p(1, b'hello world')\n"
      "p(2)\n"
      "v = p(3)\n"
      "for i in range(100): p(1, b'x' * 200)\n"
      "junk = [bytearray(b'Z' * 1000) for i in range(40)]\n");
  EXPECT_EQ(eval("(bytes(v), v.readonly, v.format, p(4))"), "(b'hello world', True, 'B', 1)");
  run("p(16)\njunk = [bytearray(b'Q' * 1000) for i in range(80)]");
  EXPECT_EQ(eval("bytes(v)"), "b'hello world'");
  EXPECT_EQ(eval("len(p(3))"), "0");
}

// The Python editor writes a save beside the file and replaces it: a save it
// cannot finish leaves no scratch file behind, a file of the user's named like
// the scratch file stays as it is, and the saved file keeps its mode.
TEST_F(Velka, EditorSaveReplacesTheFileWhole) {
  put("old.txt", "old");
  std::filesystem::permissions(host("old.txt"), std::filesystem::perms(0751));
  std::filesystem::create_directory(host("folder"));
  run("import edit\n"
      "p = velka._pane\n"
      "def attempt(name, data):\n"
      "  p(0, None)\n"
      "  p(1, data)\n"
      "  p(2)\n"
      "  try:\n"
      "    edit._write_whole(name)\n"
      "    return 0\n"
      "  except OSError as e:\n"
      "    return e.args[0]\n");
  EXPECT_EQ(eval("attempt('/sd/folder', b'x')"), "5");  // as open(name, 'w') there
  EXPECT_FALSE(std::filesystem::exists(host("_EDSAVE.TMP")));
  put("_EDSAVE.TMP", "mine");
  // The text ends with one line end, added when it has none.
  EXPECT_EQ(eval("attempt('/sd/old.txt', b'saved')"), "0");
  EXPECT_EQ(slurp("old.txt"), "saved\n");
  EXPECT_EQ(std::filesystem::status(host("old.txt")).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms(0751));
  EXPECT_EQ(slurp("_EDSAVE.TMP"), "mine");
  EXPECT_EQ(eval("attempt('/sd/_edsave.tmp', b'own\\n\\n')"), "0");
  EXPECT_EQ(slurp("_EDSAVE.TMP"), "own\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(card_), std::filesystem::directory_iterator()), 3);
}

// A long text saves on a heap with no room for two copies of it: the editor
// writes it from the core's own block.
TEST_F(Velka, EditorSavesATextTheHeapHasNoRoomToCopy) {
  run("import edit, gc\n"
      "p = velka._pane\n"
      "p(0, None)\n"
      "gc.collect()\n"
      "line = b'x = 1  # a line of a long program' + b' ' * 40 + b'\\n'\n"
      "for i in range(800): p(1, line)\n"
      "p(2)\n"
      "size = len(p(3))\n"
      "gc.collect()\n"
      "ballast = []\n"
      "while gc.mem_free() > size * 3 // 2: ballast.append(bytearray(2000))\n"
      "room = gc.mem_free()\n"
      "edit._kept = {'name': '/sd/BIG.PY'}\n"
      "edit._msg = None\n"
      "ok = edit._saved()\n");
  // Too little room for two copies of the text.
  EXPECT_EQ(eval("room < 2 * size"), "True");
  EXPECT_EQ(eval("(ok, edit._msg)"), "(True, ' Saved /sd/BIG.PY')");
  EXPECT_EQ(std::to_string(slurp("BIG.PY").size()), eval("size + 1"));  // and its line end
}

// Hardware sprites through the /rom game modules: a shape goes into sprite
// memory, a mob shows it, and the board answers what it holds.
TEST_F(Velka, GameSpritesReachTheBoard) {
  run("from game import Shape, Mob\n"
      "s = Shape(['XX' + '.' * 14, 'X'])\n"
      "m = Mob(3, s, 10, 20, 5)\n"
      "mem = bytearray(4)\n"
      "got = velka.spriteread(0x36, bytes([s.unit * 64 & 255, s.unit * 64 >> 8, 4, 0]), mem)\n");
  EXPECT_EQ(eval("(got[0], bytes(mem))"), "(4, b'\\xc0\\x00\\x80\\x00')");
  EXPECT_EQ(eval("m.shown()"), "True");
  // Two mobs over each other: game.hits() tells both, once.
  run("import game\ngame.hits()\nn = Mob(4, s, 10, 20, 6)");
  board();
  board();
  EXPECT_EQ(eval("game.hits()"), "(24, 0, 0)");
  EXPECT_EQ(eval("game.hits()"), "(0, 0, 0)");
  run("m.off()");
  EXPECT_EQ(eval("m.shown()"), "False");
  EXPECT_EQ(error("velka.sprite(0x10, b'')"), "ValueError: not a sprite message");
  EXPECT_EQ(error("velka.spriteread(0x35, b'', 5)"), "ValueError: not a sprite request");
  // Only the four sprite questions are asked; any other id is refused before
  // anything is sent.
  for (const char* id : {"0x34", "0", "0x10", "0x39", "0x79", "0x85", "-1", "0x135"}) {
    std::string call = std::string("velka.spriteread(") + id + ", b'', bytearray(4))";
    EXPECT_EQ(error(call.c_str()), "ValueError: not a sprite request") << id;
  }
}

// help() of a thing finds its topic through the module that holds it: a
// module's function gives the module's topic, a class its own.
TEST_F(Velka, HelpOfAModulesFunctionShowsItsTopic) {
  run("import os, time, gc, game");
  const struct {
    const char* call;
    const char* heading;
  } cases[] = {
      {"help(os.listdir)", "os - files and folders\n"},
      {"help(time.sleep)", "time - time and waiting\n"},
      {"help(gc.collect)", "gc - collecting memory\n"},
      {"help(game.Shape)", "game.Shape - hardware sprites\n"},
      {"help(velka.I2C)", "machine.I2C - the expansion connector"},
      {"help(len)", "builtins - built-in functions\n"},
  };
  for (const auto& c : cases) {
    clear_screen(' ');
    set_cursor(0, 0);
    keys({KEY_RETURN, KEY_RETURN});  // stops a topic longer than the screen
    run(c.call);
    key_buffer_clear();
    EXPECT_EQ(screen().find("No help on"), std::string::npos) << c.call << "\n" << screen();
    EXPECT_EQ(screen().find(c.heading), 0u) << c.call << "\n" << screen();
  }
  // A thing no module holds under a topic still has none, also when a
  // module's own __getattr__ fails or imports while it is asked.
  run("import sys\n"
      "class Odd:\n"
      "  def __getattr__(self, name):\n"
      "    import json\n"
      "    raise ValueError(name)\n"
      "sys.modules['odd'] = Odd()");
  clear_screen(' ');
  set_cursor(0, 0);
  run("help(3)");
  EXPECT_EQ(screen().find("No help on int; help() lists it all.\n"), 0u) << screen();
}

// A game.Sprite starts on the screen, as it moves on it: a place off the
// screen is taken to its nearest cell.
TEST_F(Velka, GameSpriteStaysOnTheScreen) {
  run("import game\ns = game.Sprite(45, -3, 42)\ns.show()");
  EXPECT_EQ(eval("(s.x, s.y, velka.charat(39, 0))"), "(39, 0, 42)");
  run("s.move(-5, 30)");
  EXPECT_EQ(eval("(s.x, s.y, velka.charat(0, 24), velka.charat(39, 0))"), "(0, 24, 42, 32)");
}

}  // namespace
