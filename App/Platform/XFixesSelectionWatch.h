#pragma once

#include <xcb/xcb.h>

class XcbConnection;

// Asks the server, through XFixes, to report every change of the owner of `selection` on the
// connection's root window (a new owner, the owner's window destroyed, its client gone).
// Returns the first event code of XFixes, whose selection-notify events then arrive at the
// connection's handler; 0 when XFixes is missing.
uint8_t watchSelectionOwner(XcbConnection& connection, xcb_atom_t selection);

// The selection's owner now, XCB_WINDOW_NONE when there is none.
xcb_window_t selectionOwner(XcbConnection& connection, xcb_atom_t selection);
