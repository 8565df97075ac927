// The TNFS client against the test server through the real emulated modem:
// mounting, sessions after a reconnect, late and lost replies, try-again
// answers, oversized replies and the limits checked before sending.
#include "firmware/net/tnfs.h"

#include <string>

#include "tests/support/tnfs_fixture.h"

namespace net_test {
namespace {

// Builds a raw STAT and calls tnfs_transact with a caller-chosen wait. This lets tests use short
// time-outs and read the server's status byte, which tnfs_stat does not expose.
FileResult Stat(const char* path, uint8_t* status, uint32_t timeout_ms) {
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_STAT);
  tnfs_request_add_text(&request, path);
  return tnfs_transact(&request, status, timeout_ms);
}

TEST(TnfsRequest, BuildsLittleEndianAndRefusesOverlongRequests) {
  TnfsRequest request;
  tnfs_request_begin(&request, TNFS_LSEEK);
  tnfs_request_add_byte(&request, 5);
  tnfs_request_add_u16(&request, 0x1234);
  tnfs_request_add_u32(&request, 0xA1B2C3D4u);
  // 3 bytes ahead of the command byte, the command byte, then 1 + 2 + 4 argument bytes: 11.
  EXPECT_EQ(tnfs_request_length(&request), 11);
  // Offset 3 holds the command byte. The u16 and u32 follow low byte first.
  EXPECT_EQ(Bytes(request.bytes + 3, 8), std::string("\x25\x05\x34\x12\xD4\xC3\xB2\xA1", 8));
  std::string filler(251, 'x');
  // 11 + 244 = 255, the most a request may hold. Only the first 244 filler bytes are added.
  EXPECT_TRUE(tnfs_request_add(&request, filler.data(), 244));  // exactly 255
  // One more byte is refused, and the length stays at 255.
  EXPECT_FALSE(tnfs_request_add_byte(&request, 0));
  EXPECT_EQ(tnfs_request_length(&request), 255);
}

TEST_F(TnfsTest, MountsFirstAndAgainAfterAReconnect) {
  server.Put("f.txt", "abc");
  uint8_t folder = 1;
  uint32_t size = 0;
  // The first call mounts before sending the STAT.
  ASSERT_EQ(tnfs_stat("/f.txt", &folder, &size), FILE_OK);
  EXPECT_EQ(folder, 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(server.Count("MOUNT"), 1);
  uint16_t first_session = tnfs_session_id;
  // The server's SESSION entry matches the id the client took from the mount.
  EXPECT_EQ(server.Count("SESSION"), first_session);

  ASSERT_EQ(tnfs_stat("/", &folder, &size), FILE_OK);
  EXPECT_EQ(folder, 1);
  EXPECT_EQ(server.Count("MOUNT"), 1);  // the session stands

  // After a reconnect the old session is not reused. The next call mounts again and uses the new
  // id.
  Reconnect();
  ASSERT_EQ(tnfs_stat("/f.txt", &folder, &size), FILE_OK);
  EXPECT_EQ(server.Count("MOUNT"), 2);
  EXPECT_NE(tnfs_session_id, first_session);
  EXPECT_EQ(server.Count("SESSION"), tnfs_session_id);  // the new session is used
}

TEST_F(TnfsTest, StatusesMapToFileResults) {
  server.Put("a/b.txt", "x");
  EXPECT_EQ(tnfs_stat("/missing", nullptr, nullptr), FILE_NOT_FOUND);
  uint8_t status = 0xFF;
  ASSERT_EQ(tnfs_path_request(TNFS_MKDIR, "/a", &status), FILE_OK);
  EXPECT_EQ(status, TNFS_EEXIST);
  EXPECT_EQ(tnfs_status_result(status), FILE_EXISTS);
  uint8_t fd = 0;
  // FILE_OK only says the exchange worked. The server's refusal arrives in status.
  ASSERT_EQ(tnfs_open("/a/b.txt", TNFS_OPEN_WRITE_NEW, &fd, &status), FILE_OK);
  EXPECT_EQ(status, TNFS_EEXIST);
  for (auto [status_in, result] : {std::pair{0, FILE_OK}, {2, FILE_NOT_FOUND}, {11, FILE_EXISTS},
                                   {14, FILE_BAD_NAME}, {21, FILE_BAD_NAME}, {33, FILE_END},
                                   {1, FILE_FAILED}, {23, FILE_FAILED}})
    EXPECT_EQ(tnfs_status_result(static_cast<uint8_t>(status_in)), result) << status_in;
}

TEST_F(TnfsTest, FileCommandsReadWriteSeekAndClose) {
  uint8_t fd = 0, status = 0;
  ASSERT_EQ(tnfs_open("/new.bin", TNFS_OPEN_WRITE, &fd, &status), FILE_OK);
  ASSERT_EQ(status, TNFS_OK);
  std::string data;
  for (int i = 0; i < 700; ++i) data.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(tnfs_write(fd, U8(data), static_cast<uint32_t>(data.size())), FILE_OK);
  // Writes go out in pieces of at most 248 bytes.
  EXPECT_EQ(server.Count("WRITE"), 3);  // 248 + 248 + 204
  EXPECT_EQ(tnfs_close(fd, TNFS_WAIT_MS), FILE_OK);
  EXPECT_EQ(server.Get("new.bin"), data);

  ASSERT_EQ(tnfs_open("/new.bin", TNFS_OPEN_READ, &fd, &status), FILE_OK);
  uint32_t at = 0;
  // 700 − 100 = 600.
  EXPECT_EQ(tnfs_lseek(fd, TNFS_SEEK_END, -100, &at), FILE_OK);
  EXPECT_EQ(at, 600u);
  uint8_t buffer[512];
  uint16_t got = 0;
  // 512 bytes are asked for, and the 100 left before the end come back.
  EXPECT_EQ(tnfs_read(fd, buffer, 512, &got), FILE_OK);
  EXPECT_EQ(Bytes(buffer, got), data.substr(600));
  EXPECT_EQ(tnfs_read(fd, buffer, 512, &got), FILE_END);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(tnfs_close(fd, TNFS_WAIT_MS), FILE_OK);
  // A second close of the same fd is refused by the server.
  EXPECT_EQ(tnfs_close(fd, TNFS_WAIT_MS), FILE_FAILED);  // no longer open on the server
  EXPECT_EQ(server.Count("OPEN_FILES"), 0);
}

TEST_F(TnfsTest, ALateReplyIsSkippedWithItsData) {
  server.Put("f.txt", "late");
  uint8_t status = 0xFF;
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);  // mounted
  server.Ask("hold");
  // The server holds this reply back, so the 300 ms wait ends with no answer.
  EXPECT_EQ(Stat("/f.txt", &status, 300), FILE_NO_ANSWER);  // its reply comes later
  EXPECT_EQ(tnfs_drain, 0);  // nothing of it had come
  // The held STAT reply (22 bytes of data) arrives first and is passed over.
  uint8_t folder = 0;
  // folder is 1, so this answer is the one for "/", not the held reply for f.txt.
  EXPECT_EQ(tnfs_stat("/", &folder, nullptr), FILE_OK);
  EXPECT_EQ(folder, 1);
  uint32_t size = 0;
  EXPECT_EQ(tnfs_stat("/f.txt", nullptr, &size), FILE_OK);
  EXPECT_EQ(size, 4u);
}

TEST_F(TnfsTest, ALostReplyGivesNoAnswerAndTheNextRequestWorks) {
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
  // The server discards the next reply entirely.
  server.Ask("drop");
  uint8_t status = 0xFF;
  EXPECT_EQ(Stat("/", &status, 300), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
}

TEST_F(TnfsTest, AReplyCutShortIsDrainedBeforeTheNextRequest) {
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
  server.Ask("cut 3");
  uint8_t status = 0xFF;
  // Only 3 bytes of the reply arrive. tnfs_drain records that the rest of it is still owed.
  EXPECT_EQ(Stat("/", &status, 300), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_drain, 1);
  uint8_t folder = 0;
  // The next request first drains the remainder, then gets its own reply, and clears the flag.
  EXPECT_EQ(tnfs_stat("/", &folder, nullptr), FILE_OK);
  EXPECT_EQ(folder, 1);
  EXPECT_EQ(tnfs_drain, 0);
}

TEST_F(TnfsTest, TryAgainIsRetriedTwiceThenGivesUp) {
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
  // reset zeroes the server's counts, so STAT counts only the tries below.
  server.Ask("reset");
  // Two try-again answers, then a normal reply: three STATs in all.
  server.Ask("eagain 2 20");
  uint8_t folder = 0;
  EXPECT_EQ(tnfs_stat("/", &folder, nullptr), FILE_OK);  // the third try is served
  EXPECT_EQ(folder, 1);
  EXPECT_EQ(server.Count("STAT"), 3);

  server.Ask("reset");
  server.Ask("eagain 3 20");
  // Three try-again answers use up every try.
  EXPECT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_FAILED);
  EXPECT_EQ(server.Count("STAT"), 3);
  EXPECT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);  // in step again
}

