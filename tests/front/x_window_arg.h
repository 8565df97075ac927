/* What both X helpers start with: the display, and the window their one
   argument names. A wrong call ends the program with 2, no display with 1. */
#pragma once
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

static Display* open_window_display(int argc, char** argv, const char* name, Window* window) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW_ID\n", name);
    exit(2);
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "%s: no display\n", name);
    exit(1);
  }
  *window = (Window)strtoul(argv[1], NULL, 0);
  return display;
}
