#include "core/dictation/dictation_target.h"

#include <algorithm>

namespace tolvik {

std::pair<qsizetype, QString> ControllerDictationTarget::read() const
{
    const DictationFieldValue now = value ? value() : DictationFieldValue{};
    const bool focused = hasFocus && hasFocus();
    if (focused && now.base >= 0 && now.extent >= 0 && now.extent <= now.text.size())
        return {now.extent, now.text};
    return {now.text.size(), now.text};
}

void ControllerDictationTarget::apply(const QList<TextEdit>& edits) const
{
    if (edits.isEmpty())
        return;
    DictationFieldValue now = value ? value() : DictationFieldValue{};
    if (now.base < 0 || now.extent < 0) {
        now.base = now.text.size();
        now.extent = now.text.size();
    }
    for (const TextEdit& edit : edits) {
        const qsizetype start = std::clamp<qsizetype>(edit.start, 0, now.text.size());
        const qsizetype end = std::clamp<qsizetype>(edit.end, start, now.text.size());
        now.text = now.text.left(start) + edit.text + now.text.mid(end);
        now.base = mapOffset(now.base, edit);
        now.extent = mapOffset(now.extent, edit);
    }
    now.base = std::clamp<qsizetype>(now.base, 0, now.text.size());
    now.extent = std::clamp<qsizetype>(now.extent, 0, now.text.size());
    if (setValue)
        setValue(now);
    if (onWrote)
        onWrote();
}

} // namespace tolvik
