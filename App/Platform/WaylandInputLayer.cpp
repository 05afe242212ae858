#include "Platform/WaylandInputLayer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/XWaylandPresence.h"
#include "wlr-layer-shell-unstable-v1-client.h"

Q_LOGGING_CATEGORY(lcInputLayer, "tamberlyn.inputlayer")

struct WaylandInputLayer::Globals {
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;

  ~Globals() {
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    if (xkb) xkb_context_unref(xkb);
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (pointer) wl_pointer_destroy(pointer);
    if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
    if (seat) wl_seat_destroy(seat);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
  }
};

struct WaylandInputLayer::Surface {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wl_buffer* buffer = nullptr;
  QSize size;
  bool configured = false;

  ~Surface() {
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
    if (buffer) wl_buffer_destroy(buffer);
  }
};

// The C callbacks of the protocol objects, each handing on to the layer.
struct WaylandInputLayerListeners {
  static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto* g = static_cast<WaylandInputLayer::Globals*>(data);
    const auto bind = [&](const wl_interface* wanted, uint32_t highest) {
      return wl_registry_bind(registry, name, wanted, std::min(version, highest));
    };
    if (strcmp(interface, wl_compositor_interface.name) == 0 && !g->compositor) {
      g->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (strcmp(interface, wl_shm_interface.name) == 0 && !g->shm) {
      g->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
      g->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !g->layerShell) {
      // Version 3 and later can destroy the shell object.
      if (version >= 3) {
        g->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
      }
    }
  }
  static void globalRemove(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener registry{global, globalRemove};

  static void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* layer = static_cast<WaylandInputLayer*>(data);
    WaylandInputLayer::Globals& g = *layer->globals_;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
      close(fd);
      return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(
        g.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) return;
    if (g.state) xkb_state_unref(g.state);
    if (g.keymap) xkb_keymap_unref(g.keymap);
    g.keymap = keymap;
    g.state = xkb_state_new(keymap);
  }
  static void enter(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {
    auto* layer = static_cast<WaylandInputLayer*>(data);
    // Keys already held when the keyboard came are not ours: their releases are ignored.
    layer->keyboardFocus_ = true;
    qCDebug(lcInputLayer, "Tamberlyn: the input layer has the keyboard");
    Q_EMIT layer->keyboardChanged();
  }
  static void leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    static_cast<WaylandInputLayer*>(data)->handleKeyboardLeft();
  }
  static void key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    static_cast<WaylandInputLayer*>(data)->handleKey(key,
                                                     state == WL_KEYBOARD_KEY_STATE_PRESSED);
  }
  static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    auto* layer = static_cast<WaylandInputLayer*>(data);
    if (xkb_state* state = layer->globals_->state) {
      xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
    }
  }
  static void repeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
  static constexpr wl_keyboard_listener keyboard{keymap, enter, leave, key, modifiers, repeatInfo};

  static void pointerEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {
    static_cast<WaylandInputLayer*>(data)->pointerOnSurface_ = true;
  }
  static void pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<WaylandInputLayer*>(data)->pointerOnSurface_ = false;
  }
  static void motion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
  static void button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    auto* layer = static_cast<WaylandInputLayer*>(data);
    if (state == WL_POINTER_BUTTON_STATE_PRESSED && layer->pointerOnSurface_) layer->handleButton();
  }
  static void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void frame(void*, wl_pointer*) {}
  static void axisSource(void*, wl_pointer*, uint32_t) {}
  static void axisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void axisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void axisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
  static constexpr wl_pointer_listener pointer{pointerEnter, pointerLeave, motion,
                                               button,       axis,         frame,
                                               axisSource,   axisStop,     axisDiscrete,
                                               axisValue120};

  static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                        uint32_t height) {
    static_cast<WaylandInputLayer*>(data)->handleConfigure(serial, width, height);
  }
  static void closed(void* data, zwlr_layer_surface_v1*) {
    auto* layer = static_cast<WaylandInputLayer*>(data);
    // The compositor took the output away: every claim has lost the keyboard.
    layer->dropSurface();
    layer->handleKeyboardLeft();
  }
  static constexpr zwlr_layer_surface_v1_listener layerSurface{configure, closed};
};

