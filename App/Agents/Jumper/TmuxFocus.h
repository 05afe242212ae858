#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The tmux attempt of the terminal jumper: switch the most recently active client of the
// pane's session (else of any session) to the pane's window and pane. Blocks on tmux (each
// command at most 3 s, at most four commands); never call it on the main thread.
namespace TerminalJumper {

// The client that was switched.
struct TmuxClient {
  QString tty;                 // the client's terminal device
  std::optional<QString> app;  // bundle identifier of the application hosting the client
};

// A line of "list-clients -F '#{client_activity} #{client_pid} #{client_tty}'".
struct TmuxClientLine {
  QString tty;
  int32_t pid = 0;
};

// The most recently active client in such a listing: the greatest activity, the first listed
// among equals. Lines without exactly three fields are skipped; nothing when none is left.
std::optional<TmuxClientLine> mostRecentClient(const QString& listing);

// Switches a client to `pane` on the server whose socket is the first non-empty
// comma-separated field of `tmux` (the TMUX variable). The program is `binary` when it names
// an executable file (nothing when it is given and does not), else the first tmux found in
// the usual install folders. Nothing when the socket, the program, the pane's session or a
// client cannot be found.
std::optional<TmuxClient> focusTmux(const QString& pane, const QString& tmux,
                                    const std::optional<QString>& binary);

}  // namespace TerminalJumper
