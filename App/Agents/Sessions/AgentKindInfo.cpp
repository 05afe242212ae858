/*
 * Looks up fixed display data by agent kind and builds labels and addresses from it. title()
 * supplies the text for getTitle(), while downloadURL() joins the host and path from download()
 * with a host override found in the settings under rawName(). A changed raw value therefore also
 * changes which stored override applies. The switches have no default label, and a kind that
 * matches no case falls through to an empty result.
 */
#include "Agents/Sessions/AgentKindInfo.h"

#include <QSettings>

#include "Design/Colors.h"

namespace {

// Both pointers refer to string literals, so they stay valid after download() returns.
struct Download {
  const char* host;
  const char* path;
};

Download download(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return {"www.anthropic.com", "/product/claude-code"};
    case AgentKind::codex: return {"openai.com", "/codex/"};
    case AgentKind::cursor: return {"cursor.com", "/download"};
    case AgentKind::opencode: return {"opencode.ai", "/download"};
    case AgentKind::amp: return {"ampcode.com", "/"};
    case AgentKind::devin: return {"devin.ai", "/"};
    case AgentKind::gemini: return {"github.com", "/google-gemini/gemini-cli"};
    case AgentKind::copilot: return {"github.com", "/features/copilot/cli"};
  }
  return {"", "/"};
}

}  // namespace

namespace AgentKindInfo {

// The length is passed along, so the raw text needs no terminating null.
QString rawName(AgentKind kind) {
  const auto raw = rawValue(kind);
  return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QString title(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return QStringLiteral("Claude Code");
    case AgentKind::codex: return QStringLiteral("Codex");
    case AgentKind::cursor: return QStringLiteral("Cursor");
    case AgentKind::opencode: return QStringLiteral("OpenCode");
    case AgentKind::amp: return QStringLiteral("Amp");
    case AgentKind::devin: return QStringLiteral("Devin");
    case AgentKind::gemini: return QStringLiteral("Gemini CLI");
    case AgentKind::copilot: return QStringLiteral("Copilot CLI");
  }
  return {};
}

QString getTitle(AgentKind kind) { return QStringLiteral("Get ") + title(kind); }

QColor accent(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return Colors::claudeOrange();
    case AgentKind::codex: return Colors::codexBlue();
    case AgentKind::cursor: return QColor::fromRgbF(0.86f, 0.86f, 0.86f);
    case AgentKind::opencode: return QColor::fromRgbF(0.55f, 0.86f, 0.62f);
    case AgentKind::amp: return QColor::fromRgbF(0.96f, 0.42f, 0.36f);
    case AgentKind::devin: return QColor::fromRgbF(0.45f, 0.8f, 0.95f);
    case AgentKind::gemini: return QColor::fromRgbF(0.42f, 0.6f, 1.0f);
    case AgentKind::copilot: return QColor::fromRgbF(0.72f, 0.58f, 0.98f);
  }
  // A default QColor is invalid, so isValid() tells it from a real accent.
  return {};
}

QUrl downloadURL(AgentKind kind) {
  const Download page = download(kind);
  // The fallback host applies only when the key is absent; a stored empty text is used as it is.
  const QString host = QSettings()
                           .value(QStringLiteral("downloadHosts/") + rawName(kind),
                                  QString::fromLatin1(page.host))
                           .toString();
  // Set part by part, so the setting reaches the host alone and the scheme stays https.
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host);
  url.setPath(QString::fromLatin1(page.path));
  return url;
}

}  // namespace AgentKindInfo
