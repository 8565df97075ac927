// The window loop on the main thread (SDL2).
#include "front/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boards/video/video_board.h"
#include "emulator/host.h"
#include "emulator/settings.h"
#include "emulator/startup.h"
#include "front/host_keys.h"
#include "emulator/key_events.h"
#include "front/audio.h"
#include "front/settings_menu.h"

namespace {

constexpr int kBorderX = 40;  // 40-column picture; the 80-column border is twice as wide
constexpr int kBorderY = 20;
constexpr int kNarrowW = 400;
constexpr int kWideW = 800;
constexpr int kPictureH = 240;
constexpr int64_t kFrameNs = 16666667;
constexpr uint32_t kOpaque = 0xFF000000u;

std::atomic<uint32_t> window_id{0};  // the loop's window, for posted events
// A quit posted before the loop had its window (a script that ended at once)
// must still end the loop: the flag is checked on every pass.
std::atomic<bool> quit_posted{false};

// Host key events posted by a script thread. They wait here, not in SDL's
// queue, so that none is lost when the script starts before the loop has
// opened its window; the loop takes them at the start of every pass. Never
// torn down: a poster may still run while the process exits.
struct PostedEvents {
  std::mutex lock;
  std::deque<SDL_Event> events;
};
PostedEvents& posted = *new PostedEvents;

// Where the loop rests for events when SDL cannot wait for them itself: with a
// video driver of no window system (dummy, offscreen) SDL_WaitEventTimeout
// looks every millisecond. Posted events, a posted quit and a pause change
// wake it (a pause change wakes every gate).
RestGate& loop_gate = *new RestGate;

bool DriverWaitsForEvents() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// Until an event or for at most ms. The gate is armed at the start of every
// pass, before the events are taken, so nothing posted since is slept through.
void WaitForEvents(int ms) {
  if (DriverWaitsForEvents()) {
    SDL_WaitEventTimeout(nullptr, ms);
  } else if (!SDL_PollEvent(nullptr)) {
    loop_gate.RestUntil(EmuNowNs() + static_cast<int64_t>(ms) * 1000000);
  }
}

void PostToLoop(const SDL_Event& ev) {
  {
    std::lock_guard<std::mutex> hold(posted.lock);
    posted.events.push_back(ev);
  }
  loop_gate.Wake();
  if (window_id.load() != 0) {  // wake a loop that waits for events
    SDL_Event wake;
    std::memset(&wake, 0, sizeof wake);
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  }
}

std::deque<SDL_Event> TakePostedEvents() {
  std::lock_guard<std::mutex> hold(posted.lock);
  std::deque<SDL_Event> out;
  out.swap(posted.events);
  return out;
}

const char kTitle[] = "Zorbel";
const char kTitlePaused[] = "Zorbel (paused)";

void SleepUntilNs(int64_t deadline) {
  int64_t now = EmuNowNs();
  if (deadline > now) std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
}

// The window display's refresh period, when the display mode is known and its
// rate is above 20 Hz.
bool DisplayPeriodNs(SDL_Window* window, int64_t* period) {
  SDL_DisplayMode mode;
  int index = SDL_GetWindowDisplayIndex(window);
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 20) return false;
  *period = 1000000000LL / mode.refresh_rate;
  return true;
}

bool MenuOpen() { return EmuSettingsMenuOpen(); }

// What a picture is made from: which texture, the colour indexes, the palette
// and the border. Two equal notes give the same picture, so it is not made and
// presented again.
void NotePicture(std::vector<uint8_t>& note, uint8_t kind, const uint8_t* indexes, size_t count,
                 const uint32_t* palette, size_t colours, uint32_t border) {
  note.clear();
  note.push_back(kind);
  note.insert(note.end(), indexes, indexes + count);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(palette);
  note.insert(note.end(), p, p + colours * sizeof(uint32_t));
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&border);
  note.insert(note.end(), b, b + sizeof border);
}

void EmuOpenSettingsMenu(SDL_Window* window) {
  EmuReleaseAllHeldKeys();
  EmuBeginSettingsEdit(window);
}

void MenuKey(int action, SDL_Window* window) {
  if (action >= 0) EmuSettingsMenuKey(action, window);
}

