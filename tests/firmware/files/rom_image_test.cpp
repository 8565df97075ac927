// The /rom reader, on images made by romfs_build and on hand-made damaged ones.
#include "firmware/files/rom_image.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "firmware/files/file_layer.h"
#include "tests/support/card_fixture.h"
#include "tests/support/memory_drive.h"

namespace fs = std::filesystem;

namespace {

// Runs the image builder; its exit status.
int run_builder(const std::vector<std::string>& args) {
  // The child replaces itself with the builder and sends its stderr to /dev/null, so refusals the
  // tests expect print nothing.
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ROMFS_BUILD));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(ROMFS_BUILD, argv.data());
    // Reached only if execv failed, so a missing builder shows as a nonzero status instead of a
    // second copy of the test running on.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which callers checking for nonzero also count as a
  // refusal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Three parallel vectors, one element per entry, in the order the reader reported them.
struct Listed {
  std::vector<std::string> names;
  std::vector<int> folders;
  std::vector<uint32_t> sizes;
};

void collect(const DirEntry* e, void* user) {
  auto* l = static_cast<Listed*>(user);
  l->names.push_back(e->name);
  l->folders.push_back(e->is_folder);
  l->sizes.push_back(e->size);
}

// The entries are returned even when romfs_list fails, so a walk cut short can still be checked
// for what it gave before stopping.
Listed list(const char* folder, bool* ok = nullptr) {
  Listed l;
  bool r = romfs_list(folder, collect, &l);
  if (ok) *ok = r;
  return l;
}

