/*
 * Tests the sound driver's frames and its reply reader. CaptureTest cases call one driver function
 * each and compare the frames written to port 3, including calls the driver refuses. Other tests
 * push reply bytes into port 3 and check snd_replies after snd_poll_replies or snd_service.
 * BoardTest cases hand every frame to the emulated board and run its ticks by hand, so replies
 * such as hello and voice records come from the board itself.
 */
#include <functional>
#include <string>

#include "firmware/input/keyboard.h"
#include "firmware/sound/songs.h"
#include "tests/support/sound_fixture.h"

using namespace sound_fixture;

namespace {

struct FrameCase {
  const char* name;
  std::function<void()> call;
  std::vector<Bytes> expected;
};

// Two pairs, 440 Hz for 250 ms and a 125 ms rest, used by the pair cases.
const NotePair kPairs[2] = {{440, 250}, {0, 125}};

TEST_F(CaptureTest, CommandsWriteTheirFrames) {
  // Frames with no payload are written as raw bytes: 0x5C, the type, length 0, then a checksum
  // that brings the sum to 0 mod 256 (0x5C + 0x99 + 0x0B = 0x100). Speech sends only the given
  // count of characters. Pulse rates are scaled by 100 and truncated, so 2.509 gives 250 and
  // 655.36 would need 65536. Voice 2 takes no pulse or glide, and voice 3 no envelope or volume.
  const FrameCase cases[] = {
      {"beep", [] { beep(); }, {frame_of(SND_NOTE, {0, 0x04, 0x17, 0, 0, 0, 75})}},
      {"reset", [] { snd_reset(); }, {{0x5C, 0x99, 0x00, 0x0B}}},
      {"user reset", [] { snd_user_reset(); }, {{0x5C, 0x9A, 0x00, 0x0A}}},
      {"hello", [] { snd_hello(); }, {{0x5C, 0x31, 0x00, 0x73}}},
      {"empty speech", [] { speak_text("", 0); }, {{0x5C, 0x1E, 0x00, 0x86}}},
      {"speech", [] { speak_text("hi there", 2); }, {frame_of(SND_SPEAK, {'h', 'i'})}},
      {"note", [] { snd_note(2, 0x1234, 0x01020304); },
       {frame_of(SND_NOTE, {2, 0x12, 0x34, 1, 2, 3, 4})}},
      {"note off", [] { snd_note_off(1); }, {frame_of(SND_VOICE_OFF, {1})}},
      {"sequence start", [] { snd_start_sequence(2); }, {frame_of(SND_SEQ_START, {2})}},
      {"sequence stop", [] { snd_stop_sequence(0); }, {frame_of(SND_SEQ_STOP, {0})}},
      {"sequence loop", [] { snd_sequence_loop(1, 1); }, {frame_of(SND_SEQ_LOOP, {1, 1})}},
      {"pairs", [] { snd_send_pairs(SND_SEQ_LOAD, 1, kPairs, 2); },
       {frame_of(SND_SEQ_LOAD, {1, 0x01, 0xB8, 0x00, 0xFA, 0, 0, 0x00, 0x7D})}},
      {"no pairs", [] { snd_send_pairs(SND_SEQ_LOAD, 0, kPairs, 0); }, {frame_of(SND_SEQ_LOAD, {0})}},
      {"pulse, rate truncated", [] { snd_pwm(1, 64, 2.509); }, {frame_of(SND_PULSE, {1, 64, 0x00, 0xFA})}},
      {"glide", [] { snd_port(0, 500); }, {frame_of(SND_GLIDE, {0, 0x01, 0xF4})}},
      {"envelope", [] { snd_envelope(2, 10, 300, 128, 1000); },
       {frame_of(SND_ENVELOPE, {2, 0x00, 0x0A, 0x01, 0x2C, 0x80, 0x03, 0xE8})}},
      {"voice volume", [] { snd_voice_volume(2, 77); }, {frame_of(SND_VOICE_VOLUME, {2, 77})}},
      {"master volume", [] { snd_master_volume(9); }, {frame_of(SND_MASTER_VOLUME, {9})}},
      {"board reset", [] { sound_board_reset(); },
       {{0x5C, 0x15, 0x00, 0x8F}, frame_of(SND_SONG_DELETE, {255}), {0x5C, 0x99, 0x00, 0x0B},
        frame_of(SND_MASTER_VOLUME, {255})}},
      // Refused: nothing goes out.
      {"pulse rate too high", [] { EXPECT_EQ(snd_pwm_checked(0, 100, 655.36), 0); }, {}},
      {"pulse rate negative", [] { EXPECT_EQ(snd_pwm_checked(0, 100, -0.01), 0); }, {}},
      {"pulse on the noise voice", [] { EXPECT_EQ(snd_pwm_checked(2, 100, 1.0), 0); }, {}},
      {"pulse width 256", [] { EXPECT_EQ(snd_pwm_checked(1, 256, 1.0), 0); }, {}},
      {"pulse at the top rate", [] { EXPECT_EQ(snd_pwm_checked(0, 255, 655.35), 1); },
       {frame_of(SND_PULSE, {0, 255, 0xFF, 0xFF})}},
      {"glide too long", [] { EXPECT_EQ(snd_port_checked(0, 65536), 0); }, {}},
      {"glide on the noise voice", [] { EXPECT_EQ(snd_port_checked(2, 5), 0); }, {}},
      {"glide at the top", [] { EXPECT_EQ(snd_port_checked(1, 65535), 1); }, {frame_of(SND_GLIDE, {1, 0xFF, 0xFF})}},
      {"envelope of voice 3", [] { snd_envelope(3, 1, 2, 3, 4); }, {}},
      {"volume of voice 3", [] { snd_voice_volume(3, 1); }, {}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    captured.clear();
    // Each case starts from an empty capture, so the expected list holds only that call's frames.
    // An empty list means the call was refused silently.
    c.call();
    EXPECT_EQ(frames(), c.expected);
  }
}

TEST_F(CaptureTest, LongestTextsAndPairListsAreCutToOneFrame) {
  std::string text(300, 'a');
  // 300 characters are cut to a 255-byte payload.
  speak_text(text.c_str(), text.size());
  NotePair many[70] = {};
  snd_send_pairs(SND_SEQ_APPEND, 0, many, 70);
  auto f = frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0][2], 255);
  // 70 pairs are cut to 63, a length byte of 4 * 63 + 1 = 253.
  EXPECT_EQ(f[1][2], 4 * 63 + 1);
}