void EmuPollGamepad(SDL_GameController* pad) {
  if (!pad) return;
  GamepadState s;
  s.left_x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  s.left_y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  s.south = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A);
  s.east = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B);
  s.dpad_up = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
  s.dpad_down = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.dpad_left = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  s.dpad_right = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  bool lines[5];
  EmuGamepadLines(s, lines);
  for (int i = 0; i < 5; ++i) EmuSetJoystickLine(i, lines[i]);
}

// Fits a stored window position to the first display whose usable area holds
// a quarter of the window, within the window's borders; false when none does
// (the window stays where the system put it).
bool FitPosition(int x, int y, int w, int h, const int borders[4], int* fitted_x, int* fitted_y) {
  const int top = borders[0], left = borders[1], bottom = borders[2], right = borders[3];
  int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) != 0) continue;
    int64_t qx = static_cast<int64_t>(x) + w / 4, qy = static_cast<int64_t>(y) + h / 4;
    if (x < r.x || y < r.y || qx > static_cast<int64_t>(r.x) + r.w || qy > static_cast<int64_t>(r.y) + r.h) continue;
    int nx = std::min(x, r.x + r.w - w - right);
    *fitted_x = std::max(nx, r.x + left);
    int ny = std::min(y, r.y + r.h - h - bottom);
    *fitted_y = std::max(ny, r.y + top);
    return true;
  }
  return false;
}

// Once the window exists its borders are known (with a window manager), and
// the fitted position takes them into account.
void PlaceWindow(SDL_Window* window, int x, int y, int w, int h) {
  int borders[4] = {0, 0, 0, 0};
  if (SDL_GetWindowBordersSize(window, &borders[0], &borders[1], &borders[2], &borders[3]) != 0) {
    borders[0] = borders[1] = borders[2] = borders[3] = 0;
  }
  int nx = 0, ny = 0;
  if (FitPosition(x, y, w, h, borders, &nx, &ny)) SDL_SetWindowPosition(window, nx, ny);
}

// Frame statistics (VELKA_FRAME_STATS).
struct FrameStats {
  bool started = false;
  int64_t period_start = 0;
  int64_t last_present = 0;
  uint32_t last_frame_count = 0;
  uint32_t buckets[4] = {};
  uint32_t presents = 0;
  uint32_t late = 0;
  int64_t longest = 0;
  char pattern[25] = "000000000000000000000000";
};

void FrameStatsAfterPresent(FrameStats& st, SDL_Window* window, int64_t now) {
  int64_t p = kFrameNs;
  DisplayPeriodNs(window, &p);
  uint32_t frames = EmuVideoFrameCount();
  if (!st.started) {
    st.started = true;
    st.period_start = now;
  } else {
    int64_t gap = now - st.last_present;
    if (gap * 2 > p * 3) ++st.late;
    if (gap > st.longest) st.longest = gap;
  }
  uint32_t n = frames - st.last_frame_count;
  st.last_frame_count = frames;
  ++st.buckets[n < 3 ? n : 3];
  std::memmove(st.pattern, st.pattern + 1, 23);
  st.pattern[23] = static_cast<char>('0' + (n < 9 ? n : 9));
  ++st.presents;
  st.last_present = now;
  if (now - st.period_start > 4999999999LL) {
    double average_ms = st.presents ? (now - st.period_start) / 1e6 / st.presents : 0.0;
    std::fprintf(stderr,
                 "frames per refresh: 0:%u 1:%u 2:%u 3+:%u, refresh %.2f ms, late %u, longest %.1f ms, pattern %.24s\n",
                 st.buckets[0], st.buckets[1], st.buckets[2], st.buckets[3], average_ms, st.late, st.longest / 1e6,
                 st.pattern);
    for (uint32_t& b : st.buckets) b = 0;
    st.presents = 0;
    st.late = 0;
    st.longest = 0;
    st.period_start = now;
  }
}

struct WindowParts {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* narrow = nullptr;
  SDL_Texture* wide = nullptr;
  SDL_AudioDeviceID audio = 0;
  SDL_GameController* pad = nullptr;
};

int CloseWindow(WindowParts& w, int result) {
  EmuSetDisplayDrivesFrames(false);
  if (w.audio) SDL_CloseAudioDevice(w.audio);
  if (w.pad) SDL_GameControllerClose(w.pad);
  if (w.narrow) SDL_DestroyTexture(w.narrow);
  if (w.wide) SDL_DestroyTexture(w.wide);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  window_id.store(0);
  if (w.window) SDL_DestroyWindow(w.window);
  SDL_Quit();
  return result;
}

