#pragma once

#include <QtGlobal>

// Qt's key code for an X keysym (also what xkbcommon reports): the keys that move through
// menus and edit text, and the printable Latin-1 ones; Qt::Key_unknown for the rest.
namespace KeysymKeys {

int qtKey(quint32 keysym);

}  // namespace KeysymKeys