TEST_F(CaptureTest, SpeechFinishedFollowsTheTextAndTheBoardsEvent) {
  speak_text("", 0);
  // With no text there is nothing to wait for, so speech counts as finished at once.
  EXPECT_EQ(speech_busy(nullptr), 1);
  speak_text("hello", 5);
  uint8_t reason = 0xEE;
  // After real text, speech stays busy until the board's speech-ended event, whose reason byte is
  // passed back through the pointer.
  EXPECT_EQ(speech_busy(&reason), 0);
  push_reply(frame_of(SND_REPLY_EVENT, {SND_EVENT_SPEECH_ENDED, 4}));
  EXPECT_EQ(speech_busy(&reason), 1);
  EXPECT_EQ(reason, 4);
}

TEST_F(CaptureTest, KeyClickPlaysOncePerRequest) {
  key_click_request.store(1);
  key_click_service();
  key_click_service();
  // One request clicks on voices 0 and 2 and clears itself, so the second service call sends
  // nothing.
  EXPECT_EQ(frames(), (std::vector<Bytes>{frame_of(SND_NOTE, {0, 0x03, 0xE7, 0, 0, 0, 10}),
                                          frame_of(SND_NOTE, {2, 0x03, 0xE7, 0, 0, 0, 10})}));
  EXPECT_EQ(key_click_request.load(), 0);
}

TEST_F(CaptureTest, ReaderSkipsNoiseCountsBadSumsAndIgnoresShortReplies) {
  // Noise before a frame is dropped without a count.
  push_reply({0x00, 0x13, 0xFF});
  // The noise bytes hold no frame start and are skipped without being counted as bad.
  push_reply(frame_of(SND_REPLY_EVENT, {SND_EVENT_SONG_ENDED, SONG_BAD}));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.song_ended, 1);
  EXPECT_EQ(snd_replies.song_end_reason, SONG_BAD);
  // This event's payload stops after the reason, so the song id falls back to 255.
  EXPECT_EQ(snd_replies.song_end_id, 255);  // the event did not name the song
  EXPECT_EQ(snd_bad_reply_count(), 0u);

  push_reply(frame_of(SND_REPLY_EVENT, {SND_EVENT_SONG_ENDED, SONG_STOPPED, 7}));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.song_end_reason, SONG_STOPPED);
  EXPECT_EQ(snd_replies.song_end_id, 7);

  // A damaged position reply is counted and changes nothing.
  Bytes bad = frame_of(SND_REPLY_POSITION, {1, 3, 0, 0, 0x10, 0});
  // Flipping one payload bit breaks the checksum: the frame is counted once and its values are
  // ignored.
  bad[5] ^= 0x40;
  push_reply(bad);
  // Too short for its type: read, but ignored.
  push_reply(frame_of(SND_REPLY_POSITION, {1, 3, 0, 0, 0x10}));
  push_reply(frame_of(SND_REPLY_UPLOADED, {1, 0, 0, 0, 0, 5, 0, 0, 0}));
  snd_poll_replies();
  EXPECT_EQ(snd_bad_reply_count(), 1u);
  EXPECT_EQ(snd_replies.position_ready, 0);
  EXPECT_EQ(snd_replies.upload_done, 0);

  push_reply(frame_of(SND_REPLY_POSITION, {1, 3, 0x00, 0x01, 0x10, 0x20}));
  push_reply(frame_of(SND_REPLY_UPLOADED, {9, 4, 0, 0, 0x30, 0x39, 0, 0, 0x01, 0x02}));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.position_ready, 1);
  EXPECT_EQ(snd_replies.playing, 1);
  EXPECT_EQ(snd_replies.position_song, 3);
  // Multi-byte fields are read high byte first: 0x00011020 ms, length 0x3039 = 12345 and loop
  // 0x0102 = 258.
  EXPECT_EQ(snd_replies.position_ms, 0x11020u);
  EXPECT_EQ(snd_replies.upload_done, 1);
  EXPECT_EQ(snd_replies.upload_status, 4);
  EXPECT_EQ(snd_replies.upload_length_ms, 12345u);
  EXPECT_EQ(snd_replies.upload_loop_ms, 258u);
}