void OpenAudio(WindowParts& w, const EmulatorSettings& settings) {
  if (!settings.sound) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "velka: no sound: %s\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = EmuAudioCallback;
  w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (w.audio == 0) {
    std::fprintf(stderr, "velka: no sound: %s\n", SDL_GetError());
    return;
  }
  EmuAudioSetGain(static_cast<float>(settings.volume) / 100.0f);
  EmuStartAudioProducer();
  SDL_PauseAudioDevice(w.audio, 0);
}

}  // namespace

void EmuComposePicture40(uint32_t* pixels, const uint8_t* indexes, const uint32_t palette[64], uint8_t border) {
  uint32_t border_colour = palette[border & 63] | kOpaque;
  std::fill(pixels, pixels + kNarrowW * kPictureH, border_colour);
  for (int y = 0; y < 200; ++y) {
    uint32_t* out = pixels + static_cast<size_t>(y + kBorderY) * kNarrowW + kBorderX;
    const uint8_t* in = indexes + y * 320;
    for (int x = 0; x < 320; ++x) out[x] = palette[in[x] & 63] | kOpaque;
  }
}

void EmuComposePicture80(uint32_t* pixels, const uint8_t* indexes, const uint32_t palette[16], uint32_t border) {
  std::fill(pixels, pixels + kWideW * kPictureH, border | kOpaque);
  for (int y = 0; y < 200; ++y) {
    uint32_t* out = pixels + static_cast<size_t>(y + kBorderY) * kWideW + 2 * kBorderX;
    const uint8_t* in = indexes + y * 640;
    for (int x = 0; x < 640; ++x) out[x] = palette[in[x] & 15] | kOpaque;
  }
}

bool EmuBorderSize(int* left_right, int* top_bottom) {
  if (left_right) *left_right = kBorderX;
  if (top_bottom) *top_bottom = kBorderY;
  return true;
}

void EmuSaveWindowPosition(SDL_Window* window, EmulatorSettings& settings) {
  if (!window) return;
  uint32_t flags = SDL_GetWindowFlags(window);
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "wayland") == 0) return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  settings.x = x;
  settings.y = y;
  settings.has_position = true;
}

void EmuGrabFrame320(uint8_t* buffer) { EmuCopyFrame320(buffer, false); }

bool EmuWaitCompositor() { return false; }

void EmuPostQuit() {
  quit_posted.store(true);
  loop_gate.Wake();
  if (window_id.load() == 0) return;  // no event queue yet: the flag does it
  SDL_Event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.type = SDL_QUIT;
  SDL_PushEvent(&ev);
}

int EmuFramesThisPass(FramePacer& pacer, int64_t period_ns, int64_t now_ns) {
  int64_t p = period_ns > 0 ? period_ns : pacer.smoothed_ns;
  int64_t d = now_ns - pacer.last_measure_ns;
  if (d >= 2000001 && d <= 49999999) pacer.smoothed_ns = (7 * pacer.smoothed_ns + d) / 8;
  pacer.last_measure_ns = now_ns;
  if (p >= 16500002 && p <= 16833332) return 1;  // within about 1 % of 60 Hz
  if (pacer.next_due_ns == 0 || now_ns - pacer.next_due_ns > 50000001) pacer.next_due_ns = now_ns;
  int frames = 0;
  for (int i = 0; i < 2; ++i) {
    if (now_ns + pacer.smoothed_ns / 2 < pacer.next_due_ns) break;
    ++frames;
    pacer.next_due_ns += kFrameNs;
  }
  return frames;
}

namespace {

// What the window loop works with from one pass to the next. The pacer and
// the time of the last present outlive a restart of the loop (they are
// EmuRunWindow's own, as are the frame statistics).
struct WindowLoop {
  EmulatorSettings& settings;
  const bool hidden;
  const bool frame_timer;  // VELKA_FRAME_TIMER: the frame timer makes frames, never the display
  const bool frame_stats;  // VELKA_FRAME_STATS
  FramePacer& pacer;
  int64_t& last_present;