WaylandInputLayer* WaylandInputLayer::shared() {
  static WaylandInputLayer* const layer = []() -> WaylandInputLayer* {
    if (!XWaylandPresence::isActive() || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      return nullptr;
    }
    auto* made = new WaylandInputLayer(QByteArray(), QCoreApplication::instance());
    if (made->isValid()) return made;
    delete made;
    return nullptr;
  }();
  return layer;
}

WaylandInputLayer::WaylandInputLayer(const QByteArray& display, QObject* parent)
    : QObject(parent), globals_(std::make_unique<Globals>()) {
  connectTo(display);
}

WaylandInputLayer::~WaylandInputLayer() {
  surface_.reset();
  globals_.reset();
  if (display_) wl_display_disconnect(display_);
}

void WaylandInputLayer::connectTo(const QByteArray& display) {
  wl_display* connection = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
  if (!connection) return;
  Globals& g = *globals_;
  g.registry = wl_display_get_registry(connection);
  wl_registry_add_listener(g.registry, &WaylandInputLayerListeners::registry, &g);
  wl_display_roundtrip(connection);
  if (!g.compositor || !g.shm || !g.seat || !g.layerShell) {
    qCDebug(lcInputLayer, "Tamberlyn: the Wayland compositor offers no layer-shell");
    globals_ = std::make_unique<Globals>();
    wl_display_disconnect(connection);
    return;
  }
  g.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  g.keyboard = wl_seat_get_keyboard(g.seat);
  wl_keyboard_add_listener(g.keyboard, &WaylandInputLayerListeners::keyboard, this);
  g.pointer = wl_seat_get_pointer(g.seat);
  wl_pointer_add_listener(g.pointer, &WaylandInputLayerListeners::pointer, this);
  display_ = connection;
  notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &WaylandInputLayer::dispatch);
  wl_display_roundtrip(display_);
}

void WaylandInputLayer::dispatch() {
  if (!display_) return;
  while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  if (wl_display_read_events(display_) < 0 && errno != EAGAIN) {
    // The compositor went away: nothing more will come.
    qCWarning(lcInputLayer, "Tamberlyn: lost the Wayland compositor: %s", strerror(errno));
    notifier_->setEnabled(false);
    return;
  }
  wl_display_dispatch_pending(display_);
  flush();
}

void WaylandInputLayer::flush() {
  if (display_) wl_display_flush(display_);
}

void WaylandInputLayer::claim(const void* owner, Claim claim) {
  if (!display_) return;
  std::erase_if(claims_, [owner](const Entry& entry) { return entry.owner == owner; });
  claims_.push_back({owner, std::move(claim)});
  update();
}

void WaylandInputLayer::setPassThrough(const void* owner, const QRegion& region) {
  for (Entry& entry : claims_) {
    if (entry.owner != owner) continue;
    if (entry.claim.passThrough == region) return;
    entry.claim.passThrough = region;
    applyInputRegion();
    flush();
    return;
  }
}

void WaylandInputLayer::release(const void* owner) {
  const auto removed =
      std::erase_if(claims_, [owner](const Entry& entry) { return entry.owner == owner; });
  if (removed) update();
}

bool WaylandInputLayer::isClaimed(const void* owner) const {
  for (const Entry& entry : claims_) {
    if (entry.owner == owner) return true;
  }
  return false;
}

bool WaylandInputLayer::isClaimedByAnother(const void* owner) const {
  for (const Entry& entry : claims_) {
    if (entry.owner != owner) return true;
  }
  return false;
}

void WaylandInputLayer::update() {
  if (claims_.empty()) {
    dropSurface();
  } else if (!surface_) {
    makeSurface();
  } else {
    applyInputRegion();
  }
  flush();
}

