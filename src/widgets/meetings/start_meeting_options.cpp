#include "widgets/meetings/start_meeting_options.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* startOptionText(const QString& text, const TextStyle& style, ColorRole role)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One option: its glyph, title and subtitle; without an action it cannot be chosen.
QWidget* startOptionRow(const QString& key, const QString& glyph, const QString& title, const QString& subtitle,
                        bool choosable, AppButton** button)
{
    auto* row = new QWidget;
    row->setObjectName(key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(startOptionText(glyph, AppleTypography::headingStyle(), ColorRole::TextSecondary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    *button = new AppButton(title);
    (*button)->setObjectName(key + QStringLiteral("-choose"));
    (*button)->setVariant(AppButtonVariant::ghost);
    (*button)->setSize(AppButtonSize::sm);
    (*button)->setEnabled(choosable);
    texts->addWidget(*button, 0, Qt::AlignLeft);
    auto* sub = startOptionText(subtitle, AppleTypography::captionStyle(), ColorRole::TextSecondary);
    sub->setObjectName(key + QStringLiteral("-subtitle"));
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    return row;
}

} // namespace

StartMeetingOptions::StartMeetingOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startMeetingOptions"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void StartMeetingOptions::setCaptureAvailable(bool available)
{
    if (_captureAvailable == available)
        return;
    _captureAvailable = available;
    rebuild();
}

void StartMeetingOptions::setRecording(bool recording)
{
    if (_recording == recording)
        return;
    _recording = recording;
    rebuild();
}

void StartMeetingOptions::rebuild()
{
    if (_rows) {
        _rows->hide();
        _rows->setParent(nullptr);
        _rows->deleteLater();
    }
    _rows = new QWidget(this);
    auto* rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    AppButton* online = nullptr;
    rows->addWidget(startOptionRow(QStringLiteral("startMeetingOnline"), QStringLiteral("\u25B6"), QStringLiteral("Online, now"),
                                   QStringLiteral("A Tolvik call with a link. Wendo takes notes."), true, &online));
    connect(online, &AppButton::tapped, this, &StartMeetingOptions::onlineChosen);
    if (_captureAvailable) {
        AppButton* inPerson = nullptr;
        rows->addWidget(startOptionRow(QStringLiteral("startMeetingInPerson"), QStringLiteral("\U0001F465"), QStringLiteral("In person"),
                                       _recording ? QStringLiteral("A meeting is being recorded.")
                                                  : QStringLiteral("Records the room on this device."),
                                       !_recording, &inPerson));
        connect(inPerson, &AppButton::tapped, this, [this] {
            if (inPersonChoosable())
                Q_EMIT inPersonChosen();
        });
    }
    auto* caption = startOptionText(QString::fromUtf8(kOtherAppsCaption),
                                    AppleTypography::captionStyle(), ColorRole::TextSecondary);
    caption->setObjectName(QStringLiteral("startMeetingCaption"));
    rows->addWidget(caption);
    _column->addWidget(_rows);
}

} // namespace tolvik
