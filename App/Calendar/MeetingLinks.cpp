#include "Calendar/MeetingLinks.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "Media/DesktopEntryLauncher.h"
#include "Platform/DefaultApplication.h"
#include "Platform/UrlOpener.h"

Q_LOGGING_CATEGORY(lcMeetingLinks, "tamberlyn.calendar")

namespace MeetingLinks {

namespace {

// The meeting services' hosts, in the order they are tested; "facetime" (the service's name,
// which matches its web links and its own scheme) comes after them.
constexpr const char* kMeetingHosts[] = {"zoom.us",    "meet.google.com", "teams.microsoft.com",
                                         "webex.com",  "around.co",       "whereby.com"};

QString hostAlternatives() {
  QStringList hosts;
  for (const char* host : kMeetingHosts) {
    hosts << QRegularExpression::escape(QString::fromLatin1(host));
  }
  return hosts.join(u'|');
}

}  // namespace

bool isMeeting(const QString& text) {
  for (const char* fragment : kMeetingHosts)
    if (text.contains(QLatin1String(fragment), Qt::CaseSensitive)) return true;
  return text.contains(QLatin1String("facetime"), Qt::CaseSensitive);
}

QList<QUrl> links(const QString& text) {
  // An address with its scheme or starting with "www.", or the bare host of a meeting service
  // (or one of its subdomains, as acme.zoom.us) standing as a word of its own: invitations
  // often write "zoom.us/j/123". A host inside a word, an e-mail address or a longer host name
  // (zoom.us.example.com) is no link.
  static const QRegularExpression pattern(
      QStringLiteral(R"re((?:https?://|www\.)[^\s<>"'`]+)re"
                     R"re(|(?<![\w.@/:-])(?:[a-z0-9-]+\.)*(?:%1)(?![\w-]|\.[\w-]))re"
                     R"re((?::\d+)?(?:[/?#][^\s<>"'`]*)?)re")
          .arg(hostAlternatives()),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  QList<QUrl> result;
  auto matches = pattern.globalMatch(text);
  while (matches.hasNext()) {
    QString link = matches.next().captured(0);
    // Punctuation that ends a sentence or closes a bracket is not part of the link.
    while (!link.isEmpty() && QStringLiteral(".,;:!?)]}").contains(link.back())) link.chop(1);
    if (!link.contains(QLatin1String("://"))) link.prepend(QStringLiteral("https://"));
    const QUrl url(link, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty()) result << url;
  }
  return result;
}

std::optional<QUrl> meetingURL(const std::optional<QString>& url,
                               const std::optional<QString>& location,
                               const std::optional<QString>& notes) {
  if (url && !url->isEmpty()) {
    const QUrl own(*url, QUrl::TolerantMode);
    if (own.isValid() && isMeeting(own.toString(QUrl::FullyEncoded))) return own;
  }
  QStringList parts;
  if (location) parts << *location;
  if (notes) parts << *notes;
  for (const QUrl& link : links(parts.join(u' ')))
    if (isMeeting(link.toString(QUrl::FullyEncoded))) return link;
  return std::nullopt;
}

bool isJoinable(const CalendarPort::Item& item, const QDateTime& at) {
  return item.meetingURL.has_value() && at >= item.start.addSecs(-600) && at < item.end;
}

bool openInBrowser(const QUrl& url) {
  if (url.scheme() != u"http" && url.scheme() != u"https") return false;
  return UrlOpener::shared().open(url);
}

bool openCalendarApplication() {
  // The application registered for calendar files is the desktop's calendar application.
  const QString entry = DefaultApplication::forMimeType(QStringLiteral("text/calendar"));
  if (entry.isEmpty()) {
    qCWarning(lcMeetingLinks) << "Tamberlyn: no calendar application to open";
    return false;
  }
  if (DesktopEntryLauncher::launch(entry)) return true;
  qCWarning(lcMeetingLinks).noquote() << "Tamberlyn: could not start" << entry;
  return false;
}

}  // namespace MeetingLinks