TEST_F(CaptureTest, AFrameSplitAcrossPollsIsStillRead) {
  Bytes hello = frame_of(SND_REPLY_HELLO, {3, 1, 34, 0, 0});
  // These four bytes end partway through the frame. The reader keeps the partial frame between
  // polls and completes it on the next one.
  push_reply(Bytes(hello.begin(), hello.begin() + 4));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.hello_seen, 0);
  push_reply(Bytes(hello.begin() + 4, hello.end()));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.hello_seen, 1);
}

TEST_F(CaptureTest, ListRepliesWithoutADestinationAreDropped) {
  push_reply(frame_of(SND_REPLY_SONGS, {0, 2, 0x80, 0, 1, 5, 0, 0, 0, 9, 0, 0, 0, 10}));
  push_reply(frame_of(SND_REPLY_VOICES, {0, 1, 1, 0, 5, 0, 0, 0x10, 0, 200, 128}));
  push_reply(frame_of(SND_REPLY_HELLO, {3, 1, 34, 0, 0}));
  snd_poll_replies();
  EXPECT_EQ(snd_replies.song_list_done, 0);
  EXPECT_EQ(snd_replies.voice_list_done, 0);
  // List replies are stored only into a registered destination. With none they are skipped whole,
  // so the hello after them is still found.
  EXPECT_EQ(snd_replies.hello_seen, 1);  // the reader kept in step
  EXPECT_EQ(snd_bad_reply_count(), 0u);
}

TEST_F(CaptureTest, CreditCountsOnlyForTheStreamOrTheUpload) {
  snd_replies.stream_state = STREAM_UPLOAD;
  push_reply(frame_of(SND_REPLY_CREDIT, {9, 0x01, 0x00}));
  push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x00, 0x10}));
  snd_poll_replies();
  // During an upload every credit counts, whatever its id: 0x100 + 0x10 = 0x110.
  EXPECT_EQ(snd_replies.credit, 0x110u);

  snd_replies = SoundReplies{};
  snd_replies.stream_state = STREAM_FILE;
  snd_replies.stream_id = 2;
  push_reply(frame_of(SND_REPLY_CREDIT, {1, 0x01, 0x00}));  // an old stream's credit
  push_reply(frame_of(SND_REPLY_CREDIT, {2, 0x00, 0x20}));
  snd_poll_replies();
  // A file stream counts only credit for its current id, here 2.
  EXPECT_EQ(snd_replies.credit, 0x20u);

  snd_replies = SoundReplies{};
  push_reply(frame_of(SND_REPLY_CREDIT, {0, 0x00, 0x20}));  // no stream at all
  snd_poll_replies();
  // With no stream or upload under way, credit is discarded.
  EXPECT_EQ(snd_replies.credit, 0u);
}

TEST_F(CaptureTest, StreamChunkCarriesTheStreamIdAndSpendsCredit) {
  snd_replies.stream_id = 5;
  snd_replies.credit = 3;
  const uint8_t data[4] = {1, 2, 3, 4};
  song_stream_chunk(data, 4);
  EXPECT_EQ(frames(), (std::vector<Bytes>{frame_of(SND_SONG_DATA, {5, 1, 2, 3, 4})}));
  // Sending four bytes with three credits leaves 0 rather than going below zero.
  EXPECT_EQ(snd_replies.credit, 0u);
}