  WindowParts w{};
  std::vector<uint32_t> pixels40 = std::vector<uint32_t>(static_cast<size_t>(kNarrowW) * kPictureH, kOpaque);
  std::vector<uint32_t> pixels80 = std::vector<uint32_t>(static_cast<size_t>(kWideW) * kPictureH, kOpaque);
  std::vector<uint8_t> frame320 = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> picture320 = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> frame640 = std::vector<uint8_t>(128000, 0);
  bool vsync = false;
  uint64_t start_ms = 0;

  bool key_down_handled = false;
  bool restart_key_flag = false;
  // The picture last presented, and whether the window needs it again anyway
  // (shown, exposed, resized: the window system may have lost it).
  std::vector<uint8_t> shown{};
  std::vector<uint8_t> picture_note{};
  bool redraw = true;
  int64_t last_pass = 0;
  bool quit = false;  // this pass ends the loop
};

// SDL, the sound, the window where it is to stand, its renderer and the two
// textures. False when one of them failed (said on standard error, and what
// was opened closed again).
bool OpenWindow(WindowLoop& l) {
  WindowParts& w = l.w;
  EmulatorSettings& settings = l.settings;
  SDL_SetHint("SDL_MAC_OPTION_AS_ALT", "both");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "velka: SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  OpenAudio(w, settings);

  int64_t width = static_cast<int64_t>(settings.scale) * kNarrowW;
  int64_t height = static_cast<int64_t>(settings.scale) * kPictureH;
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
    std::fprintf(stderr, "velka: cannot open a window: %s\n", "the scale is out of range");
    CloseWindow(w, 1);
    return false;
  }
  uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The window is made where it is to stand: an X server without a window
  // manager does not move a window SDL made elsewhere, so a stored position
  // set afterwards alone would leave it where the system put it.
  int at_x = SDL_WINDOWPOS_UNDEFINED, at_y = SDL_WINDOWPOS_UNDEFINED;
  const int no_borders[4] = {0, 0, 0, 0};
  if (settings.has_position) {
    FitPosition(settings.x, settings.y, static_cast<int>(width), static_cast<int>(height), no_borders, &at_x, &at_y);
  }
  w.window = SDL_CreateWindow(kTitle, at_x, at_y, static_cast<int>(width), static_cast<int>(height), flags);
  if (!w.window) {
    std::fprintf(stderr, "velka: cannot open a window: %s\n", SDL_GetError());
    CloseWindow(w, 1);
    return false;
  }
  window_id.store(SDL_GetWindowID(w.window));
  if (settings.has_position) PlaceWindow(w.window, settings.x, settings.y, static_cast<int>(width), static_cast<int>(height));
  if (!l.hidden) SDL_ShowWindow(w.window);

  w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  EmuEndAtOnceOnExit();  // after the graphics driver's own exit handlers
  if (!w.renderer) {
    std::fprintf(stderr, "velka: cannot open a window: %s\n", SDL_GetError());
    CloseWindow(w, 1);
    return false;
  }
  if (SDL_RenderSetVSync(w.renderer, 1) == 0) {
    SDL_RendererInfo info;
    l.vsync = SDL_GetRendererInfo(w.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  }
  SDL_RenderSetLogicalSize(w.renderer, kNarrowW, kPictureH);
  SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
  w.narrow = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kNarrowW, kPictureH);
  w.wide = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWideW, kPictureH);
  if (!w.narrow || !w.wide) {
    std::fprintf(stderr, "velka: cannot open a window: %s\n", SDL_GetError());
    CloseWindow(w, 1);
    return false;
  }
  SDL_SetTextureScaleMode(w.narrow, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(w.wide, SDL_ScaleModeNearest);
  SDL_StartTextInput();
  l.start_ms = SDL_GetTicks64();
  return true;
}

