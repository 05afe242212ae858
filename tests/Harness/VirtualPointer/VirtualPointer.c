/* A pointer and a keyboard for the Wayland test bench: a client of the compositor's
 * virtual-pointer and virtual-keyboard protocols that reads one command per line from standard
 * input and answers "ok" (or "error") on standard output once the compositor has handled it:
 *   move X Y      the pointer to (X, Y) of the layout, in steps, so that clients see motion
 *   press / release   the left button; "press N" / "release N" button N (1 left, 2 middle,
 *                 3 right)
 *   click X Y     move, press, release
 *   key COMBO     presses and releases a key with modifiers, as xdotool names them
 *                 ("Escape", "ctrl+y", "Down"); only when the compositor has virtual keyboards
 * The layout's size is given as the two arguments. Exits at the end of input. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-client.h"
#include "virtual-pointer-client.h"

static struct zwlr_virtual_pointer_manager_v1* manager;
static struct zwlr_virtual_pointer_v1* pointer;
static struct zwp_virtual_keyboard_manager_v1* keyboardManager;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct wl_seat* seat;
static struct xkb_keymap* keymap;
static unsigned width, height;
static unsigned atX, atY;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    keyboardManager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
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

static void button(int pressed, unsigned number) {
  const uint32_t code = number == 3 ? BTN_RIGHT : number == 2 ? BTN_MIDDLE : BTN_LEFT;
  zwlr_virtual_pointer_v1_button(pointer, now(), code,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
}

/* A US keyboard, handed to the compositor once. */
static int makeKeyboard(void) {
  if (!keyboardManager || !seat) return 0;
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  if (!keymap) return 0;
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = strlen(text) + 1;
  const int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    free(text);
    return 0;
  }
  free(text);
  keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
  close(fd);
  return 1;
}

/* The evdev code of the first key whose first level gives `sym`; 0 for none. */
static uint32_t codeOf(xkb_keysym_t sym) {
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= last; ++code) {
    const xkb_keysym_t* syms = NULL;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
    for (int i = 0; i < count; ++i) {
      if (syms[i] == sym) return code - 8;
    }
  }
  return 0;
}

static void sendKey(uint32_t code, int pressed) {
  zwp_virtual_keyboard_v1_key(keyboard, now(), code,
                              pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                      : WL_KEYBOARD_KEY_STATE_RELEASED);
}

static int pressCombo(char* combo) {
  if (!keyboard) return 0;
  uint32_t held[4];
  int heldCount = 0;
  uint32_t mask = 0;
  char* rest = combo;
  char* name;
  xkb_keysym_t sym = XKB_KEY_NoSymbol;
  while ((name = strsep(&rest, "+"))) {
    const char* modifier = NULL;
    xkb_keysym_t modifierSym = XKB_KEY_NoSymbol;
    if (strcasecmp(name, "ctrl") == 0) {
      modifier = XKB_MOD_NAME_CTRL;
      modifierSym = XKB_KEY_Control_L;
    } else if (strcasecmp(name, "shift") == 0) {
      modifier = XKB_MOD_NAME_SHIFT;
      modifierSym = XKB_KEY_Shift_L;
    } else if (strcasecmp(name, "alt") == 0) {
      modifier = XKB_MOD_NAME_ALT;
      modifierSym = XKB_KEY_Alt_L;
    } else if (strcasecmp(name, "super") == 0) {
      modifier = XKB_MOD_NAME_LOGO;
      modifierSym = XKB_KEY_Super_L;
    }
    if (modifier && rest) {
      if (heldCount == 4) return 0;
      held[heldCount] = codeOf(modifierSym);
      sendKey(held[heldCount++], 1);
      mask |= 1u << xkb_keymap_mod_get_index(keymap, modifier);
      zwp_virtual_keyboard_v1_modifiers(keyboard, mask, 0, 0, 0);
      continue;
    }
    sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
  }
  const uint32_t code = sym == XKB_KEY_NoSymbol ? 0 : codeOf(sym);
  if (code) {
    sendKey(code, 1);
    sendKey(code, 0);
  }
  while (heldCount > 0) sendKey(held[--heldCount], 0);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  return code != 0;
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
  makeKeyboard();
  wl_display_roundtrip(display);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");

  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0, number = 1;
    char combo[64];
    int ok = 1;
    if (sscanf(line, "move %u %u", &x, &y) == 2) {
      moveTo(x, y);
    } else if (sscanf(line, "click %u %u", &x, &y) == 2) {
      moveTo(x, y);
      wl_display_roundtrip(display);
      button(1, 1);
      button(0, 1);
    } else if (strncmp(line, "press", 5) == 0) {
      sscanf(line, "press %u", &number);
      button(1, number);
    } else if (strncmp(line, "release", 7) == 0) {
      sscanf(line, "release %u", &number);
      button(0, number);
    } else if (sscanf(line, "key %63s", combo) == 1) {
      ok = pressCombo(combo);
    } else {
      ok = 0;
    }
    ok = ok && wl_display_roundtrip(display) >= 0;
    printf(ok ? "ok\n" : "error\n");
  }
  if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
  if (keymap) xkb_keymap_unref(keymap);
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(manager);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
