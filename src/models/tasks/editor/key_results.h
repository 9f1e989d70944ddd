#pragma once

#include <QList>
#include <QString>

namespace tolvik {

// One checklist line of a task's key results: "- [ ] text" open, "- [x] text" (or "X") done.
struct KeyResultLine
{
    bool done = false;
    QString text; // after the mark; empty when there is none

    bool operator==(const KeyResultLine&) const = default;
};

// The checklist lines of the text, in order; every other line is left out.
QList<KeyResultLine> parseKeyResults(const QString& text);

// The text with the checklist line of that index (counting checklist lines only) set to `done`:
// only that line is rewritten, to its indentation, "- [x] " or "- [ ] " and its text. An index
// with no such line gives the text unchanged.
QString toggleKeyResult(const QString& text, int index, bool done);

} // namespace tolvik
