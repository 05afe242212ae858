/* A native Wayland window for the test bench, as a terminal would be: an xdg-shell toplevel
 * that asks to be full-screen, fills itself with one colour, and appends what it receives to a
 * log, one line each, flushed at once:
 *   focus in / focus out   it got or lost the keyboard
 *   key NAME               a key was pressed (the keysym's name, "y", "Return", "Control_L")
 *   button N X Y           a pointer button was pressed at (X, Y) of the window (1 left)
 * Arguments: RRGGBB LOG. Prints "ready" once the compositor has shown its first frame. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdarg.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "xdg-shell-client.h"

/* Filled in by global() during main's first roundtrip and null until then. main insists on the
   compositor, the shared memory and the xdg-shell base; without a seat the window still shows, but
   no input is logged. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wmBase;
static struct wl_seat* seat;
static struct wl_surface* surface;
/* The buffer attached at each configure, with the size it was made for. toplevelConfigure changes
   the three together; null until a first buffer could be made. */
static struct wl_buffer* buffer;
static int bufferWidth, bufferHeight;
static uint32_t colour;
static FILE* logFile;
/* Set by the first frame callback and not cleared again, so "ready" is printed once although later
   configures ask for callbacks too. */
static int shown;
static int running = 1;
static struct xkb_context* xkb;
/* Both null until the compositor sends a keymap that compiles; keymapChanged replaces them as a
   pair. */
static struct xkb_keymap* keymap;
static struct xkb_state* keyState;
/* The last position seen, in the window's own coordinates. Button events carry no position, so
   pointerButton logs this one. */
static double pointerX, pointerY;

static void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* Callers pass no newline, since it is added here. The flush matters because the bench reads the
   log while this process is still running. */
static void logLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vfprintf(logFile, format, arguments);
  va_end(arguments);
  fputc('\n', logFile);
  fflush(logFile);
}

/* Nothing to do on release: the pixels are written once, before the buffer is attached, so it does
   not matter when the compositor stops reading them. */
static void bufferRelease(void* data, struct wl_buffer* released) {
  (void)data;
  (void)released;
}
static const struct wl_buffer_listener bufferListener = {bufferRelease};

/* A buffer of the size asked, in one colour; the old one goes once the new one is attached. */
static struct wl_buffer* makeBuffer(int width, int height) {
  /* Four bytes a pixel: 1920 by 1080 gives a stride of 7680 and a size of 8294400 bytes. */
  const int stride = width * 4;
  const size_t size = (size_t)stride * (size_t)height;
  int fd = memfd_create("bench-window", MFD_CLOEXEC);
  /* A new memfd is empty, so it gets its length before it is mapped; writing to pages past the end
     of the file would kill the process. */
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return NULL;
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return NULL;
  }
  /* The format ignores the top byte. An argument of 336699 gives the pixel 0xff336699. */
  for (size_t i = 0; i < size / 4; ++i) pixels[i] = 0xff000000u | colour;
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  struct wl_buffer* made =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  /* The buffer keeps the pool's memory alive on the compositor's side, and libwayland sends a
     duplicate of the descriptor, so pool and descriptor can both go now. */
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(made, &bufferListener, NULL);
  return made;
}

/* A callback fires once and is then spent, hence the destroy; surfaceConfigure makes a new one for
   its next commit. */
static void frameDone(void* data, struct wl_callback* callback, uint32_t time) {
  (void)data;
  (void)time;
  wl_callback_destroy(callback);
  if (!shown) {
    shown = 1;
    printf("ready\n");
    /* Standard output is fully buffered when it is a pipe, so without the flush the bench would
       not see the line. */
    fflush(stdout);
  }
}
static const struct wl_callback_listener frameListener = {frameDone};

/* Ends a configure sequence. The toplevel's own configure comes before it, so toplevelConfigure
   has already chosen the size and made the buffer that is attached here. */
static void surfaceConfigure(void* data, struct xdg_surface* xdgSurface, uint32_t serial) {
  (void)data;
  /* The acknowledgement has to come before the commit that answers this configure. */
  xdg_surface_ack_configure(xdgSurface, serial);
  if (!buffer || bufferWidth <= 0) return;
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, bufferWidth, bufferHeight);
  /* The callback request belongs to the pending state, so it has to be made before the commit
     whose frame it reports. */
  struct wl_callback* frame = wl_surface_frame(surface);
  wl_callback_add_listener(frame, &frameListener, NULL);
  wl_surface_commit(surface);
}
static const struct xdg_surface_listener xdgSurfaceListener = {surfaceConfigure};

