/*
 * Subscribes a connection to ownership changes of a selection through XFixes, and looks up the
 * present owner. The subscription returns the extension's event base, from which callers recognise
 * its events, or 0 when nothing was subscribed.
 */
#include "Platform/XFixesSelectionWatch.h"

#include <xcb/xfixes.h>

#include <cstdlib>

#include "Platform/XcbConnection.h"

uint8_t watchSelectionOwner(XcbConnection& connection, xcb_atom_t selection) {
  xcb_connection_t* c = connection.get();
  if (!c || selection == XCB_ATOM_NONE) return 0;
  // xcb caches this reply and owns it, so unlike the version reply it must not be freed.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (!extension || !extension->present) return 0;
  // The client must announce the version it speaks before using XFixes.
  xcb_xfixes_query_version_reply_t* version =
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr);
  const bool usable = version && version->major_version >= 1;
  free(version);
  if (!usable) return 0;
  // A selection also loses its owner when the owning window is destroyed or its client
  // disconnects, hence three masks.
  xcb_xfixes_select_selection_input(c, connection.root(), selection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(c);
  return extension->first_event;
}

xcb_window_t selectionOwner(XcbConnection& connection, xcb_atom_t selection) {
  xcb_connection_t* c = connection.get();
  if (!c) return XCB_WINDOW_NONE;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  // A failed request and an unowned selection both give XCB_WINDOW_NONE.
  const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  free(reply);
  return owner;
}
