// romfs_build: packs folders into one ROMFS image for /rom.
//
//   romfs_build [--limit BYTES] [--cpp FILE.cpp] [--compile PYKIT] --out IMAGE.bin FOLDER...
//
// With --compile, every .py file is compiled by `PYKIT -c` into the kit's
// compiled format and stored under the .mpy name instead of its source (a
// file that does not compile fails the build).
//
// Each FOLDER's contents become the top of the image (several folders are
// merged; the same file in two of them is an error). Names are stored in byte
// order so that the same folders always give the same image. With --cpp the
// image is also written as the C++ array builtin_rom_image. The image may not
// exceed the limit (default 155 648 bytes, what /rom can hold): a larger one
// fails, and nothing is written.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

constexpr uint32_t kKindImage = 0x14A6B1;
constexpr uint32_t kKindData = 2;
constexpr uint32_t kKindFolder = 4;
constexpr uint32_t kKindFile = 5;
constexpr size_t kNameMax = 63;  // longer names are not listed by the reader

struct Node {
  bool is_folder = false;
  bool compile = false;  // a .py source stored compiled
  std::string source;  // host path of a file
  std::map<std::string, std::unique_ptr<Node>> children;  // byte order
};

std::string compiler;   // --compile: the kit's host runner
std::string scratch;    // where a compiled module is written before it is read

[[noreturn]] void fail(const std::string& text) {
  fprintf(stderr, "romfs_build: %s\n", text.c_str());
  if (!scratch.empty()) remove(scratch.c_str());
  exit(1);
}

bool is_source(const std::string& name) {
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0;
}

void add_folder(Node& into, const std::string& host) {
  DIR* dir = opendir(host.c_str());
  if (dir == nullptr) fail("cannot list " + host + ": " + strerror(errno));
  std::vector<std::string> names;
  while (dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string path = host + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) fail("cannot read " + path + ": " + strerror(errno));
    bool compile = !compiler.empty() && S_ISREG(st.st_mode) && is_source(name);
    std::string stored = compile ? name.substr(0, name.size() - 3) + ".mpy" : name;
    if (stored.size() > kNameMax) fail("name longer than 63 bytes: " + path);
    std::unique_ptr<Node>& slot = into.children[stored];
    if (S_ISDIR(st.st_mode)) {
      if (slot && !slot->is_folder) fail("both a file and a folder: " + path);
      if (!slot) {
        slot = std::make_unique<Node>();
        slot->is_folder = true;
      }
      add_folder(*slot, path);
    } else if (S_ISREG(st.st_mode)) {
      if (slot) fail("given twice: " + path);
      slot = std::make_unique<Node>();
      slot->source = path;
      slot->compile = compile;
    } else {
      fail("neither a file nor a folder: " + path);
    }
  }
}

void put_number(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void put_record(std::vector<uint8_t>& out, uint32_t kind, const std::vector<uint8_t>& payload) {
  put_number(out, kind);
  put_number(out, uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> read_file(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rbe");
  if (f == nullptr) fail("cannot open " + path + ": " + strerror(errno));
  std::vector<uint8_t> data;
  uint8_t piece[65536];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + n);
  if (ferror(f)) fail("cannot read " + path);
  fclose(f);
  return data;
}

// Runs the compiler with an argument vector (no shell), so no file name can
// change what runs.
std::vector<uint8_t> compiled(const std::string& source) {
  pid_t pid = fork();
  if (pid < 0) fail("cannot start " + compiler + ": " + strerror(errno));
  if (pid == 0) {
    const char* args[] = {compiler.c_str(), "-c", source.c_str(), scratch.c_str(), nullptr};
    execv(compiler.c_str(), const_cast<char* const*>(args));
    fprintf(stderr, "romfs_build: cannot run %s: %s\n", compiler.c_str(), strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("cannot wait for " + compiler + ": " + strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("cannot compile " + source);
  std::vector<uint8_t> data = read_file(scratch);
  remove(scratch.c_str());
  return data;
}

std::vector<uint8_t> folder_records(const Node& folder) {
  std::vector<uint8_t> out;
  for (const auto& [name, node] : folder.children) {
    std::vector<uint8_t> payload;
    put_number(payload, uint32_t(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    if (node->is_folder) {
      std::vector<uint8_t> inner = folder_records(*node);
      payload.insert(payload.end(), inner.begin(), inner.end());
      put_record(out, kKindFolder, payload);
    } else {
      put_record(payload, kKindData, node->compile ? compiled(node->source) : read_file(node->source));
      put_record(out, kKindFile, payload);
    }
  }
  return out;
}

void write_all(const std::string& path, const void* data, size_t size) {
  std::string temporary = path + ".part";
  FILE* f = fopen(temporary.c_str(), "wbe");
  if (f == nullptr) fail("cannot write " + path + ": " + strerror(errno));
  bool ok = fwrite(data, 1, size, f) == size;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    remove(temporary.c_str());
    fail("cannot write " + path);
  }
}

std::string as_cpp(const std::vector<uint8_t>& image) {
  std::string text =
      "// Made by romfs_build from the /rom folders; do not edit.\n"
      "#include <cstdint>\n\n"
      "extern const uint8_t builtin_rom_image[];\n"
      "extern const uint32_t builtin_rom_image_size;\n\n"
      "alignas(4) const uint8_t builtin_rom_image[] = {\n";
  char number[8];
  for (size_t i = 0; i < image.size(); ++i) {
    snprintf(number, sizeof number, "%u,", image[i]);
    text += number;
    if (i % 24 == 23) text += '\n';
  }
  text += "\n};\nconst uint32_t builtin_rom_image_size = " + std::to_string(image.size()) + ";\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, cpp_path;
  uint64_t limit = 155648;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--out" || arg == "--cpp" || arg == "--limit" || arg == "--compile") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--out") {
        out_path = value;
      } else if (arg == "--compile") {
        compiler = value;
      } else if (arg == "--cpp") {
        cpp_path = value;
      } else {
        char* end;
        limit = strtoull(value.c_str(), &end, 10);
        if (value.empty() || *end != 0) fail("--limit needs a number of bytes");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      fail("usage: romfs_build [--limit BYTES] [--cpp FILE.cpp] [--compile PYKIT] --out IMAGE.bin FOLDER...");
    } else {
      folders.push_back(arg);
    }
  }
  if (out_path.empty() || folders.empty()) {
    fail("usage: romfs_build [--limit BYTES] [--cpp FILE.cpp] [--compile PYKIT] --out IMAGE.bin FOLDER...");
  }
  if (!compiler.empty()) scratch = out_path + ".module.mpy";
  Node root;
  root.is_folder = true;
  for (const std::string& folder : folders) add_folder(root, folder);
  std::vector<uint8_t> image;
  put_record(image, kKindImage, folder_records(root));
  if (image.size() > limit) {
    fail("the image needs " + std::to_string(image.size()) + " bytes, more than the " +
         std::to_string(limit) + " bytes /rom can hold");
  }
  write_all(out_path, image.data(), image.size());
  if (!cpp_path.empty()) {
    std::string text = as_cpp(image);
    write_all(cpp_path, text.data(), text.size());
  }
  return 0;
}