std::string bytes_of(const uint8_t* data, uint32_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Puts an image into the /rom buffer, as a ROM install does.
void install(const std::vector<uint8_t>& image) {
  uint8_t* area = rom_image();
  // The whole buffer is set to 0xFF first, so nothing of an earlier image is left past the end of
  // this one.
  memset(area, 0xFF, ROM_BUFFER_SIZE);
  memcpy(area, image.data(), image.size());
}

// Hand-made records for damaged images.
void number(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t g[5];
  int n = 0;
  do {
    g[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) out.push_back(uint8_t(g[--n] | 0x80));
  out.push_back(g[0]);
}
// A record is its kind, its payload length, then the payload, each number in the form above.
std::vector<uint8_t> record(uint32_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  number(out, kind);
  number(out, uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// A name is its length and then its bytes, with no terminator; the file's inner records follow
// straight after.
std::vector<uint8_t> named(const std::string& name, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> out;
  number(out, uint32_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class RomTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    file_layer_reset(DRIVE_SD);
    source_ = base_ + "/rom";
    fs::create_directories(source_);
  }
  // A test may put the memory drive in place of the network drive, and rom_image_reset brings back
  // the built-in image, so neither change carries into the next test.
  void TearDown() override {
    file_close_all();
    file_drives[DRIVE_NET] = &net_drive_ops;
    rom_image_reset();
    CardTest::TearDown();
  }
  void write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(source_ + "/" + name).parent_path());
    std::ofstream(source_ + "/" + name, std::ios::binary) << bytes;
  }
  // Builds the source folder and installs the image.
  void build_and_install() {
    // An ASSERT here returns only from this helper; the caller keeps going, so a failed build also
    // shows in its later checks.
    std::string out = base_ + "/image.bin";
    ASSERT_EQ(run_builder({"--out", out, source_}), 0);
    std::string image = slurp(out);
    install(std::vector<uint8_t>(image.begin(), image.end()));
  }
  std::string source_;
};

}  // namespace

TEST_F(RomTest, ListingAndLookupsOnABuiltImage) {
  write("top.txt", "top file");
  write("_init.py", "x = 1\n");
  write(".dot", "");
  write("lib/velkaui.mpy", std::string(300, 'v'));
  write("lib/pyhelp/help/index", "=GETTING STARTED\n");
  write("sounds/tune.vgz", std::string(95, '\x1f'));
  build_and_install();
  ASSERT_TRUE(romfs_image_ok());

  // Image order is byte order of the names; nothing is hidden.
  bool ok;
  Listed root = list("/", &ok);
  ASSERT_TRUE(ok);
  // Byte order puts '.' (0x2E) before '_' (0x5F) before the lowercase letters, so the dot file
  // comes first.
  EXPECT_EQ(root.names, (std::vector<std::string>{".dot", "_init.py", "lib", "sounds", "top.txt"}));
  EXPECT_EQ(root.folders, (std::vector<int>{0, 0, 1, 1, 0}));
  EXPECT_EQ(root.sizes[4], 8u);
  // A folder entry reports size 0.
  EXPECT_EQ(root.sizes[2], 0u);

  // For listing, a missing leading slash, a trailing slash and doubled slashes all name the same
  // folder; romfs_find_path below is stricter.
  EXPECT_EQ(list("lib").names, list("/lib/").names);
  EXPECT_EQ(list("//lib//pyhelp").names, (std::vector<std::string>{"help"}));
  list("LIB", &ok);
  EXPECT_FALSE(ok) << "letter case counts in /rom";
  list("/nothing", &ok);
  EXPECT_FALSE(ok);

  const uint8_t* data;
  uint32_t size;
  ASSERT_TRUE(romfs_find_path("/top.txt", &data, &size));
  EXPECT_EQ(bytes_of(data, size), "top file");
  ASSERT_TRUE(romfs_find_path("/lib/pyhelp/help/index", &data, &size));
  EXPECT_EQ(bytes_of(data, size), "=GETTING STARTED\n");
  ASSERT_TRUE(romfs_find_file("sounds", "tune.vgz", &data, &size));
  EXPECT_EQ(size, 95u);
  EXPECT_TRUE(romfs_find_path("/.dot", &data, &size));
  EXPECT_EQ(size, 0u);
  // Path lookups need a leading slash and no trailing one, and match letter case exactly.
  EXPECT_FALSE(romfs_find_path("/lib/", &data, &size));
  EXPECT_FALSE(romfs_find_path("top.txt", &data, &size));
  EXPECT_FALSE(romfs_find_path("/lib", &data, &size)) << "a folder is not a file";
  EXPECT_FALSE(romfs_find_path("/TOP.TXT", &data, &size));
  // A 130-byte component cannot match any name, so the lookup fails before it reaches "x".
  EXPECT_FALSE(romfs_find_path(("/" + std::string(130, 'a') + "/x").c_str(), &data, &size));
}

TEST_F(RomTest, CopyOutWritesTheFileOrNothing) {
  std::string big(700, 'b');
  // The bytes cycle through 0 to 255, so a copy that drops or shifts any byte fails the
  // comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i);
  write("lib/big.bin", big);
  build_and_install();

  EXPECT_EQ(rom_copy_out("/lib", "big.bin", "SD:/big.bin"), FILE_OK);
  EXPECT_EQ(slurp(host("big.bin")), big);
  EXPECT_EQ(rom_copy_out("/lib", "missing.bin", "SD:/missing.bin"), FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(host("missing.bin")));
  // A target folder missing on the card gives FILE_FAILED; FILE_NOT_FOUND is kept for a missing
  // source.
  EXPECT_EQ(rom_copy_out("/lib", "big.bin", "SD:/nofolder/big.bin"), FILE_FAILED);

  // A drive whose close fails keeps no target; nor does one whose write fails.
  memory_drive::reset();
  file_drives[DRIVE_NET] = &memory_drive::ops;
  memory_drive::fail_close = true;
  EXPECT_EQ(rom_copy_out("/lib", "big.bin", "NET:/b"), FILE_FAILED);
  EXPECT_FALSE(memory_drive::files.count("/b"));
  memory_drive::reset();
  // Two writes go through before the failure, so it comes part way through the 700 bytes.
  memory_drive::fail_write_after = 2;
  EXPECT_EQ(rom_copy_out("/lib", "big.bin", "NET:/c"), FILE_FAILED);
  EXPECT_FALSE(memory_drive::files.count("/c"));
  // No file handle is left open after either failure.
  EXPECT_EQ(file_open_mask, 0);
}

TEST_F(RomTest, TheBuiltInImageHoldsTheRomFolder) {
  uint32_t size;
  // The built-in image must start with the three marker bytes and fit within the capacity.
  const uint8_t* builtin = builtin_rom_locate(&size);
  ASSERT_GT(size, 3u);
  EXPECT_EQ(memcmp(builtin, "\xD2\xCD\x31", 3), 0);
  EXPECT_LE(size, ROM_CAPACITY);
  uint32_t capacity = 0;
  uint8_t* area = rom_image_for_python(&capacity);
  // All three ways of reading the capacity must agree on 0x26000 bytes.
  EXPECT_EQ(capacity, 0x26000u);
  EXPECT_EQ(rom_image_capacity(), 0x26000u);
  EXPECT_EQ(rom_capacity_const(), 0x26000u);
  EXPECT_EQ(memcmp(area, builtin, size), 0);
  // Past the copied image, the buffer holds 0xFF up to its last byte.
  EXPECT_EQ(area[size], 0xFF);
  EXPECT_EQ(area[ROM_BUFFER_SIZE - 1], 0xFF);

  std::vector<std::string> help = list("/lib/pyhelp/help").names;
  for (const char* name : {"files.txt", "help.txt", "index"})
    EXPECT_NE(std::find(help.begin(), help.end(), name), help.end()) << name;
  // Every file of the source folder is in the image: data files with the same
  // bytes, Python sources compiled under their .mpy names.
  int files = 0;
  // Python sources are checked only for presence under their .mpy name, since the image holds them
  // compiled; other files must match byte for byte.
  for (const auto& entry : fs::recursive_directory_iterator(ROM_SOURCE_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::string path = "/" + fs::relative(entry.path(), ROM_SOURCE_DIR).string();
    bool source = entry.path().extension() == ".py";
    if (source) path = path.substr(0, path.size() - 3) + ".mpy";
    const uint8_t* data;
    uint32_t length;
    ASSERT_TRUE(romfs_find_path(path.c_str(), &data, &length)) << path;
    if (!source) {
      EXPECT_EQ(bytes_of(data, length), slurp(entry.path())) << path;
    }
    ++files;
  }
  EXPECT_GE(files, 3);
}

// help(): every topic line of the index (names, a TAB, a title) leads to the
// file of its first name, every topic file is reached from the index, and the
// topics are the manual's whole list.
TEST_F(RomTest, EveryHelpTopicOfTheIndexHasItsFile) {
  const uint8_t* data;
  uint32_t size;
  ASSERT_TRUE(romfs_find_path("/lib/pyhelp/help/index", &data, &size));
  std::string index = bytes_of(data, size);
  std::set<std::string> topics, names;
  size_t at = 0;
  while (at < index.size()) {
    size_t end = index.find('\n', at);
    if (end == std::string::npos) end = index.size();
    std::string line = index.substr(at, end - at);
    at = end + 1;
    // Empty lines and lines starting with '=' are skipped as spacing or headings, not topics.
    if (line.empty() || line[0] == '=') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << "no title: " << line;
    // The topic is the first name, ending at a space before the TAB or at the TAB itself; "a
    // b\tTitle" gives "a".
    std::string first = line.substr(0, line.find(' ') < tab ? line.find(' ') : tab);
    topics.insert(first);
    // Splits everything before the TAB at spaces; each name may appear only once across the whole
    // index.
    for (size_t from = 0; from < tab;) {
      size_t space = line.find(' ', from);
      if (space == std::string::npos || space > tab) space = tab;
      EXPECT_TRUE(names.insert(line.substr(from, space - from)).second) << "named twice: " << line;
      from = space + 1;
    }
    std::string file = "/lib/pyhelp/help/" + first + ".txt";
    const uint8_t* text;
    uint32_t length;
    EXPECT_TRUE(romfs_find_path(file.c_str(), &text, &length)) << file;
  }
  for (const std::string& entry : list("/lib/pyhelp/help").names) {
    if (entry == "index") continue;
    ASSERT_GT(entry.size(), 4u);
    // A topic file's name is its topic plus a four-character suffix, ".txt" in the lookup above,
    // which is stripped to find the topic.
    EXPECT_TRUE(topics.count(entry.substr(0, entry.size() - 4))) << entry << " is not in the index";
  }
  const std::set<std::string> manual = {
      "ansi", "skyfort", "builtins", "velka", "velka.beep", "velka.border", "velka.bordercolour", "velka.box",
      "velka.carrier", "velka.charmode", "velka.charset", "velka.cls", "velka.columns", "velka.copychar",
      "velka.defchar", "velka.doublebuffer", "velka.envelope", "velka.fillblock", "velka.fillcells", "velka.frame",
      "velka.get", "velka.hold", "velka.joy", "velka.key", "velka.keydown", "velka.line", "velka.loadc",
      "velka.locate", "velka.menu", "velka.moveblock", "velka.multipen", "velka.netconnect", "velka.palette",
      "velka.pcircle", "velka.pen", "velka.pfill", "velka.play", "velka.pline", "velka.plotchar", "velka.pplot",
      "velka.ppoly", "velka.reset_screen", "velka.resetchar", "velka.resetwifi", "velka.reverse",
      "velka.rom_import", "velka.rom_install", "velka.rowcolours", "velka.run", "velka.saveblock", "velka.say",
      "velka.scroll", "velka.scrollx", "velka.setattrib", "velka.setcycle", "velka.settime", "velka.shush",
      "velka.sound", "velka.soundport", "velka.soundpwm", "velka.sprite", "velka.srq", "velka.timer",
      "velka.traceback", "velka.version", "velka.vgm", "velka.vgmlist", "velka.vgmload", "velka.vgmseek",
      "velka.voices", "velkaui", "pagero", "demos", "editor.keys", "editor.menu", "editor.search", "editor",
      "errors", "files", "filescreen", "game.Shape", "game", "gc", "help", "hexedit", "ifconfig", "input", "json",
      "keys", "machine.I2C", "math", "memory", "menu", "more", "net", "network", "ntptime", "os", "petscii",
      "zorbel", "r.save", "random", "requests", "settings", "shutil", "socket", "sprites", "time", "tnfs", "turtle",
      "umqtt.simple"};
  // The index's topics must be exactly this set, no more and no fewer.
  EXPECT_EQ(topics, manual);
}

TEST_F(RomTest, AnInstalledImageServesUntilReset) {
  write("mine.txt", "installed");
  build_and_install();
  EXPECT_EQ(list("/").names, (std::vector<std::string>{"mine.txt"}));
  // Calling rom_image() only hands back the buffer; the installed image stays until
  // rom_image_reset.
  rom_image();  // later uses do not bring the built-in image back
  EXPECT_EQ(list("/").names, (std::vector<std::string>{"mine.txt"}));
  rom_image_reset();
  std::vector<std::string> names = list("/").names;
  EXPECT_NE(std::find(names.begin(), names.end(), "lib"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "mine.txt"), names.end());
}

TEST_F(RomTest, DamagedImagesAreRefusedCleanly) {
  const uint8_t* data;
  uint32_t size;
  auto file = [](const std::string& name, const std::vector<uint8_t>& records) {
    return record(ROMFS_KIND_FILE, named(name, records));
  };
  std::vector<uint8_t> good_file = file("a", record(ROMFS_KIND_DATA, text("AAA")));

  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } refused[] = {
      {"empty area", {}},
      {"wrong kind", record(7, good_file)},
      {"header longer than the area", [] {
         std::vector<uint8_t> v;
         number(v, ROMFS_KIND_IMAGE);
         number(v, ROM_CAPACITY);  // runs past 0x26000 from where the payload starts
         return v;
       }()},
      {"number that never ends", std::vector<uint8_t>(8, 0xFF)},
      {"number above 32 bits", {0x90, 0x80, 0x80, 0x80, 0x00, 0x00}},
  };
  // In the last case, groups 0x10, 0, 0, 0, 0 make 0x10 × 2^28 = 2^32, one past the largest 32-bit
  // value; in the case before, eight 0xFF bytes never clear the continuation bit.
  for (const Case& c : refused) {
    std::vector<uint8_t> image = c.image;
    uint8_t* area = rom_image();
    // Zeros, not 0xFF, fill the area here, so each damaged header is read against zero bytes after
    // it.
    memset(area, 0, ROM_BUFFER_SIZE);
    if (!image.empty()) memcpy(area, image.data(), image.size());
    EXPECT_FALSE(romfs_image_ok()) << c.what;
    bool ok = true;
    list("/", &ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(romfs_find_path("/a", &data, &size)) << c.what;
  }

  // A record inside that claims more than its folder holds ends the walk.
  std::vector<uint8_t> broken = good_file;
  // This file record sits after the good file inside the image record, and its 127-byte length
  // reaches past the two bytes that actually follow.
  broken.push_back(ROMFS_KIND_FILE);
  broken.push_back(0x7F);  // 127 bytes of payload that are not there
  broken.push_back(1);
  broken.push_back('b');
  install(record(ROMFS_KIND_IMAGE, broken));
  ASSERT_TRUE(romfs_image_ok());
  bool ok = true;
  Listed l = list("/", &ok);
  EXPECT_FALSE(ok);
  // Entries before the broken record are still reported, and the listing then fails.
  EXPECT_EQ(l.names, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(romfs_find_path("/a", &data, &size));
  EXPECT_FALSE(romfs_find_path("/b", &data, &size));

  // A name that runs past its record, or longer than 63 bytes, is not listed.
  std::vector<uint8_t> bad_name = {ROMFS_KIND_FILE, 2, 9, 'x'};
  install(record(ROMFS_KIND_IMAGE, bad_name + file(std::string(64, 'n'), {}) + good_file));
  EXPECT_EQ(list("/").names, (std::vector<std::string>{"a"}));
}

TEST_F(RomTest, DataHeldElsewhereMustLieInsideTheImage) {
  // Payload layout: [file "far" -> data at offset 0, size 3][file "out" -> beyond][unknown kind][the bytes]
  auto pointer = [](uint32_t length, uint32_t offset) {
    // A DATA_AT record holds a length and an offset counted from the start of the image payload.
    std::vector<uint8_t> p;
    number(p, length);
    number(p, offset);
    return record(ROMFS_KIND_DATA_AT, p);
  };
  std::vector<uint8_t> payload = record(9, text("XYZ"));  // skipped kind; its payload is data
  // xyz_at is where "XYZ" starts within the payload; the records added later are appended after
  // it, so the offset stays valid.
  size_t xyz_at = payload.size() - 3;
  payload = payload + record(ROMFS_KIND_FILE, named("far", pointer(3, uint32_t(xyz_at))));
  // 0xFFFFFFF0 plus 3 passes 2^32, yet the lookup must treat it as outside the image and give null
  // data and size 0.
  payload = payload + record(ROMFS_KIND_FILE, named("out", pointer(3, 0xFFFFFFF0u)));
  // An unusable pointer followed by inline data: the lookup must give the inline "ok".
  payload = payload + record(ROMFS_KIND_FILE,
                             named("both", pointer(50, 0xFFFFFFFFu) + record(ROMFS_KIND_DATA, text("ok"))));
  install(record(ROMFS_KIND_IMAGE, payload));

  const uint8_t* data;
  uint32_t size;
  ASSERT_TRUE(romfs_find_path("/far", &data, &size));
  EXPECT_EQ(bytes_of(data, size), "XYZ");
  ASSERT_TRUE(romfs_find_path("/out", &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(romfs_find_path("/both", &data, &size));
  EXPECT_EQ(bytes_of(data, size), "ok");
  // Hand-made images list in record order, not sorted, and the kind-9 record is not an entry.
  EXPECT_EQ(list("/").names, (std::vector<std::string>{"far", "out", "both"}));
}

TEST_F(RomTest, TheBuilderRefusesWhatRomCannotHold) {
  std::string out = base_ + "/image.bin";
  // 155648 bytes is 0x26000, the whole capacity, so once record headers are added the image cannot
  // fit; the failed build must leave no output file.
  write("big.bin", std::string(155648, 'x'));
  EXPECT_NE(run_builder({"--out", out, source_}), 0);
  EXPECT_FALSE(fs::exists(out));

  fs::remove(source_ + "/big.bin");
  write("small.bin", std::string(1000, 'x'));
  // A 1000-byte file overflows a 1000-byte limit once headers are counted, but fits within 2000.
  EXPECT_NE(run_builder({"--limit", "1000", "--out", out, source_}), 0);
  EXPECT_EQ(run_builder({"--limit", "2000", "--out", out, source_}), 0);

  // Two folders merge; the same file in both, or a name /rom could not list, is refused.
  std::string second = base_ + "/second";
  fs::create_directories(second + "/lib");
  std::ofstream(second + "/lib/extra.mpy") << "m";
  write("lib/own.txt", "o");
  // Both sources have a lib folder, and their contents merge into one /lib in the image.
  ASSERT_EQ(run_builder({"--out", out, source_, second}), 0);
  std::string image = slurp(out);
  install(std::vector<uint8_t>(image.begin(), image.end()));
  EXPECT_EQ(list("/lib").names, (std::vector<std::string>{"extra.mpy", "own.txt"}));
  std::ofstream(second + "/small.bin") << "again";
  // small.bin, now present in both sources, is refused.
  EXPECT_NE(run_builder({"--out", out, source_, second}), 0);
  fs::remove(second + "/small.bin");
  // A 64-byte name is refused, matching the 63-byte limit the reader keeps.
  write(std::string(64, 'n'), "");
  EXPECT_NE(run_builder({"--out", out, source_}), 0);
}
