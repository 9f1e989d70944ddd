#include "galleries/calls/transcript_gallery.h"

#include "providers/meetings/transcript_view_rules.h"
#include "widgets/meetings/live_transcript_view.h"
#include "widgets/meetings/speaker_pill.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

std::unique_ptr<QWidget> createSpeakerPillsGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    const struct
    {
        const char* key;
        const char* text;
        SpeakerPillTone tone;
        bool busy;
    } pills[] = {
        {"v1", "Ada Lovelace (you)", SpeakerPillTone::self, false},
        {"v2", "Grace Hopper", SpeakerPillTone::named, false},
        {"Speaker C", "Lin?", SpeakerPillTone::guess, false},
        {"v4", "Someone", SpeakerPillTone::unnamed, false},
        {"v5", "Margaret Hamilton", SpeakerPillTone::named, true},
        {"v6", "A speaker with a very long name that the pill cuts short before it ends", SpeakerPillTone::named,
         false},
    };
    for (const auto& entry : pills) {
        auto* pill = new SpeakerPill(QString::fromUtf8(entry.key));
        pill->setShown(SpeakerShown{QString::fromUtf8(entry.text), entry.tone});
        pill->setBusy(entry.busy);
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    root->resize(420, 300);
    return root;
}

std::unique_ptr<QWidget> createLiveTranscriptGallery(bool live)
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new LiveTranscriptView;
    view->setLive(live);
    const QList<LiveTranscriptLine> lines{
        {QStringLiteral("00:00:04"), QStringLiteral("Ada Lovelace"), QStringLiteral("Let's start with the launch plan."),
         QStringLiteral("v1")},
        {QStringLiteral("00:00:11"), QString(), QStringLiteral("I have the numbers from last week ready."),
         QStringLiteral("v2")},
        {QStringLiteral("00:00:19"), QStringLiteral("Speaker C"),
         QStringLiteral("Shipping on Thursday still works for us, if the review lands tomorrow morning."),
         QStringLiteral("v3")},
        {QStringLiteral("00:00:32"), QStringLiteral("Room mic"), QStringLiteral("(laughter)"), std::nullopt},
    };
    QMap<QString, SpeakerRename> renames;
    SpeakerRename named;
    named.name = QStringLiteral("Grace Hopper");
    named.status = SpeakerRenameStatus::done;
    renames.insert(QStringLiteral("v2"), named);
    view->setRows(liveTranscriptRows(lines, renames, QStringLiteral("Ada Lovelace"), live),
                  transcriptText(liveCopyEntries(lines, renames)));
    column->addWidget(view);
    root->resize(420, 420);
    return root;
}

} // namespace tolvik
