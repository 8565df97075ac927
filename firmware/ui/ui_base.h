// What the console, dialogs, menu and serial console use of the rest of the
// firmware, in one place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "firmware/system/boot.h"
#include "firmware/system/clock.h"
#include "firmware/system/links.h"
#include "firmware/system/memory.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/net_settings.h"
#include "firmware/net/packet_mode.h"
#include "firmware/net/wifi_info.h"
#include "firmware/sound/songs.h"
#include "firmware/sound/sound_driver.h"
#include "firmware/video/charsets.h"
#include "firmware/video/eighty.h"
#include "firmware/video/screen_ops.h"
#include "firmware/video/screen_shadow.h"
#include "firmware/video/text_screen.h"
#include "firmware/video/video_link.h"
#include "firmware/video/video_senders.h"

// ---- Column mode ------------------------------------------------------------------
inline bool ui_80() { return in_80_columns() != 0; }
