#!/usr/bin/python3
"""A StatusNotifierWatcher on the session bus that misbehaves, for the application's tests.

It owns org.kde.StatusNotifierWatcher and says a host is registered. With --never-introspect it
answers Get at once and never answers Introspect; with --delay-ms every answer (Introspect,
Get, GetAll, RegisterStatusNotifierItem) comes that late.
"""
import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPS = "org.freedesktop.DBus.Properties"
INTROSPECTABLE = "org.freedesktop.DBus.Introspectable"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""
VALUES = {"IsStatusNotifierHostRegistered": dbus.Boolean(True), "ProtocolVersion": dbus.Int32(0)}


class Watcher(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.args = args

    def answer(self, reply, *values):
        if self.args.delay_ms:
            GLib.timeout_add(self.args.delay_ms, lambda: reply(*values) and False)
        else:
            reply(*values)

    @dbus.service.method(INTROSPECTABLE, out_signature="s", async_callbacks=("ok", "err"))
    def Introspect(self, ok, err):
        if not self.args.never_introspect:
            self.answer(ok, XML)

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v",
                         async_callbacks=("ok", "err"))
    def Get(self, interface, name, ok, err):
        self.answer(ok, VALUES.get(name, dbus.Boolean(False)))

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}",
                         async_callbacks=("ok", "err"))
    def GetAll(self, interface, ok, err):
        self.answer(ok, dbus.Dictionary(VALUES, signature="sv"))

    @dbus.service.method(WATCHER, in_signature="s", async_callbacks=("ok", "err"))
    def RegisterStatusNotifierItem(self, service, ok, err):
        self.answer(ok)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--never-introspect", action="store_true")
    parser.add_argument("--delay-ms", type=int, default=0)
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    watcher = Watcher(bus, args)
    GLib.MainLoop().run()
    del name, watcher


if __name__ == "__main__":
    main()
