#pragma once

#include <QString>
#include <optional>

// What a decision card may hold of the texts a peer sends: a plan, a command, a question. An
// agent may send megabytes in one text, and laying all of it out would hold the main thread
// and take hundreds of megabytes; the agent's own terminal shows the whole text, and the card
// says that it shows only the start. Replies never carry these texts back, except a question's
// input, which its decision keeps whole. Pure functions; any thread.
namespace CardLimits {

// A plan's Markdown, in UTF-16 units: far more than its scrolling box shows at once.
inline constexpr qsizetype kPlanLength = 16 * 1024;
// A permission's one-line summary and its detail (the command, the change), in characters.
inline constexpr qsizetype kSummaryLength = 1000;
inline constexpr qsizetype kDetailLength = 4000;

// The part of a plan a card shows: the text up to the last line break within kPlanLength
// (or kPlanLength itself when no line breaks in its second half); nothing when the whole plan
// fits.
std::optional<QString> planStart(const QString& markdown);

// The first `limit` characters of `text` followed by an ellipsis, when it has more; nothing
// when it fits.
std::optional<QString> textStart(const QString& text, qsizetype limit);

}  // namespace CardLimits
