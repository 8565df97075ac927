/* Asks an X11 window to close, as a window manager's close button does
   (a WM_DELETE_WINDOW client message); for tests under Xvfb without a window
   manager. Usage: x_close_window WINDOW_ID */
#include <string.h>

#include "x_window_arg.h"

int main(int argc, char** argv) {
  Window window;
  Display* display = open_window_display(argc, argv, "x_close_window", &window);
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(display, window, False, NoEventMask, &ev);
  XSync(display, False);
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
