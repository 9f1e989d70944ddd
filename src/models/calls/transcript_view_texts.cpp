#include "models/calls/transcript_view_texts.h"

#include <QStringList>

namespace tolvik {

QString speakerPickerNote(bool live, int lines)
{
    if (live)
        return QStringLiteral("Names this voice for the rest of the meeting.");
    if (lines == 1)
        return QStringLiteral("Renames the 1 line from this voice.");
    if (lines > 1)
        return QStringLiteral("Renames all ") + QString::number(lines) + QStringLiteral(" lines from this voice.");
    return {};
}

QString transcriptText(const QList<TranscriptCopyEntry>& entries)
{
    QStringList blocks;
    blocks.reserve(entries.size());
    for (const TranscriptCopyEntry& entry : entries) {
        QStringList header;
        if (const QString speaker = entry.speaker.trimmed(); !speaker.isEmpty())
            header << speaker;
        if (const QString time = entry.time.trimmed(); !time.isEmpty())
            header << time;
        const QString words = entry.words.trimmed();
        blocks << (header.isEmpty() ? words : header.join(QStringLiteral("  ")) + u'\n' + words);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString unnamedVoicesBanner(int count)
{
    if (count == 1)
        return QStringLiteral("1 voice isn't named yet. Tap a name to set it.");
    return QString::number(count) + QStringLiteral(" voices aren't named yet. Tap a name to set it.");
}

bool followsTranscriptEnd(bool attached, int offset, int maxOffset)
{
    return !attached || offset >= maxOffset - kFollowSlackPx;
}

int transcriptPageDirection(const TranscriptPageKey& key)
{
    if (key.direction == 0 || key.release || !key.attached || key.modifier || key.focusKeepsKeys)
        return 0;
    return key.direction < 0 ? -1 : 1;
}

} // namespace tolvik
