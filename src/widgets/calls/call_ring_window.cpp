#include "widgets/calls/call_ring_window.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/incoming_call_views.h"
#include "widgets/common/window_corners.h"
#include "widgets/people/person_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kRingPhoneGlyph = 0xE133;
constexpr char32_t kRingVideoGlyph = 0xE1A5;
constexpr int kRingWidth = 360;
constexpr int kRingScreenInset = 24;

} // namespace

CallRingWindow::CallRingWindow(QWidget* parent)
    : FloatingCardWindow({Qt::Dialog}, kRingScreenInset, parent)
{
    setObjectName(QStringLiteral("callRingWindow"));
    keepWindowCornersRound(this, currentTokens().radii.large);
    setWindowTitle(QStringLiteral("Incoming Call"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    _avatar = new PersonAvatar({QString(), QString(), QString(), PersonAvatarSize::lg, 48, QString()}, this);
    head->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("callRingWindow.title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppleTypography::role(AppleTypography::semibold(), 15).toFont());
    auto* status = new QLabel(this);
    status->setObjectName(QStringLiteral("callRingWindow.status"));
    status->setTextFormat(Qt::PlainText);
    status->setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    for (QLabel* label : {title, status}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         label == title ? tokens.color(ColorRole::TextPrimary) : tokens.color(ColorRole::TextSecondary));
        label->setPalette(palette);
        lines->addWidget(label);
    }
    head->addLayout(lines, 1);
    column->addLayout(head);
    auto* buttons = new QHBoxLayout();
    auto* decline = new CallRoundButton(QStringLiteral("Decline"), kRingPhoneGlyph, CallRoundButton::Tone::decline, 44, this);
    decline->setObjectName(QStringLiteral("callRingWindow.decline"));
    auto* accept = new CallRoundButton(QStringLiteral("Accept"), kRingPhoneGlyph, CallRoundButton::Tone::accept, 44, this);
    accept->setObjectName(QStringLiteral("callRingWindow.accept"));
    auto* video = new CallRoundButton(QStringLiteral("Video"), kRingVideoGlyph, CallRoundButton::Tone::accept, 44, this);
    video->setObjectName(QStringLiteral("callRingWindow.acceptVideo"));
    _acceptVideo = video;
    buttons->addWidget(decline);
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(video);
    column->addLayout(buttons);
    connect(decline, &QAbstractButton::clicked, this, &CallRingWindow::declineRequested);
    connect(accept, &QAbstractButton::clicked, this, [this] { Q_EMIT acceptRequested(false); });
    connect(video, &QAbstractButton::clicked, this, [this] { Q_EMIT acceptRequested(true); });
    setFixedWidth(kRingWidth);
}

void CallRingWindow::setRing(const CallRingWindowInputs& inputs)
{
    _inputs = inputs;
    _avatar->setConfig({inputs.callerName, inputs.callerId, inputs.avatarUrl, PersonAvatarSize::lg, 48, QString()});
    auto* title = findChild<QLabel*>(QStringLiteral("callRingWindow.title"));
    title->setText(title->fontMetrics().elidedText(inputs.displayName, Qt::ElideRight, kRingWidth - 110));
    title->setToolTip(inputs.displayName);
    findChild<QLabel*>(QStringLiteral("callRingWindow.status"))
        ->setText(inputs.video ? QStringLiteral("Incoming Video Call...") : QStringLiteral("Incoming Voice Call..."));
    _acceptVideo->setVisible(inputs.video);
    setAccessibleName(QStringLiteral("Incoming call from ") + inputs.displayName);
    adjustSize();
}

QSize CallRingWindow::sizeHint() const
{
    return {kRingWidth, QWidget::sizeHint().height()};
}

} // namespace tolvik