// One event, from SDL's queue or posted by a script.
void HandleEvent(WindowLoop& l, const SDL_Event& ev) {
  WindowParts& w = l.w;
  switch (ev.type) {
    case SDL_QUIT:
      l.quit = true;
      quit_posted.store(false);
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) EmuReleaseAllHeldKeys();
      l.redraw = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      l.redraw = true;
      break;
    case SDL_KEYDOWN: {
      int32_t sym = ev.key.keysym.sym;
      if (MenuOpen()) {
        // A key the menu acts on is handled like any other: the text it
        // also makes (the space of a SPACE that closed the menu) must not
        // be typed into the machine once the menu is gone.
        int action = EmuMenuActionForKey(sym);
        if (!ev.key.repeat) MenuKey(action, w.window);
        l.key_down_handled = ev.key.repeat != 0 || action >= 0;
        break;
      }
      HostKeyMods mods;
      uint16_t mod = ev.key.keysym.mod;
      mods.shift = mod & KMOD_SHIFT;
      mods.ctrl = mod & KMOD_CTRL;
      mods.alt = mod & KMOD_ALT;
      mods.gui = mod & KMOD_GUI;
      HostKeyPlan plan = EmuPlanKeyDown(sym, mods, ev.key.repeat != 0);
      if (plan.action == HostKeyAction::kOpenMenu) {
        EmuOpenSettingsMenu(w.window);
        l.key_down_handled = true;
      } else if (plan.action == HostKeyAction::kRestart) {
        l.restart_key_flag = true;
        l.key_down_handled = true;
      } else {
        l.key_down_handled = EmuApplyKeyPlan(plan, ev.key.keysym.scancode);
      }
      break;
    }
    case SDL_KEYUP:
      if (!MenuOpen()) EmuHostKeyUp(ev.key.keysym.sym, ev.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      if (!MenuOpen()) {
        char text[sizeof ev.text.text + 1];
        std::memcpy(text, ev.text.text, sizeof ev.text.text);
        text[sizeof ev.text.text] = 0;
        EmuHostText(text, l.key_down_handled);
      }
      l.key_down_handled = false;
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (!w.pad) {
        w.pad = SDL_GameControllerOpen(ev.cdevice.which);
        // While the menu is open the pad drives the menu alone; its lines
        // reach the machine with its next button or stick change.
        if (!MenuOpen()) EmuPollGamepad(w.pad);
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (w.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(w.pad)) == ev.cdevice.which) {
        SDL_GameControllerClose(w.pad);
        w.pad = nullptr;
        EmuReleaseJoystickLines();
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (MenuOpen()) {
        MenuKey(EmuMenuActionForButton(ev.cbutton.button), w.window);
      } else if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) {
        EmuOpenSettingsMenu(w.window);
      } else {
        EmuPollGamepad(w.pad);
      }
      break;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (!MenuOpen()) EmuPollGamepad(w.pad);
      break;
    default: break;
  }
}

// Focus and pause: in the background (after the first second) the machine
// pauses when the settings ask for it. True when the window is out of sight:
// the pass has waited for events and makes no picture.
bool FollowFocus(WindowLoop& l) {
  WindowParts& w = l.w;
  uint32_t wflags = SDL_GetWindowFlags(w.window);
  bool background = !(wflags & SDL_WINDOW_INPUT_FOCUS) && SDL_GetTicks64() - l.start_ms > 1000;
  if (l.settings.pause_in_background) {
    if (background && !EmuPaused()) {
      EmuSetPaused(true);
      if (w.audio) SDL_PauseAudioDevice(w.audio, 1);
      SDL_SetWindowTitle(w.window, kTitlePaused);
    } else if (!background && EmuPaused()) {
      EmuSetPaused(false);
      if (w.audio) SDL_PauseAudioDevice(w.audio, 0);
      SDL_SetWindowTitle(w.window, kTitle);
    }
  }
  // SDL2 has no occluded flag: minimised or hidden stands for it.
  if (wflags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
    EmuSetDisplayDrivesFrames(false);
    WaitForEvents(100);
    return true;
  }
  return false;
}

// Who makes the video board's frames: the display's refresh when it paces the
// presents, the frame timer otherwise. Paused, the pass rests until an event
// or a quarter of a second. Whether the machine is paused.
bool MakeFrames(WindowLoop& l) {
  bool paused = EmuPaused();
  if (paused || !l.vsync) {
    EmuSetDisplayDrivesFrames(false);
    if (paused) WaitForEvents(250);
  } else if (l.frame_timer) {
    EmuSetDisplayDrivesFrames(false);
  } else {
    EmuSetDisplayDrivesFrames(true);
    int64_t period = 0;
    DisplayPeriodNs(l.w.window, &period);
    int frames = EmuFramesThisPass(l.pacer, period, EmuNowNs());
    for (int i = 0; i < frames; ++i) EmuVideoBoardFrame();
  }
  return paused;
}

