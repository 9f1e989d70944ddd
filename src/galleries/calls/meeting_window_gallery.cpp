#include "galleries/calls/meeting_window_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/meeting_capture/live_transcript_line.h"
#include "screens/meetings/meeting_window_toggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class MeetingWindowGallery final : public QWidget
{
public:
    MeetingWindowGallery()
    {
        setObjectName(QStringLiteral("meetingWindowGallery"));
        resize(390, 700);
        const AppTokens& tokens = currentTokens();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 16);
        column->setSpacing(12);

        auto* header = new QHBoxLayout;
        auto* title = new QLabel(QStringLiteral("Weekly sync"), this);
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = tokens.bodyFont;
        if (titleFont.pixelSize() > 0)
            titleFont.setPixelSize(titleFont.pixelSize() + 4);
        else
            titleFont.setPointSizeF(titleFont.pointSizeF() + 3);
        titleFont.setBold(true);
        title->setFont(titleFont);
        QPalette primary = title->palette();
        primary.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
        title->setPalette(primary);
        header->addWidget(title, 1);
        MeetingWindowControls shown;
        shown.showsHome = [](const QString&, const std::optional<QString>&) { return true; };
        shown.smallWindow = [] { return true; };
        header->addWidget(new MeetingWindowToggle(QStringLiteral("room1"), std::nullopt, shown, this));
        column->addLayout(header);

        auto* live = new QLabel(QStringLiteral("Live notes \u00b7 listening"), this);
        live->setTextFormat(Qt::PlainText);
        live->setFont(tokens.bodyFont);
        QPalette livePalette = live->palette();
        livePalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
        live->setPalette(livePalette);
        column->addWidget(live);

        const QStringList lines = {
            QStringLiteral("[00:01:12] Ada Lovelace: Let's start with the release checklist."),
            QStringLiteral("[00:01:30] Bo: The migration ran on staging last night, no errors."),
            QStringLiteral("[00:02:05] Ada Lovelace: Good. Who owns the rollback plan?"),
            QStringLiteral("[00:02:11] Chen: I do: it is in the runbook, section four."),
            QStringLiteral("[00:03:40] Note: ship it on Thursday"),
            QStringLiteral("[00:04:02] Bo: I'll post the notes in this room after the call."),
        };
        for (const QString& text : lines) {
            const LiveTranscriptLine line = parseLiveTranscriptLine(text);
            auto* row = new QLabel(this);
            row->setTextFormat(Qt::PlainText);
            row->setWordWrap(true);
            row->setFont(tokens.bodyFont);
            row->setPalette(primary);
            row->setText(line.time + QStringLiteral("  ") + (line.speaker.isEmpty() ? QString() : line.speaker + QStringLiteral(": "))
                         + line.words);
            column->addWidget(row);
        }
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

} // namespace

std::unique_ptr<QWidget> createMeetingWindowGallery()
{
    return std::make_unique<MeetingWindowGallery>();
}

} // namespace tolvik
