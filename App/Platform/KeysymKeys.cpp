/*
 * Translates an X keysym to a Qt key code statelessly, first through a fixed table of
 * non-character keys, then by computing the code from the Latin-1 character.
 */
#include "Platform/KeysymKeys.h"

#include <QChar>

namespace KeysymKeys {

int qtKey(quint32 keysym) {
  struct Pair {
    quint32 keysym;
    Qt::Key key;
  };
  // Several keysyms share one Qt key, so the mapping cannot be reversed: left and right Shift
  // merge, as do the keypad arrows (0xff96 to 0xff99) with the plain ones, while the two Super
  // keys stay apart.
  static constexpr Pair kKeys[] = {
      {0xff08, Qt::Key_Backspace}, {0xff09, Qt::Key_Tab},      {0xfe20, Qt::Key_Backtab},
      {0xff0d, Qt::Key_Return},    {0xff8d, Qt::Key_Enter},    {0xff1b, Qt::Key_Escape},
      {0xff50, Qt::Key_Home},      {0xff51, Qt::Key_Left},     {0xff52, Qt::Key_Up},
      {0xff53, Qt::Key_Right},     {0xff54, Qt::Key_Down},     {0xff55, Qt::Key_PageUp},
      {0xff56, Qt::Key_PageDown},  {0xff57, Qt::Key_End},      {0xffff, Qt::Key_Delete},
      {0xffe1, Qt::Key_Shift},     {0xffe2, Qt::Key_Shift},    {0xffe3, Qt::Key_Control},
      {0xffe4, Qt::Key_Control},   {0xffe9, Qt::Key_Alt},      {0xffea, Qt::Key_Alt},
      {0xffeb, Qt::Key_Super_L},   {0xffec, Qt::Key_Super_R},  {0xff96, Qt::Key_Left},
      {0xff97, Qt::Key_Up},        {0xff98, Qt::Key_Right},    {0xff99, Qt::Key_Down},
  };
  for (const Pair& pair : kKeys) {
    if (pair.keysym == keysym) return pair.key;
  }
  // Latin-1 keysyms are their characters; Qt names a letter's key by its capital.
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
    // 0x61 (a) becomes 0x41, Qt::Key_A; digits have no capital and pass unchanged.
    return QChar(char16_t(keysym)).toUpper().unicode();
  }
  return Qt::Key_unknown;
}

}  // namespace KeysymKeys
