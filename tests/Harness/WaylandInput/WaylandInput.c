/* Pointer and keys for the Wayland test bench: a client of the compositor's input-emulation
 * protocols (wlroots' virtual pointer and virtual keyboard, or KDE's fake input) that reads one
 * command per line from standard input and answers "ok" (or "error") on standard output once
 * the compositor has handled it:
 *   move X Y          the pointer to (X, Y) of the layout, in steps, so that clients see motion
 *   press [N] / release [N]   button N (1 left, 2 middle, 3 right; 1 when left out)
 *   key COMBO         keys as xdotool names them ("ctrl+y", "Return", "Down"): pressed in
 *                     order, released in reverse, on a US keyboard
 * The layout's size is given as the two arguments. Prints "ready" once it may be used; exits at
 * the end of input. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client.h"
#include "virtual-keyboard-client.h"
#include "virtual-pointer-client.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointerManager;
static struct zwlr_virtual_pointer_v1* pointer;
static struct zwp_virtual_keyboard_manager_v1* keyboardManager;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct org_kde_kwin_fake_input* fakeInput;
static unsigned width, height;
static unsigned atX, atY;
static struct xkb_keymap* keymap;
static struct xkb_state* keyState;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointerManager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboardManager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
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

static void motionTo(unsigned x, unsigned y) {
  if (fakeInput) {
    org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int((int)x),
                                                    wl_fixed_from_int((int)y));
  } else {
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
  }
}

static int towards(unsigned from, unsigned to) { return to > from ? -1 : to < from ? 1 : 0; }

static void moveTo(unsigned x, unsigned y) {
  /* Absolute steps, each a frame: the compositor turns them into motion, relative motion
   * included. A hand ends a move with a short step inside its target, never with the long step
   * that crossed into it: XWayland (22.1, under sway) places its next press off by the relative
   * motion that came with a step from one of its windows into another, until the pointer moves
   * within the window it entered. */
  const int steps = 6;
  const unsigned nearX = x + towards(atX, x);
  const unsigned nearY = y + towards(atY, y);
  for (int i = 1; i <= steps; ++i) {
    motionTo(atX + (int)(nearX - atX) * i / steps, atY + (int)(nearY - atY) * i / steps);
  }
  if (nearX != x || nearY != y) motionTo(x, y);
  atX = x;
  atY = y;
}

static void button(int number, int pressed) {
  const uint32_t code = number == 2 ? BTN_MIDDLE : number == 3 ? BTN_RIGHT : BTN_LEFT;
  if (fakeInput) {
    org_kde_kwin_fake_input_button(fakeInput, code,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    return;
  }
  zwlr_virtual_pointer_v1_button(pointer, now(), code,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
}

/* The evdev code of the key that makes `name` on the first level of the US keymap; 0 for none.
 * xdotool's short names for modifiers are taken too. */
static uint32_t keyCode(const char* name) {
  static const char* const aliases[][2] = {
      {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
  for (size_t i = 0; i < sizeof aliases / sizeof aliases[0]; ++i) {
    if (strcasecmp(name, aliases[i][0]) == 0) name = aliases[i][1];
  }
  const xkb_keysym_t wanted = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
  if (wanted == XKB_KEY_NoSymbol) return 0;
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
       ++code) {
    const xkb_keysym_t* symbols = NULL;
    if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &symbols) > 0 &&
        symbols[0] == wanted) {
      return code - 8;
    }
  }
  return 0;
}

static void sendKey(uint32_t code, int pressed) {
  if (fakeInput) {
    /* The compositor keeps the modifiers itself. */
    org_kde_kwin_fake_input_keyboard_key(fakeInput, code,
                                         pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                 : WL_KEYBOARD_KEY_STATE_RELEASED);
    return;
  }
  /* A virtual keyboard's modifiers are its client's to say. */
  zwp_virtual_keyboard_v1_key(keyboard, now(), code,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
  xkb_state_update_key(keyState, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(
      keyboard, xkb_state_serialize_mods(keyState, XKB_STATE_MODS_DEPRESSED),
      xkb_state_serialize_mods(keyState, XKB_STATE_MODS_LATCHED),
      xkb_state_serialize_mods(keyState, XKB_STATE_MODS_LOCKED),
      xkb_state_serialize_layout(keyState, XKB_STATE_LAYOUT_EFFECTIVE));
}

static int keyCombo(char* combo) {
  uint32_t codes[8];
  int count = 0;
  for (char* saved = NULL, *name = strtok_r(combo, "+", &saved); name;
       name = strtok_r(NULL, "+", &saved)) {
    if (count == 8) return 0;
    codes[count] = keyCode(name);
    if (codes[count] == 0) return 0;
    ++count;
  }
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) sendKey(codes[i], 1);
  for (int i = count - 1; i >= 0; --i) sendKey(codes[i], 0);
  return 1;
}

/* Hands the compositor the US keymap the key names are looked up in. */
static int sendKeymap(void) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return 0;
  const size_t size = strlen(text) + 1;
  int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
  const int written = fd >= 0 && write(fd, text, size) == (ssize_t)size;
  free(text);
  if (!written) return 0;
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  width = (unsigned)atoi(argv[1]);
  height = (unsigned)atoi(argv[2]);
  struct xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  keymap = xkb ? xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  if (!keymap) {
    fprintf(stderr, "no US keymap\n");
    return 1;
  }
  keyState = xkb_state_new(keymap);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, NULL);
  wl_display_roundtrip(display);
  if (fakeInput) {
    org_kde_kwin_fake_input_authenticate(fakeInput, "bench", "test input");
  } else if (pointerManager && keyboardManager && seat) {
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, NULL);
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
    if (!sendKeymap()) {
      fprintf(stderr, "cannot hand over the keymap\n");
      return 1;
    }
  } else {
    fprintf(stderr, "the compositor has no virtual pointers and keyboards\n");
    return 1;
  }
  if (wl_display_roundtrip(display) < 0) {
    fprintf(stderr, "the compositor refused the input protocols\n");
    return 1;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    unsigned x = 0, y = 0;
    int number = 1;
    int ok = 1;
    if (sscanf(line, "move %u %u", &x, &y) == 2) {
      moveTo(x, y);
    } else if (strncmp(line, "press", 5) == 0) {
      sscanf(line + 5, "%d", &number);
      button(number, 1);
    } else if (strncmp(line, "release", 7) == 0) {
      sscanf(line + 7, "%d", &number);
      button(number, 0);
    } else if (strncmp(line, "key ", 4) == 0) {
      ok = keyCombo(line + 4);
    } else {
      ok = 0;
    }
    ok = wl_display_roundtrip(display) >= 0 && ok;
    printf(ok ? "ok\n" : "error\n");
  }
  if (fakeInput) org_kde_kwin_fake_input_destroy(fakeInput);
  if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
  if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
  if (keyboardManager) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager);
  if (pointerManager) zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
  if (seat) wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  xkb_state_unref(keyState);
  xkb_keymap_unref(keymap);
  xkb_context_unref(xkb);
  return 0;
}
