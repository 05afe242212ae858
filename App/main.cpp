#include <QApplication>
#include <QLoggingCategory>

#include "Agents/AgentInstaller.h"
#include "Agents/ZizoduConnection.h"
#include "Agents/ZizoduServer.h"
#include "Platform/UnixSignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Tamberlyn"));
  QApplication::setApplicationName(QStringLiteral("Tamberlyn"));
  QApplication::setApplicationVersion(QStringLiteral(TAMBERLYN_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);

  UnixSignals signals;
  QObject::connect(&signals, &UnixSignals::terminationRequested, &app, &QApplication::quit);

  // Keeps every present agent hooked until the application model takes this over.
  AgentInstaller installer;
  installer.start();

  // Until the session store exists, every request is answered with the empty reply, so
  // an agent always asks in its own terminal.
  ZizoduServer server([](std::shared_ptr<ZizoduConnection> connection) { connection->reply(); });
  if (auto error = server.start()) {
    qWarning().noquote() << "Could not open the agent socket: " + *error;
  }

  const int status = app.exec();
  server.stop();
  return status;
}
