#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

#include "Services/MediaServices.h"

// Which link of an event is its video-meeting link, when a meeting can be joined, and how an
// event or link is opened. Stateless; main thread for the opening functions.
namespace MeetingLinks {

// True when the text contains, case-sensitively, the host of a known meeting service (Zoom,
// Google Meet, Microsoft Teams, Webex, Around, Whereby) or "facetime".
bool isMeeting(const QString& text);

// The event's own URL when it is a meeting link; otherwise the first meeting link among the
// web links of its location and then its notes. An ordinary link never becomes the meeting
// link, even when it comes first.
std::optional<QUrl> meetingURL(const std::optional<QString>& url,
                               const std::optional<QString>& location,
                               const std::optional<QString>& notes);

// The web links in `text`, in text order: http and https addresses, those starting with
// "www.", and the bare hosts of the meeting services above with what follows them
// ("zoom.us/j/123", "acme.webex.com/meet/x"), all given the https scheme when they lack one.
QList<QUrl> links(const QString& text);

// The item has a meeting link, `at` is not earlier than 10 minutes before its start and is
// earlier than its end.
bool isJoinable(const CalendarPort::Item& item, const QDateTime& at);

// Opens a meeting link in the default web browser. Only http and https links are opened:
// they come from other people's invitations. Returns whether the link was handed on.
bool openInBrowser(const QUrl& url);

// Starts the desktop's calendar application (the default one for calendar files) from its
// desktop entry; false when there is none or it did not start.
bool openCalendarApplication();

}  // namespace MeetingLinks
