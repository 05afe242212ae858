/* A pointer for the Wayland test bench: a client of the compositor's virtual-pointer protocol
 * that reads one command per line from standard input and answers "ok" (or "error") on
 * standard output once the compositor has handled it:
 *   move X Y      the pointer to (X, Y) of the layout, in steps, so that clients see motion
 *   press / release   the left button
 *   click X Y     move, press, release
 * The layout's size is given as the two arguments. Exits at the end of input. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "virtual-pointer-client.h"

static struct zwlr_virtual_pointer_manager_v1* manager;
static struct zwlr_virtual_pointer_v1* pointer;
static unsigned width, height;
static unsigned atX, atY;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static uint32_t now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static void moveTo(unsigned x, unsigned y) {
  /* Absolute steps, each a frame: the compositor turns them into motion, relative motion
   * included, as a mouse would make it. */
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) {
    const unsigned sx = atX + (int)(x - atX) * i / steps;
    const unsigned sy = atY + (int)(y - atY) * i / steps;
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), sx, sy, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
  }
  atX = x;
  atY = y;
}

static void button(int pressed) {
  zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  width = (unsigned)atoi(argv[1]);
  height = (unsigned)atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "the compositor has no virtual pointers\n");
    return 1;
  }
  pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, NULL);
  wl_display_roundtrip(display);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0;
    int ok = 1;
    if (sscanf(line, "move %u %u", &x, &y) == 2) {
      moveTo(x, y);
    } else if (sscanf(line, "click %u %u", &x, &y) == 2) {
      moveTo(x, y);
      wl_display_roundtrip(display);
      button(1);
      button(0);
    } else if (strncmp(line, "press", 5) == 0) {
      button(1);
    } else if (strncmp(line, "release", 7) == 0) {
      button(0);
    } else {
      ok = 0;
    }
    ok = ok && wl_display_roundtrip(display) >= 0;
    printf(ok ? "ok\n" : "error\n");
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(manager);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
