#include "widgets/meetings/start_meeting_options.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/meeting_capture/meeting_app_tile.h"
#include "widgets/ui/text/themed_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ThemedLabel* startOptionText(const QString& text, const TextStyle& style, std::function<QColor()> ink)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(ink));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

StartMeetingOption::StartMeetingOption(QWidget* picture, const QString& title, const QString& subtitle,
                                       std::function<void()> action, QWidget* parent)
    : Pressable(parent), _action(std::move(action))
{
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    if (picture)
        line->addWidget(picture, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new AgentElidedLabel(title, AppleTypography::bodyStyle().toFont(), currentTokens().color(ColorRole::TextPrimary));
    _subtitle = new AgentElidedLabel(subtitle, AppleTypography::captionStyle().toFont(),
                                     currentTokens().color(ColorRole::TextSecondary));
    _subtitle->setObjectName(QStringLiteral("startMeetingOptionSubtitle"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    line->addLayout(texts, 1);
    if (!hasAction()) {
        auto* dim = new QGraphicsOpacityEffect(content);
        dim->setOpacity(drawnOpacity());
        content->setGraphicsEffect(dim);
    }
    setContent(content);
    setMinimumWidth(1);
    setInteractionEnabled(hasAction());
    setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (!state.hot())
            return;
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(state.pressed ? 10 : 5));
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    });
    connect(this, &Pressable::tapped, this, [this] {
        if (_action)
            _action();
    });
}

QString StartMeetingOption::title() const
{
    return _title->text();
}

QString StartMeetingOption::subtitle() const
{
    return _subtitle->text();
}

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

QList<StartMeetingOption*> StartMeetingOptions::options() const
{
    return _rows ? _rows->findChildren<StartMeetingOption*>(QString(), Qt::FindDirectChildrenOnly)
                 : QList<StartMeetingOption*>();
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
    rows->setSpacing(2);
    auto* online = new StartMeetingOption(new MeetingAppTile(QStringLiteral("Tolvik"), MeetingAppTileSize::heading),
                                          QStringLiteral("Online, now"),
                                          QStringLiteral("A Tolvik call with a link. Wendo takes notes."),
                                          [this] { Q_EMIT onlineChosen(); }, _rows);
    online->setObjectName(QStringLiteral("startMeetingOnline"));
    rows->addWidget(online);
    if (_captureAvailable) {
        auto* people = startOptionText(QStringLiteral("\U0001F465"), AppleTypography::headingStyle(),
                                       [] { return currentTokens().ink(70); });
        std::function<void()> choose;
        if (!_recording)
            choose = [this] { Q_EMIT inPersonChosen(); };
        auto* inPerson = new StartMeetingOption(people, QStringLiteral("In person"),
                                                _recording ? QStringLiteral("A meeting is being recorded.")
                                                           : QStringLiteral("Records the room on this device."),
                                                std::move(choose), _rows);
        inPerson->setObjectName(QStringLiteral("startMeetingInPerson"));
        rows->addWidget(inPerson);
    }
    _caption = new AgentElidedLabel(QString::fromUtf8(kOtherAppsCaption), AppleTypography::captionStyle().toFont(),
                                    currentTokens().ink(40), _rows);
    _caption->setObjectName(QStringLiteral("startMeetingCaption"));
    rows->addWidget(_caption);
    _column->addWidget(_rows);
}

} // namespace tolvik