TEST_F(TnfsTest, AnOversizedReadReplyIsDrainedAndRefused) {
  server.Put("f.txt", "0123456789");
  uint8_t fd = 0, status = 0;
  ASSERT_EQ(tnfs_open("/f.txt", TNFS_OPEN_READ, &fd, &status), FILE_OK);
  // The server answers the next read with more data than was asked for.
  server.Ask("oversize");
  uint8_t buffer[16] = {};
  uint16_t got = 99;
  // The excess reply is refused as a whole: got is 0 and nothing is kept.
  EXPECT_EQ(tnfs_read(fd, buffer, 5, &got), FILE_FAILED);
  EXPECT_EQ(got, 0);
  uint32_t at = 0;
  // The next request getting its own answer shows the oversized reply was drained.
  EXPECT_EQ(tnfs_lseek(fd, TNFS_SEEK_SET, 2, &at), FILE_OK);  // the stream is in step
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(tnfs_read(fd, buffer, 3, &got), FILE_OK);
  EXPECT_EQ(Bytes(buffer, got), "234");
}

TEST_F(TnfsTest, OverlongPathsAreRefusedWithoutSending) {
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
  server.Ask("reset");
  // 251 characters is one over the STAT limit.
  std::string path = "/" + std::string(250, 'p');  // 251 characters
  uint8_t status = 0, fd = 0;
  EXPECT_EQ(tnfs_stat(path.c_str(), nullptr, nullptr), FILE_BAD_NAME);
  // OPEN's limit on the path is lower than STAT's: 247 characters are already refused.
  EXPECT_EQ(tnfs_open(path.substr(0, 247).c_str(), TNFS_OPEN_READ, &fd, &status), FILE_BAD_NAME);
  EXPECT_EQ(server.Count("STAT") + server.Count("OPEN"), 0);
  // 250 characters still go out.
  EXPECT_EQ(tnfs_stat(path.substr(0, 250).c_str(), nullptr, nullptr), FILE_NOT_FOUND);
}

