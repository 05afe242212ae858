#!/usr/bin/python3
"""An MPRIS player on the session bus that misbehaves on request, for the application's tests.

It plays one track whose title is --title-bytes long, answers every GetAll only after
--reply-delay-ms (so that calls the application makes while one is under way overlap), and,
once the file named by --flood-after exists, sends PropertiesChanged --rate times a second.
Once the file named by --flood-stop exists, it stops, changes the title to "Final Song" and
announces that with one last PropertiesChanged.
It writes what it saw to --stats as "getall=N in_flight_max=M signals=S final_read=F",
rewritten as it goes; the GetAll counts are those of the player interface, which holds the
track, and F is 1 once the player interface was read after the last change.
"""
import argparse
import os
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"


class Player(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.args = args
        self.getall = 0
        self.in_flight = 0
        self.in_flight_max = 0
        self.signals = 0
        self.final_changed = False
        self.final_read = 0
        title = ("t" * args.title_bytes) if args.title_bytes else "Stress Song"
        self.values = {
            ROOT: {
                "Identity": "Stress Player",
                "DesktopEntry": "stress-player",
                "CanRaise": False,
                "CanQuit": False,
                "HasTrackList": False,
                "SupportedUriSchemes": dbus.Array([], signature="s"),
                "SupportedMimeTypes": dbus.Array([], signature="s"),
            },
            PLAYER: {
                "PlaybackStatus": "Playing",
                "LoopStatus": "None",
                "Shuffle": False,
                "Rate": 1.0,
                "Volume": 1.0,
                "Position": dbus.Int64(1_000_000),
                "CanGoNext": True,
                "CanGoPrevious": True,
                "CanPlay": True,
                "CanPause": True,
                "CanSeek": True,
                "CanControl": True,
                "Metadata": dbus.Dictionary(
                    {
                        "mpris:trackid": dbus.ObjectPath("/stress/track/1"),
                        "mpris:length": dbus.Int64(300_000_000),
                        "xesam:title": title,
                        "xesam:artist": dbus.Array(["Stress Artist"], signature="s"),
                        "xesam:album": "Stress Album",
                    },
                    signature="sv",
                ),
            },
        }
        self.write_stats()

    def write_stats(self):
        with open(self.args.stats + ".new", "w") as out:
            out.write(f"getall={self.getall} in_flight_max={self.in_flight_max} "
                      f"signals={self.signals} final_read={self.final_read}\n")
        os.replace(self.args.stats + ".new", self.args.stats)
        return True

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.values.get(interface, {}).get(name, "")

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}",
                         async_callbacks=("reply", "error"))
    def GetAll(self, interface, reply, error):
        counted = interface == PLAYER
        if counted:
            self.getall += 1
            if self.final_changed:
                self.final_read = 1
            self.in_flight += 1
            self.in_flight_max = max(self.in_flight_max, self.in_flight)
        values = dbus.Dictionary(self.values.get(interface, {}), signature="sv")

        def answer():
            if counted:
                self.in_flight -= 1
            reply(values)
            return False

        GLib.timeout_add(self.args.reply_delay_ms, answer)

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, interface, name, value):
        pass

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        pass

    @dbus.service.method(ROOT)
    def Raise(self):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", default="stress")
    parser.add_argument("--title-bytes", type=int, default=0)
    parser.add_argument("--reply-delay-ms", type=int, default=20)
    parser.add_argument("--rate", type=int, default=10_000)
    parser.add_argument("--flood-after", default="")
    parser.add_argument("--flood-stop", default="")
    parser.add_argument("--stats", required=True)
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    player = Player(bus, args)
    name = dbus.service.BusName(ROOT + "." + args.name, bus)

    # Signals in batches every millisecond, at the rate asked for on average.
    flood = {"started": None, "sent": 0}

    def tick():
        if player.final_changed:
            return False
        if not flood["started"]:
            if args.flood_after and os.path.exists(args.flood_after):
                flood["started"] = time.monotonic()
            return True
        if args.flood_stop and os.path.exists(args.flood_stop):
            metadata = player.values[PLAYER]["Metadata"]
            metadata["xesam:title"] = "Final Song"
            metadata["mpris:trackid"] = dbus.ObjectPath("/stress/track/2")
            player.final_changed = True
            player.PropertiesChanged(
                PLAYER, dbus.Dictionary({"Metadata": metadata}, signature="sv"),
                dbus.Array([], signature="s"))
            flood["sent"] += 1
            player.signals = flood["sent"]
            return False
        due = int((time.monotonic() - flood["started"]) * args.rate)
        changed = dbus.Dictionary({"PlaybackStatus": "Playing"}, signature="sv")
        while flood["sent"] < due:
            player.PropertiesChanged(PLAYER, changed, dbus.Array([], signature="s"))
            flood["sent"] += 1
        player.signals = flood["sent"]
        return True

    GLib.timeout_add(1, tick)
    GLib.timeout_add(100, player.write_stats)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
