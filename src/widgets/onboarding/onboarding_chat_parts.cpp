#include "widgets/onboarding/onboarding_chat_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kOnboardingAvatarSize = 28;
constexpr int kOnboardingBubblePadX = 14;
constexpr int kOnboardingBubblePadY = 10;
constexpr double kOnboardingBubbleRadius = 16;
// The dots come up over 600, 800 and 1000 ms.
constexpr int kOnboardingDotMs[3] = {600, 800, 1000};

QColor onboardingWhite(double alpha)
{
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    return white;
}

QFont onboardingLineFont(bool note)
{
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(note ? 12 : 14);
    font.setItalic(note);
    return font;
}

bool onboardingIsNote(const OnboardingChatMessage& line)
{
    return line.speaker == Speaker::system && !line.isUser;
}

QRectF onboardingBubbleAround(const QWidget* label)
{
    return QRectF(label->geometry()).adjusted(-kOnboardingBubblePadX, -kOnboardingBubblePadY, kOnboardingBubblePadX,
                                              kOnboardingBubblePadY);
}

} // namespace

void paintOnboardingAvatar(QPainter& painter, const QRectF& circle, Speaker speaker)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(speaker == Speaker::wendo ? OnboardingChatLine::kWendoAvatar
                                                                 : OnboardingChatLine::kZimoAvatar));
    painter.drawEllipse(circle);
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, speaker == Speaker::wendo ? QStringLiteral("W") : QStringLiteral("Z"));
    painter.restore();
}

bool OnboardingChatLine::isDrawn(const OnboardingChatMessage& line)
{
    if (!onboardingIsNote(line))
        return true;
    return !line.text.isEmpty() && !OnboardingScripts::isMarker(line);
}

OnboardingChatLine::OnboardingChatLine(const OnboardingChatMessage& line, QWidget* parent)
    : QWidget(parent)
    , _line(line)
{
    setObjectName(QStringLiteral("onboardingChatLine"));
    const bool note = onboardingIsNote(line);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("onboardingChatLineText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setText(line.text);
    _text->setFont(onboardingLineFont(note));
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, note ? onboardingWhite(0.5) : onboardingWhite(0.9));
    _text->setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    if (note) {
        row->setContentsMargins(16, 4, 16, 4);
        _text->setAlignment(Qt::AlignHCenter);
        row->addWidget(_text, 1);
    } else if (line.isUser) {
        row->setContentsMargins(80 + kOnboardingBubblePadX, kOnboardingBubblePadY + 4, 16 + kOnboardingBubblePadX,
                                kOnboardingBubblePadY + 4);
        row->addStretch(1);
        row->addWidget(_text, 0);
    } else {
        row->setContentsMargins(16 + kOnboardingAvatarSize + 8 + kOnboardingBubblePadX, kOnboardingBubblePadY + 4,
                                80 + kOnboardingBubblePadX, kOnboardingBubblePadY + 4);
        row->addWidget(_text, 0);
        row->addStretch(1);
    }
    setVisible(isDrawn(line));
    fitText();
}

void OnboardingChatLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void OnboardingChatLine::fitText()
{
    if (onboardingIsNote(_line))
        return;
    // As wide as the text, up to the room the row leaves; longer lines wrap.
    const QMargins margins = layout()->contentsMargins();
    const int room = std::max(40, width() - margins.left() - margins.right());
    const int natural = QFontMetrics(_text->font()).horizontalAdvance(_line.text) + 4;
    _text->setFixedWidth(std::min(natural, room));
}

QString OnboardingChatLine::shownText() const
{
    return isDrawn(_line) ? _line.text : QString();
}

void OnboardingChatLine::paintEvent(QPaintEvent*)
{
    if (onboardingIsNote(_line))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = onboardingBubbleAround(_text);
    QPainterPath path;
    path.addRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), kOnboardingBubbleRadius, kOnboardingBubbleRadius);
    if (_line.isUser) {
        QColor border = currentTokens().color(ColorRole::Accent);
        border.setAlphaF(0.3);
        painter.fillPath(path, QColor::fromRgba(kUserBubble));
        painter.setPen(QPen(border, 1));
    } else {
        painter.fillPath(path, onboardingWhite(0.1));
        painter.setPen(QPen(onboardingWhite(0.1), 1));
        paintOnboardingAvatar(painter, QRectF(16, bubble.top(), kOnboardingAvatarSize, kOnboardingAvatarSize), _line.speaker);
    }
    painter.drawPath(path);
}

OnboardingTypingRow::OnboardingTypingRow(ReducedMotion& motion, QWidget* parent)
    : QWidget(parent)
    , _reducedMotion(motion)
    , _dots(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("onboardingTypingRow"));
    setFixedHeight(kOnboardingAvatarSize + 16);
    _dots->setStartValue(0);
    _dots->setEndValue(kOnboardingDotMs[2]);
    _dots->setDuration(kOnboardingDotMs[2]);
    connect(_dots, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

OnboardingTypingRow::~OnboardingTypingRow() = default;

double OnboardingTypingRow::dotOpacity(int dot) const
{
    if (_reducedMotion.enabled() || _dots->state() != QAbstractAnimation::Running)
        return _dots->currentTime() > 0 || _reducedMotion.enabled() ? 1.0 : 0.3;
    const double t = std::clamp(double(_dots->currentTime()) / kOnboardingDotMs[std::clamp(dot, 0, 2)], 0.0, 1.0);
    return 0.3 + 0.7 * t;
}

void OnboardingTypingRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per appearance; with less motion the dots are simply there.
    if (!_reducedMotion.enabled() && _dots->state() != QAbstractAnimation::Running)
        _dots->start();
}

void OnboardingTypingRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _dots->stop();
    _dots->setCurrentTime(0);
}

void OnboardingTypingRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(16, 8, kOnboardingAvatarSize, kOnboardingAvatarSize);
    paintOnboardingAvatar(painter, circle, Speaker::zimo);
    const QRectF bubble(circle.right() + 8, 8, 64, kOnboardingAvatarSize);
    QPainterPath path;
    path.addRoundedRect(bubble, kOnboardingBubbleRadius, kOnboardingBubbleRadius);
    painter.fillPath(path, onboardingWhite(0.1));
    painter.setPen(Qt::NoPen);
    for (int dot = 0; dot < 3; ++dot) {
        painter.setBrush(onboardingWhite(0.9 * dotOpacity(dot)));
        painter.drawEllipse(QPointF(bubble.left() + 18 + dot * 14, bubble.center().y()), 3.5, 3.5);
    }
}

OnboardingOptionChip::OnboardingOptionChip(const QString& option, QWidget* parent)
    : QWidget(parent)
    , _option(option)
{
    setObjectName(QStringLiteral("onboardingOptionChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(option);
    QFont font = currentTokens().bodyFont;
    font.setPixelSize(13);
    setFont(font);
}

QSize OnboardingOptionChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(_option) + 32, metrics.height() + 16);
}

void OnboardingOptionChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = currentTokens().color(ColorRole::Accent);
    border.setAlphaF(hasFocus() ? 0.8 : 0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(QColor::fromRgba(OnboardingChatLine::kUserBubble));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, _option);
}

void OnboardingOptionChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen(_option);
}

void OnboardingOptionChip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT chosen(_option);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik

#include "moc_onboarding_chat_parts.cpp"
