// NET: while this build has no network drive: it answers as a server that
// cannot be reached (no request gets an answer, no handle is ever current).
// The network drive's own net_drive_ops takes the place of this file.
#include "firmware/files/file_layer.h"

// Opening is the call that would reach the server, so it answers FILE_NO_ANSWER; since it never
// succeeds, the handle calls below simply report FILE_FAILED.
static FileResult absent_open(uint8_t, const char*, uint8_t) { return FILE_NO_ANSWER; }
// Closing always succeeds, so a caller closing a handle marked for NET: sees no error from this
// drive.
static FileResult absent_close(uint8_t, uint8_t) { return FILE_OK; }
static FileResult absent_read(uint8_t, uint8_t*, uint8_t, uint8_t* got) {
  *got = 0;
  return FILE_FAILED;
}
static FileResult absent_readline(uint8_t, char* buffer, size_t size) {
  // An empty line when the buffer has room; a zero size writes nothing.
  if (size > 0) buffer[0] = 0;
  return FILE_FAILED;
}
static FileResult absent_write(uint8_t, const uint8_t*, uint8_t) { return FILE_FAILED; }
static FileResult absent_println(uint8_t, const char*) { return FILE_FAILED; }
static FileResult absent_seek(uint8_t, int32_t) { return FILE_FAILED; }
static FileResult absent_rewind(uint8_t) { return FILE_FAILED; }
static FileResult absent_available(uint8_t, uint32_t* count) {
  *count = 0;
  return FILE_FAILED;
}
// Every call that names a path answers as the unreachable server does, like absent_open.
static FileResult absent_for_each_line(const char*, LineCallback, void*) { return FILE_NO_ANSWER; }
static FileResult absent_write_lines(const char*, uint8_t, LineProducer, void*) {
  return FILE_NO_ANSWER;
}
static FileResult absent_read_font(const char*, uint8_t, GlyphCallback, void*) {
  return FILE_NO_ANSWER;
}
static FileResult absent_write_font(const char*, uint8_t, uint8_t, GlyphProducer, void*) {
  return FILE_NO_ANSWER;
}
static FileResult absent_list(const char*, DirCallback, void*, char* out_path, size_t out_size,
                              uint8_t) {
  // The listing path is emptied so no text from an earlier listing is left in out_path.
  if (out_size > 0) out_path[0] = 0;
  return FILE_NO_ANSWER;
}
static FileResult absent_path(const char*) { return FILE_NO_ANSWER; }
static FileResult absent_two_paths(const char*, const char*) { return FILE_NO_ANSWER; }
static bool absent_exists(const char*) { return false; }

// Filled by position: each function must stand in the DriveOps slot of its own signature; the four
// one-path slots share absent_path and the two two-path slots share absent_two_paths.
const DriveOps net_drive_ops = {
    absent_open,        absent_close,       absent_read,      absent_readline,
    absent_write,       absent_println,     absent_seek,      absent_rewind,
    absent_available,   absent_for_each_line, absent_write_lines, absent_read_font,
    absent_write_font,  absent_list,        absent_path,      absent_path,
    absent_path,        absent_path,        absent_two_paths, absent_two_paths,
    absent_exists,
};
