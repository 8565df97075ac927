/* Waits until the X server destroys a window: prints "watching" once it is
   listening for that, then "gone" when the window is destroyed (at once when
   there is no such window). Polling the window list cannot tell a restart's
   new window from the old one: the server may give the new window the old
   one's id before the poll sees the old one gone.
   Usage: x_window_gone WINDOW_ID */
#include "x_window_arg.h"

static int no_window = 0;

static int note_error(Display* display, XErrorEvent* error) {
  (void)display;
  if (error->error_code == BadWindow) no_window = 1;
  return 0;
}

int main(int argc, char** argv) {
  Window window;
  Display* display = open_window_display(argc, argv, "x_window_gone", &window);
  XSetErrorHandler(note_error);
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  printf("watching\n");
  fflush(stdout);
  while (!no_window) {
    XEvent ev;
    XNextEvent(display, &ev);
    if (ev.type == DestroyNotify && ev.xdestroywindow.window == window) break;
  }
  printf("gone\n");
  fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