/* Settles the size and remakes the buffer when it changed. It commits nothing: surfaceConfigure,
   which follows, shows the result. */
static void toplevelConfigure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                              int32_t height, struct wl_array* states) {
  (void)data;
  (void)toplevel;
  (void)states;
  /* 0 leaves the size to us: the screen's, given on the command line. */
  if (width <= 0 || height <= 0) {
    /* Both sides fall back to the size in use, or to 800 by 600 before there is a buffer. A
       configure of 0 by 0 at the start therefore gives 800 by 600. */
    width = bufferWidth > 0 ? bufferWidth : 800;
    height = bufferHeight > 0 ? bufferHeight : 600;
  }
  if (buffer && width == bufferWidth && height == bufferHeight) return;
  struct wl_buffer* made = makeBuffer(width, height);
  /* When no buffer could be made, the old one and its size stay as they are. */
  if (!made) return;
  if (buffer) wl_buffer_destroy(buffer);
  buffer = made;
  bufferWidth = width;
  bufferHeight = height;
}
static void toplevelClose(void* data, struct xdg_toplevel* toplevel) {
  (void)data;
  (void)toplevel;
  /* Ends main's loop once the current dispatch returns. */
  running = 0;
}
/* xdg_wm_base is bound at version 1: no later events come. */
static const struct xdg_toplevel_listener toplevelListener = {.configure = toplevelConfigure,
                                                              .close = toplevelClose};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  /* A compositor may treat a client that leaves pings unanswered as hung. */
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wmBaseListener = {ping};

/* The descriptor is ours to close, whatever becomes of the keymap. A text that does not compile
   leaves the previous keymap in use. */
static void keymapChanged(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd,
                          uint32_t size) {
  (void)data;
  (void)keyboard;
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  char* text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
  /* The mapping outlives the descriptor, so closing here also covers a failed mmap. */
  close(fd);
  if (text == MAP_FAILED) return;
  struct xkb_keymap* made =
      xkb_keymap_new_from_string(xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!made) return;
  if (keyState) xkb_state_unref(keyState);
  if (keymap) xkb_keymap_unref(keymap);
  keymap = made;
  /* A new state has no modifiers and the first layout; keyboardModifiers brings it up to date. */
  keyState = xkb_state_new(keymap);
}
static void keyboardEnter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                          struct wl_surface* entered, struct wl_array* keys) {
  (void)data;
  (void)keyboard;
  (void)serial;
  (void)entered;
  (void)keys;
  logLine("focus in");
}
static void keyboardLeave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                          struct wl_surface* left) {
  (void)data;
  (void)keyboard;
  (void)serial;
  (void)left;
  logLine("focus out");
}
static void keyboardKey(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time,
                        uint32_t key, uint32_t state) {
  (void)data;
  (void)keyboard;
  (void)serial;
  (void)time;
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  /* Stays so when there is no keymap yet or the key has no symbol. */
  char name[64] = "unknown";
  if (keyState) {
    /* The key's own symbol, not what modifiers make of it: ctrl+y logs Control_L, then y. */
    const xkb_keysym_t* symbols = NULL;
    /* Wayland sends evdev codes and XKB counts 8 higher: the Y key comes as 21 and is looked up as
       29. The layout is the one in force, the level 0 the unshifted one. */
    const xkb_layout_index_t layout = xkb_state_key_get_layout(keyState, key + 8);
    if (xkb_keymap_key_get_syms_by_level(keymap, key + 8, layout, 0, &symbols) > 0) {
      xkb_keysym_get_name(symbols[0], name, sizeof name);
    }
  }
  logLine("key %s", name);
}
static void keyboardModifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                              uint32_t depressed, uint32_t latched, uint32_t locked,
                              uint32_t group) {
  (void)data;
  (void)keyboard;
  (void)serial;
  /* The layout in force arrives as `group`, which keyboardKey depends on; the zeros are the
     depressed and latched layouts, which Wayland does not send. */
  if (keyState) xkb_state_update_mask(keyState, depressed, latched, locked, 0, 0, group);
}
/* At this protocol version repeating a held key is the client's task. This one does not, so
   holding a key logs one line. */
