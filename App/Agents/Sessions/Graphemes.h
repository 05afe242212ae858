#pragma once

#include <QString>
#include <optional>

// Counting in user-perceived characters (grapheme clusters), the unit every displayed limit
// uses: an emoji with its modifiers or a letter with its accents is one character, however
// many UTF-16 units it takes. Pure functions; any thread.
namespace Graphemes {

// The number of grapheme clusters in `text`.
qsizetype count(const QString& text);

// The first `limit` grapheme clusters of `text` when it has more than `limit` of them;
// nothing when it has `limit` or fewer (the text needs no cut). Reads only as far as needed
// to decide.
std::optional<QString> cutAfter(const QString& text, qsizetype limit);

}  // namespace Graphemes