TEST_F(TnfsTest, BreakStopsAWaitOnlyWhenAllowed) {
  ASSERT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_OK);
  // A Break already waiting in the key buffer ends the wait early with FILE_STOPPED.
  key_buffer_put(KEY_BREAK);
  server.Ask("drop");
  uint8_t status = 0;
  EXPECT_EQ(Stat("/", &status, 3000), FILE_STOPPED);
  EXPECT_TRUE(key_buffer_contains(KEY_BREAK));  // looked at, not taken
  // With breaks disallowed, the same wait runs to its time-out.
  tnfs_break_allowed = 0;
  server.Ask("drop");
  EXPECT_EQ(Stat("/", &status, 700), FILE_NO_ANSWER);
  // The flag is a global, so it is put back for the tests that follow.
  tnfs_break_allowed = 1;
}

TEST_F(TnfsTest, ProbeTellsATnfsServer) {
  // True only when a TNFS server answers over the connection.
  EXPECT_TRUE(tnfs_probe());
  ASSERT_TRUE(net_hang_up());
  EXPECT_FALSE(tnfs_probe());
}

TEST_F(TnfsTest, EveryCallGivesNoAnswerWithoutAConnection) {
  ASSERT_TRUE(net_hang_up());
  uint8_t status = 0, fd = 0, buffer[4];
  uint16_t got = 0;
  // Each call checks the connection first and sends nothing without one.
  EXPECT_EQ(tnfs_mount(), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_stat("/", nullptr, nullptr), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_open("/f", TNFS_OPEN_READ, &fd, &status), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_read(1, buffer, 4, &got), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_write(1, buffer, 4), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_close(1, 500), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_lseek(1, 0, 0, nullptr), FILE_NO_ANSWER);
  EXPECT_EQ(tnfs_path_request(TNFS_UNLINK, "/f", &status), FILE_NO_ANSWER);
}

}  // namespace
}  // namespace net_test