// The picture, at 40 columns with the settings menu over it or at 80. While
// paused the last picture taken is shown again. Whether it was presented.
bool ShowPicture(WindowLoop& l, bool paused) {
  WindowParts& w = l.w;
  if (!paused) EmuGrabFrame320(l.frame320.data());
  bool menu = MenuOpen();
  const bool wide = !paused && !menu && EmuCopyFrame640(l.frame640.data(), false);
  uint32_t palette16[16];
  uint32_t border16 = 0;
  uint32_t palette[64];
  uint8_t border = 0;
  if (wide) {
    EmuVideoPalette16(palette16, &border16);
    NotePicture(l.picture_note, 80, l.frame640.data(), l.frame640.size(), palette16, 16, border16);
  } else {
    EmuVideoPalette64(palette);
    border = EmuBorderColourIndex() & 63;
    std::memcpy(l.picture320.data(), l.frame320.data(), l.picture320.size());
    if (EmuRenderSettingsOverlay(l.picture320.data())) EmuSettingsOverlayPalette(palette, border);
    NotePicture(l.picture_note, 40, l.picture320.data(), l.picture320.size(), palette, 64, border);
  }
  // An unchanged picture is not made and presented again: on a machine at
  // rest that is almost every pass. The frame statistics count every present.
  const bool present = l.redraw || l.frame_stats || l.picture_note != l.shown;
  if (present) {
    SDL_Texture* texture;
    if (wide) {
      EmuComposePicture80(l.pixels80.data(), l.frame640.data(), palette16, border16);
      SDL_UpdateTexture(w.wide, nullptr, l.pixels80.data(), kWideW * 4);
      texture = w.wide;
    } else {
      EmuComposePicture40(l.pixels40.data(), l.picture320.data(), palette, border);
      SDL_UpdateTexture(w.narrow, nullptr, l.pixels40.data(), kNarrowW * 4);
      texture = w.narrow;
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
    l.shown.swap(l.picture_note);
    l.redraw = false;
  }
  return present;
}

// Present pacing. A pass that presented nothing waits out the period a
// present would have taken.
void PacePresents(WindowLoop& l, bool present) {
  int64_t now = EmuNowNs();
  int64_t p = kFrameNs;
  if (l.vsync) DisplayPeriodNs(l.w.window, &p);
  if (!present) {
    SleepUntilNs(l.last_pass + p);
  } else if (l.vsync) {
    if (now - l.last_present < p / 2 && !EmuWaitCompositor()) SleepUntilNs(l.last_present + p);
  } else if (now - l.last_present <= kFrameNs - 1) {
    SleepUntilNs(l.last_present + kFrameNs);
  }
  if (present) l.last_present = EmuNowNs();
  l.last_pass = EmuNowNs();
}

}  // namespace

int EmuRunWindow(EmulatorSettings& settings, bool hidden) {
  static const bool frame_timer = std::getenv("VELKA_FRAME_TIMER") != nullptr;
  static const bool frame_stats = std::getenv("VELKA_FRAME_STATS") != nullptr;
  static FramePacer pacer;
  static FrameStats stats;
  static int64_t last_present = 0;

  WindowLoop l{.settings = settings,
               .hidden = hidden,
               .frame_timer = frame_timer,
               .frame_stats = frame_stats,
               .pacer = pacer,
               .last_present = last_present};
  if (!OpenWindow(l)) return 1;
  l.last_pass = EmuNowNs();

  for (;;) {
    loop_gate.Arm();
    l.quit = quit_posted.exchange(false);

    // 1. Events.
    for (const SDL_Event& ev : TakePostedEvents()) HandleEvent(l, ev);
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(l, ev);

    // 2. Apply in the settings menu.
    if (EmuTakePendingSettings(settings)) return CloseWindow(l.w, -1);

    // 3. F3 or a reset of the machine.
    if (EmuRestartRequested() || l.restart_key_flag) {
      EmuSaveWindowPosition(l.w.window, settings);
      return CloseWindow(l.w, -1);
    }

    // 4. Focus and pause; out of sight, only events.
    if (!hidden && FollowFocus(l)) {
      if (l.quit) return CloseWindow(l.w, 0);
      continue;
    }

    // 5. Who makes frames.
    bool paused = MakeFrames(l);

    // 6. Picture.
    bool present = ShowPicture(l, paused);

    // 7. Frame statistics.
    if (frame_stats) FrameStatsAfterPresent(stats, l.w.window, EmuNowNs());

    // 8. Present pacing.
    PacePresents(l, present);

    // 9. A quit ends the loop after the pass.
    if (l.quit) return CloseWindow(l.w, 0);
  }
}

