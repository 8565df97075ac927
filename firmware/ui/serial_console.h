// The serial console on port 0: whole lines at the Python prompt (diagnostic
// "!" commands, anything else run as Python and answered "READY"), and key lines
// ("!k" and "!reset") in every other key wait.
#pragma once
#include <cstddef>
#include <cstdint>

void console_poll();       // one pass at the prompt: every waiting byte
void console_poll_keys();  // one pass in a key wait: every waiting byte
uint8_t console_key_line_length();  // characters of a key line in progress

void console_dump_screen();             // "!dump"
// Screen dumps asked for by another thread (the script runner). The dump reads
// the shadow and talks to the video board over the firmware's own link, so it
// runs on the firmware thread, at its next key-wait pass (`idle_tasks`,
// `console_poll_keys`, the Python poll): its frames never interleave with the
// firmware's and no reply is taken by the wrong reader.
uint32_t console_ask_dump();                   // a ticket for the dump
bool console_dump_done(uint32_t ticket);       // that dump (or a later one) has run
void console_dump_service();                   // runs a dump that was asked for
void shadow_digests(uint32_t out[8]);   // slots 0, 1, 4, 5, 6, 7 (2 and 3 stay 0)
void modem_flash_bridge(uint32_t idle_limit_ms);