static void keyboardRepeat(void* data, struct wl_keyboard* keyboard, int32_t rate, int32_t delay) {
  (void)data;
  (void)keyboard;
  (void)rate;
  (void)delay;
}
/* Filled by position, so the order has to be that of the protocol's events. */
static const struct wl_keyboard_listener keyboardListener = {
    keymapChanged, keyboardEnter, keyboardLeave, keyboardKey, keyboardModifiers, keyboardRepeat};

static void pointerEnter(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* entered, wl_fixed_t x, wl_fixed_t y) {
  (void)data;
  (void)pointer;
  (void)serial;
  (void)entered;
  /* Taken on entering too, or a press before any motion would be logged at an old place. */
  pointerX = wl_fixed_to_double(x);
  pointerY = wl_fixed_to_double(y);
}
static void pointerLeave(void* data, struct wl_pointer* pointer, uint32_t serial,
                         struct wl_surface* left) {
  (void)data;
  (void)pointer;
  (void)serial;
  (void)left;
}
static void pointerMotion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                          wl_fixed_t y) {
  (void)data;
  (void)pointer;
  (void)time;
  pointerX = wl_fixed_to_double(x);
  pointerY = wl_fixed_to_double(y);
}
static void pointerButton(void* data, struct wl_pointer* pointer, uint32_t serial, uint32_t time,
                          uint32_t button, uint32_t state) {
  (void)data;
  (void)pointer;
  (void)serial;
  (void)time;
  if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  /* Buttons other than these three are logged as 0. */
  const int number = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
  /* Fractions are cut off: a press at 99.75 is logged as 99. */
  logLine("button %d %d %d", number, (int)pointerX, (int)pointerY);
}
static void pointerAxis(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis,
                        wl_fixed_t value) {
  (void)data;
  (void)pointer;
  (void)time;
  (void)axis;
  (void)value;
}
/* wl_seat is bound at version 4 at most: no frame or axis-source events come. */
static const struct wl_pointer_listener pointerListener = {.enter = pointerEnter,
                                                           .leave = pointerLeave,
                                                           .motion = pointerMotion,
                                                           .button = pointerButton,
                                                           .axis = pointerAxis};

static struct wl_keyboard* keyboard;
static struct wl_pointer* pointer;
/* May come again whenever the seat gains or loses a device. The null tests keep a second keyboard
   or pointer, and so doubled log lines, from being made. */
static void seatCapabilities(void* data, struct wl_seat* changed, uint32_t capabilities) {
  (void)data;
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
    keyboard = wl_seat_get_keyboard(changed);
    wl_keyboard_add_listener(keyboard, &keyboardListener, NULL);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(changed);
    wl_pointer_add_listener(pointer, &pointerListener, NULL);
  }
}
static void seatName(void* data, struct wl_seat* named, const char* name) {
  (void)data;
  (void)named;
  (void)name;
}
static const struct wl_seat_listener seatListener = {seatCapabilities, seatName};

/* Listeners are added right after binding, because events that arrive for an object without one
   are dropped. Further seats are ignored. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, NULL);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    /* Binding a higher version than the compositor offers is a protocol error, hence the smaller
       of the two. */
    seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 4 ? version : 4);
    wl_seat_add_listener(seat, &seatListener, NULL);
  }
}
static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s RRGGBB LOG\n", argv[0]);
    return 2;
  }
  /* Read as hexadecimal and cut to 24 bits, so digits above the last six are dropped. */
  colour = (uint32_t)strtoul(argv[1], NULL, 16) & 0xffffffu;
  logFile = fopen(argv[2], "a");
  if (!logFile) {
    fprintf(stderr, "cannot open %s: %s\n", argv[2], strerror(errno));
    return 1;
  }
  xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  /* When this returns, the globals announced at connection have been through global(). */
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wmBase) {
    fprintf(stderr, "the compositor offers no xdg-shell\n");
    return 1;
  }
  surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
  xdg_surface_add_listener(xdgSurface, &xdgSurfaceListener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &toplevelListener, NULL);
  xdg_toplevel_set_title(toplevel, "bench-window");
  xdg_toplevel_set_app_id(toplevel, "bench-window");
  xdg_toplevel_set_fullscreen(toplevel, NULL);
  /* xdg-shell wants a first commit without a buffer; the compositor answers it with the configure
     that leads to the first picture. */
  wl_surface_commit(surface);
  /* Sleeps until events come and runs their listeners. A lost connection gives a negative result
     and ends the loop as a close does. */
  while (running && wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