TEST_F(CaptureTest, QueryWithoutAnAnswerGivesUp) {
  VoiceStatus records[4];
  uint8_t source = 0xEE;
  EXPECT_EQ(voices_status(&source, records, 4), 0);
  EXPECT_EQ(frames(), (std::vector<Bytes>{frame_of(SND_VOICES, {})}));
  // With no reply the query returns 0 and drops its pointer to records, so a late list reply finds
  // no destination.
  EXPECT_EQ(snd_replies.voice_list, nullptr);  // unregistered again
}

TEST_F(BoardTest, HelloAfterARebootResendsTheVoiceSettingsOnce) {
  snd_pwm(0, 40, 1.5);
  snd_pwm(1, 200, 0);
  snd_port(1, 300);
  snd_envelope(1, 5, 6, 100, 7);
  snd_voice_volume(2, 90);
  snd_master_volume(120);
  snd_user_reset();  // the board restarts at its power-on settings and says hello
  Tick(1);
  EXPECT_EQ(EmuSoundVoiceState(1).width, 128);
  captured.clear();

  // The hello after the reboot triggers a resend of the stored settings: pulse and glide for
  // voices 0 and 1, envelope and volume for voices 0 to 2, then master volume. Settings never
  // changed go back at their defaults.
  snd_service();
  std::vector<Bytes> expected = {
      frame_of(SND_PULSE, {0, 40, 0, 150}),  frame_of(SND_GLIDE, {0, 0, 0}),
      frame_of(SND_PULSE, {1, 200, 0, 0}),   frame_of(SND_GLIDE, {1, 0x01, 0x2C}),
      frame_of(SND_ENVELOPE, {0, 0, 0, 0, 0, 255, 0, 0}), frame_of(SND_VOICE_VOLUME, {0, 255}),
      frame_of(SND_ENVELOPE, {1, 0, 5, 0, 6, 100, 0, 7}), frame_of(SND_VOICE_VOLUME, {1, 255}),
      frame_of(SND_ENVELOPE, {2, 0, 0, 0, 0, 255, 0, 0}), frame_of(SND_VOICE_VOLUME, {2, 90}),
      frame_of(SND_MASTER_VOLUME, {120}),
  };
  EXPECT_EQ(frames(), expected);
  Tick(1);
  // The rate of 1.5 was sent as 150, and the glide time of 300 sits in the upper 16 bits.
  EXPECT_EQ(EmuSoundVoiceState(0).glide_rate & 0xFFFF, 150u);  // the sweep rate is back
  EXPECT_EQ(EmuSoundVoiceState(1).width, 200);
  EXPECT_EQ(EmuSoundVoiceState(1).glide_rate >> 16, 300u);
  EXPECT_EQ(EmuSoundMasterVolume(), 120);

  captured.clear();
  snd_service();
  // A resend follows each hello only once, so a second pass with no new hello sends nothing.
  EXPECT_TRUE(captured.empty());  // one hello, one resend
}

TEST_F(BoardTest, BoardResetRestoresTheDefaultsForTheNextHello) {
  snd_pwm(0, 40, 1.5);
  snd_master_volume(12);
  // The board reset also returns the stored settings to their defaults. The next hello therefore
  // resends width 128 and master volume 255, not the values set before.
  sound_board_reset();
  snd_hello();
  captured.clear();
  snd_service();
  auto f = frames();
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[0], frame_of(SND_PULSE, {0, 128, 0, 0}));
  EXPECT_EQ(f[10], frame_of(SND_MASTER_VOLUME, {255}));
}

TEST_F(BoardTest, VoicesStatusReadsTheBoardsRecords) {
  SoundBoardStats before;
  EmuSoundBoardStats(&before);
  snd_note(0, 440, 1000);
  Tick(2);
  VoiceStatus records[4] = {};
  uint8_t source = 0xEE;
  // The board returns three records, one per voice, even with room for four; two slots take two.
  ASSERT_EQ(voices_status(&source, records, 4), 3);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(records[0].flags & 3, 3);  // sounding, gate on
  EXPECT_NEAR(records[0].hz100 / 100.0, 440.0, 2.0);
  EXPECT_EQ(records[0].width, 128);
  EXPECT_EQ(records[2].width, 128);

  VoiceStatus two[2] = {};
  EXPECT_EQ(voices_status(nullptr, two, 2), 2);
  EXPECT_EQ(snd_bad_reply_count(), 0u);
  SoundBoardStats stats;
  EmuSoundBoardStats(&stats);
  // Three good frames reached the board (the note and the two queries), and none were bad or
  // stray.
  EXPECT_EQ(stats.good - before.good, 3u);
  EXPECT_EQ(stats.bad, before.bad);
  EXPECT_EQ(stats.stray, before.stray);
}


}  // namespace
