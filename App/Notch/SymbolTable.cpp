/*
 * Turns symbol names into glyphs of one icon font, as text to draw or as a QIcon. A binary search
 * in a constant table gives the code point, or a fallback for a name not found; glyph() makes a
 * string of it, and icon() paints that string into pixmaps. Both depend on loadFont(), which does
 * its work once per process and keeps the family name, so the static methods can be called in any
 * order. Without the font, glyph() and icon() come back empty while the lookups still work.
 */
#include "Notch/SymbolTable.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

Q_LOGGING_CATEGORY(lcSymbols, "tamberlyn.symbols")

namespace {

// One row of the table. Several names may share a code point, as airpods and airpodspro do, so a
// code point cannot be turned back into one name.
struct Entry {
  const char* name;
  char32_t codePoint;
};

// Sorted by name. The comment names the Material icon.
constexpr Entry kEntries[] = {
    {"airpods", 0xf003},                           // earbuds
    {"airpods.max", 0xf01f},                       // headphones
    {"airpodsmax", 0xf01f},                        // headphones
    {"airpodspro", 0xf003},                        // earbuds
    {"arrow.down", 0xe5db},                        // arrow_downward
    {"arrow.down.circle", 0xf181},                 // arrow_circle_down
    {"arrow.down.circle.fill", 0xf181},            // arrow_circle_down
    {"arrow.triangle.pull", 0xe0b3},               // call_merge
    {"arrow.up.right", 0xf1e1},                    // north_east
    {"backward.fill", 0xe020},                     // fast_rewind
    {"battery.0percent", 0xebdc},                  // battery_0_bar
    {"battery.100", 0xe1a4},                       // battery_full
    {"battery.100percent", 0xe1a4},                // battery_full
    {"battery.25percent", 0xebe0},                 // battery_2_bar
    {"battery.50percent", 0xebdd},                 // battery_3_bar
    {"battery.75percent", 0xebd4},                 // battery_5_bar
    {"beats.headphones", 0xf01f},                  // headphones
    {"bolt.fill", 0xea0b},                         // bolt
    {"calendar", 0xe935},                          // calendar_today
    {"checklist", 0xe6b1},                         // checklist
    {"checkmark", 0xe5ca},                         // check
    {"checkmark.circle.fill", 0xe86c},             // check_circle
    {"checkmark.square.fill", 0xe834},             // check_box
    {"chevron.left", 0xe5cb},                      // chevron_left
    {"chevron.right", 0xe5cc},                     // chevron_right
    {"chevron.up.chevron.down", 0xe5d7},           // unfold_more
    {"circle", 0xe836},                            // radio_button_unchecked
    {"circle.fill", 0xef4a},                       // circle
    {"cursorarrow.motionlines", 0xe762},           // ads_click
    {"doc", 0xe873},                               // description
    {"doc.on.doc", 0xe14d},                        // content_copy
    {"ellipsis.circle", 0xe5d3},                   // more_horiz
    {"envelope", 0xe0e1},                          // mail_outline
    {"exclamationmark.circle.fill", 0xe000},       // error
    {"exclamationmark.triangle.fill", 0xe002},     // warning
    {"eye.slash", 0xe8f5},                         // visibility_off
    {"folder", 0xe2c7},                            // folder
    {"forward.fill", 0xe01f},                      // fast_forward
    {"gauge.with.dots.needle.67percent", 0xe9e4},  // speed
    {"gearshape", 0xe8b8},                         // settings
    {"gearshape.fill", 0xe8b8},                    // settings
    {"hand.draw", 0xe155},                         // gesture
    {"hand.raised.fill", 0xe925},                  // pan_tool
    {"headphones", 0xf01f},                        // headphones
    {"heart", 0xe87e},                             // favorite_border
    {"heart.fill", 0xe87d},                        // favorite
    {"hifispeaker.fill", 0xe32d},                  // speaker
    {"house", 0xe88a},                             // home
    {"house.fill", 0xe88a},                        // home
    {"info.circle", 0xe88f},                       // info_outline
    {"keyboard", 0xe312},                          // keyboard
    {"largecircle.fill.circle", 0xe837},           // radio_button_checked
    {"light.max", 0xe1ac},                         // brightness_high
    {"light.min", 0xe1ad},                         // brightness_low
    {"list.bullet.clipboard.fill", 0xe85d},        // assignment
    {"music.note", 0xe405},                        // music_note
    {"pause.fill", 0xe034},                        // pause
    {"person.2.fill", 0xe7ef},                     // group
    {"play.fill", 0xe037},                         // play_arrow
    {"plus.circle.fill", 0xe147},                  // add_circle
    {"power", 0xe8ac},                             // power_settings_new
    {"questionmark.square.dashed", 0xe8fd},        // help_outline
    {"repeat", 0xe040},                            // repeat
    {"repeat.1", 0xe041},                          // repeat_one
    {"shuffle", 0xe043},                           // shuffle
    {"sparkles", 0xe65f},                          // auto_awesome
    {"speaker.fill", 0xe04e},                      // volume_mute
    {"speaker.slash", 0xe04f},                     // volume_off
    {"speaker.slash.fill", 0xe04f},                // volume_off
    {"speaker.wave.1.fill", 0xe04d},               // volume_down
    {"speaker.wave.2.fill", 0xe04d},               // volume_down
    {"speaker.wave.3", 0xe050},                    // volume_up
    {"speaker.wave.3.fill", 0xe050},               // volume_up
    {"square", 0xe835},                            // check_box_outline_blank
    {"square.and.arrow.up", 0xe6b8},               // ios_share
    {"square.grid.2x2.fill", 0xe9b0},              // grid_view
    {"square.stack", 0xe3e0},                      // filter_none
    {"sun.max", 0xe518},                           // light_mode
    {"sun.max.fill", 0xe518},                      // light_mode
    {"terminal", 0xeb8e},                          // terminal
    {"terminal.fill", 0xeb8e},                     // terminal
    {"tray.and.arrow.down", 0xe168},               // move_to_inbox
    {"tray.and.arrow.down.fill", 0xe168},          // move_to_inbox
    {"tray.full", 0xe156},                         // inbox
    {"tray.full.fill", 0xe156},                    // inbox
    {"video.fill", 0xe04b},                        // videocam
    {"xmark", 0xe5cd},                             // close
};

// Binary search, so the table has to stay in strict byte order: a name added out of place can make
// itself or its neighbours impossible to find. The dot sorts before the letters, which is why
// airpods.max stands ahead of airpodsmax. Matching is exact and case-sensitive.
const Entry* find(const QString& name) {
  const QByteArray key = name.toLatin1();
  const auto* end = std::end(kEntries);
  // Finds the first entry that is not less than the key, which need not be the key itself: "play"
  // lands on "play.fill".
  const auto* it = std::lower_bound(
      std::begin(kEntries), end, key,
      [](const Entry& e, const QByteArray& k) { return qstrcmp(e.name, k.constData()) < 0; });
  // Equality is therefore tested here. The end test comes first because a key beyond the last
  // name, such as "zoom", leaves no entry to read.
  return it != end && key == it->name ? it : nullptr;
}

// Paints one glyph centred in a square of points × scale pixels. With 16 points at scale 2 the
// image is 32 × 32 pixels, and the pixmap still counts as 16 × 16 in layouts.
QPixmap drawGlyph(const QString& glyph, const QColor& color, int points, int scale) {
  QImage image(points * scale, points * scale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it has to be cleared before the glyph is blended
  // over it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The size is set in pixels rather than in points, so the glyph fills the image whatever the
  // screen's DPI.
  QFont font(SymbolTable::loadFont());
  // The font draws each symbol within its em square.
  font.setPixelSize(points * scale);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(image.rect(), Qt::AlignCenter, glyph);
  // Ends painting before the image is converted, so the pixmap is made from finished pixels.
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  // Set only after drawing: a ratio on the image would have made the painter scale its
  // coordinates, and the rectangle and font size above are already in device pixels.
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

}  // namespace

// Loading here brings the warning about a missing font when the table is made rather than at the
// first glyph.
SymbolTable::SymbolTable(QObject* parent) : QObject(parent) { loadFont(); }

QString SymbolTable::fontPath() {
  return QStringLiteral(
      "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

// The first call needs a running QGuiApplication, because Qt's font database depends on it.
QString SymbolTable::loadFont() {
  // A static local runs its initialiser once, so failure is remembered as well: the warning is
  // logged a single time, and a font installed later is not picked up until the program restarts.
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(fontPath());
    // addApplicationFont() returns -1 when it cannot load the file, and that id has no families,
    // so the one emptiness test below covers both a failed load and a file without families.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
      qCWarning(lcSymbols) << "Tamberlyn: the symbol font is missing:" << fontPath();
      return QString();
    }
    return families.first();
  }();
  return family;
}

// The names come out in table order, that is, sorted by byte.
QStringList SymbolTable::names() {
  QStringList result;
  for (const Entry& entry : kEntries) result << QString::fromLatin1(entry.name);
  return result;
}

// Asks the table alone, so the answer is the same whether or not the font is installed.
bool SymbolTable::contains(const QString& name) { return find(name) != nullptr; }

// The fallback is not the code point of any entry, so getting kFallback back does mean that the
// name is unknown.
char32_t SymbolTable::codePoint(const QString& name) {
  const Entry* entry = find(name);
  return entry ? entry->codePoint : kFallback;
}

QString SymbolTable::glyph(const QString& name) {
  // Checked before the lookup, so that an unknown name does not return the fallback character when
  // there is no font to draw it.
  if (loadFont().isEmpty()) return {};
  const char32_t point = codePoint(name);
  // The length is passed because point is a single value without a terminating zero.
  return QString::fromUcs4(&point, 1);
}

QIcon SymbolTable::icon(const QString& name, const QColor& color, const QColor& activeColor,
                        int points) {
  // An unknown name still gives an icon, with the fallback glyph; only a missing font ends here.
  const QString drawn = glyph(name);
  if (drawn.isEmpty()) return {};
  QIcon result;
  // With the default 16 points, each mode gets a 16 and a 32 pixel pixmap, and QIcon picks the one
  // that suits the screen.
  for (int scale : {1, 2}) {
    result.addPixmap(drawGlyph(drawn, color, points, scale), QIcon::Normal);
    // Styles mark a highlighted row as active or as selected.
    const QPixmap active = drawGlyph(drawn, activeColor, points, scale);
    // Active and Selected share one pixmap. Disabled gets none of its own, so Qt derives it from
    // those added here.
    result.addPixmap(active, QIcon::Active);
    result.addPixmap(active, QIcon::Selected);
  }
  return result;
}