void WaylandInputLayer::makeSurface() {
  Globals& g = *globals_;
  qCDebug(lcInputLayer, "Tamberlyn: the input layer takes the keyboard");
  surface_ = std::make_unique<Surface>();
  surface_->surface = wl_compositor_create_surface(g.compositor);
  surface_->layer = zwlr_layer_shell_v1_get_layer_surface(
      g.layerShell, surface_->surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tamberlyn-input");
  zwlr_layer_surface_v1_add_listener(surface_->layer, &WaylandInputLayerListeners::layerSurface,
                                     this);
  // The whole output, reserving no room, taking every key.
  zwlr_layer_surface_v1_set_anchor(
      surface_->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(surface_->layer, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(surface_->layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      surface_->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  applyInputRegion();
  wl_surface_commit(surface_->surface);
}

void WaylandInputLayer::dropSurface() {
  if (!surface_) return;
  surface_.reset();
  pointerOnSurface_ = false;
  if (keyboardFocus_) {
    keyboardFocus_ = false;
    Q_EMIT keyboardChanged();
  }
}

void WaylandInputLayer::handleConfigure(quint32 serial, quint32 width, quint32 height) {
  qCDebug(lcInputLayer, "Tamberlyn: the input layer is %ux%u", width, height);
  if (!surface_) return;
  zwlr_layer_surface_v1_ack_configure(surface_->layer, serial);
  const QSize size{int(width), int(height)};
  if (size.isEmpty()) return;
  if (!surface_->buffer || surface_->size != size) {
    // A transparent buffer as large as the output: the surface takes the pointer only within
    // its size. Fresh memory is zero, which is transparent.
    const int stride = size.width() * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    const int fd = memfd_create("tamberlyn-input", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
      if (fd >= 0) close(fd);
      return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(globals_->shm, fd, int32_t(bytes));
    if (surface_->buffer) wl_buffer_destroy(surface_->buffer);
    surface_->buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride,
                                                 WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    surface_->size = size;
  }
  wl_surface_attach(surface_->surface, surface_->buffer, 0, 0);
  wl_surface_damage(surface_->surface, 0, 0, size.width(), size.height());
  surface_->configured = true;
  applyInputRegion();
  wl_surface_commit(surface_->surface);
  flush();
}

void WaylandInputLayer::applyInputRegion() {
  if (!surface_) return;
  bool catches = false;
  QRegion pass;
  for (const Entry& entry : claims_) {
    catches = catches || entry.claim.catchPresses;
    pass += entry.claim.passThrough;
  }
  wl_region* region = wl_compositor_create_region(globals_->compositor);
  if (catches) {
    const QRegion caught = QRegion(0, 0, 1 << 15, 1 << 15) - pass;
    for (const QRect& rect : caught) {
      wl_region_add(region, rect.x(), rect.y(), rect.width(), rect.height());
    }
  }
  wl_surface_set_input_region(surface_->surface, region);
  wl_region_destroy(region);
  if (surface_->configured) wl_surface_commit(surface_->surface);
}

void WaylandInputLayer::handleKey(quint32 key, bool pressed) {
  xkb_state* state = globals_->state;
  qCDebug(lcInputLayer, "Tamberlyn: key %u %s, %zu claims", key, pressed ? "down" : "up",
          claims_.size());
  if (!state || claims_.empty()) return;
  // Evdev codes are X keycodes less 8.
  const xkb_keycode_t code = key + 8;
  Key event;
  event.keysym = xkb_state_key_get_one_sym(state, code);
  event.text = pressed ? xkb_state_key_get_utf32(state, code) : 0;
  event.pressed = pressed;
  const auto active = [state](const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  event.shift = active(XKB_MOD_NAME_SHIFT);
  event.control = active(XKB_MOD_NAME_CTRL);
  event.alt = active(XKB_MOD_NAME_ALT);
  event.super = active(XKB_MOD_NAME_LOGO);
  // A claim's handler may release claims: call a copy.
  const auto onKey = claims_.back().claim.onKey;
  if (onKey) onKey(event);
}

void WaylandInputLayer::handleButton() {
  std::vector<std::function<void()>> handlers;
  for (const Entry& entry : claims_) {
    if (entry.claim.catchPresses && entry.claim.onPressElsewhere) {
      handlers.push_back(entry.claim.onPressElsewhere);
    }
  }
  for (const auto& handler : handlers) handler();
}

void WaylandInputLayer::handleKeyboardLeft() {
  const bool had = keyboardFocus_;
  keyboardFocus_ = false;
  if (had) Q_EMIT keyboardChanged();
  std::vector<std::function<void()>> handlers;
  for (const Entry& entry : claims_) {
    if (entry.claim.onLost) handlers.push_back(entry.claim.onLost);
  }
  for (const auto& handler : handlers) handler();
}