namespace {

// A host key spec: the key and the modifiers its prefixes ask for.
struct HostKeySpec {
  SDL_Keycode key = 0;
  uint16_t mods = 0;
  bool ctrl = false, alt = false;
};

bool ParseHostKey(const char* name, HostKeySpec& out) {
  if (!name) return false;
  uint16_t mods = 0;
  bool ctrl = false, alt = false;
  std::string rest(name);
  for (;;) {
    if (rest.rfind("shift+", 0) == 0) {
      mods |= KMOD_LSHIFT;
      rest.erase(0, 6);
    } else if (rest.rfind("ctrl+", 0) == 0) {
      mods |= KMOD_LCTRL;
      ctrl = true;
      rest.erase(0, 5);
    } else if (rest.rfind("alt+", 0) == 0) {
      mods |= KMOD_LALT;
      alt = true;
      rest.erase(0, 4);
    } else if (rest.rfind("cmd+", 0) == 0) {
      mods |= KMOD_LGUI;
      rest.erase(0, 4);
    } else {
      break;
    }
  }
  SDL_Keycode key = 0;
  if (rest.size() == 1) {
    unsigned char c = static_cast<unsigned char>(rest[0]);
    key = (c >= 'A' && c <= 'Z') ? c + 32 : c;
  } else if (rest == "up") {
    key = SDLK_UP;
  } else if (rest == "down") {
    key = SDLK_DOWN;
  } else if (rest == "left") {
    key = SDLK_LEFT;
  } else if (rest == "right") {
    key = SDLK_RIGHT;
  } else if (rest == "f3") {
    key = SDLK_F3;
  } else if (rest == "f12") {
    key = SDLK_F12;
  } else if (rest == "esc") {
    key = SDLK_ESCAPE;
  } else if (rest == "tab") {
    key = SDLK_TAB;
  } else if (rest == "space") {
    key = SDLK_SPACE;
  } else if (rest == "return") {
    key = SDLK_RETURN;
  } else if (rest == "delete") {
    key = SDLK_DELETE;
  } else if (rest == "backspace") {
    key = SDLK_BACKSPACE;
  } else if (rest.size() == 3 && rest.rfind("kp", 0) == 0 && rest[2] >= '0' && rest[2] <= '9') {
    static const SDL_Keycode keypad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                           SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    key = keypad[rest[2] - '0'];
  } else {
    return false;
  }
  out.key = key;
  out.mods = mods;
  out.ctrl = ctrl;
  out.alt = alt;
  return true;
}

}  // namespace

bool EmuHostKeyKnown(const char* name) {
  HostKeySpec spec;
  return ParseHostKey(name, spec);
}

bool EmuPostHostKey(const char* name) {
  HostKeySpec spec;
  if (!ParseHostKey(name, spec)) return false;
  const SDL_Keycode key = spec.key;
  const uint16_t mods = spec.mods;
  const bool ctrl = spec.ctrl, alt = spec.alt;

  auto post = [mods](uint32_t type, SDL_Keycode code) {
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = code;
    ev.key.keysym.scancode = static_cast<SDL_Scancode>(code & 0x1FF);
    ev.key.keysym.mod = mods;
    PostToLoop(ev);
  };
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  if (ctrl) post(SDL_KEYDOWN, SDLK_LCTRL);
  if (alt) post(SDL_KEYDOWN, SDLK_LALT);
  pause(30);
  post(SDL_KEYDOWN, key);
  pause(40);
  post(SDL_KEYUP, key);
  pause(30);
  if (alt) post(SDL_KEYUP, SDLK_LALT);
  if (ctrl) post(SDL_KEYUP, SDLK_LCTRL);
  pause(30);
  return true;
}

void EmuPostHostText(const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) {
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    PostToLoop(ev);
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_TEXTINPUT;
    ev.text.text[0] = *p;
    PostToLoop(ev);
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYUP;
    ev.key.state = SDL_RELEASED;
    PostToLoop(ev);
  }
}
