#pragma once

#include "core/dictation/dictation_draft.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace tolvik {

// A text field's value as dictation reads and writes it: the text and its selection (base and
// extent in UTF-16 units; below 0 when there is none).
struct DictationFieldValue
{
    QString text;
    qsizetype base = -1;
    qsizetype extent = -1;
};

// The field a live dictation writes into, over its text controller.
struct ControllerDictationTarget
{
    std::function<DictationFieldValue()> value;
    // Sets text and selection in one assignment.
    std::function<void(DictationFieldValue)> setValue;
    std::function<bool()> hasFocus;
    // Run after each write (the composer recomputes whether it can send).
    std::function<void()> onWrote;

    // The caret when the field has focus and a valid selection inside the text, else the end.
    std::pair<qsizetype, QString> read() const;
    // The edits in order, as one write with the selection carried along.
    void apply(const QList<TextEdit>& edits) const;
};

} // namespace tolvik
