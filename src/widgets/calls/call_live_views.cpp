#include "widgets/calls/call_live_views.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/color_dot.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {
namespace {

// Outline icon font glyphs.
constexpr char32_t kCallLivePause = 0xE12E;      // pause
constexpr char32_t kCallLiveResume = 0xE13C;     // play
constexpr char32_t kCallLiveCaptionsOn = 0xE0CC; // file-text
constexpr char32_t kCallLiveCaptionsOff = 0xE0BA; // eye

QString callLiveHex(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

QString callListeningLabel(const LiveListeningState& listening, const QString& whoPaused)
{
    if (listening.paused)
        return QStringLiteral("Paused by ") + whoPaused;
    if (listening.unavailable)
        return QStringLiteral("Listening unavailable");
    if (listening.off)
        return QString();
    return QStringLiteral("Wendo is listening");
}

QString callPausedByName(const std::optional<QString>& pausedBy, const std::optional<QString>& selfId,
                         const std::optional<QString>& cachedName)
{
    if (!pausedBy || pausedBy->isEmpty())
        return QStringLiteral("someone");
    if (selfId && *selfId == *pausedBy)
        return QStringLiteral("you");
    if (cachedName && !cachedName->trimmed().isEmpty())
        return *cachedName;
    return QStringLiteral("someone");
}

bool callCaptionsStripShown(bool captionsShown, const LiveListeningState& listening)
{
    return captionsShown && listening.isListening();
}

CallCaptionsStrip::CallCaptionsStrip(QWidget* parent)
    : QWidget(parent)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("callCaptionsStrip"));
    setAccessibleName(QStringLiteral("Live captions"));
    setMaximumWidth(kMaxWidth);
    _column->setContentsMargins(16, 12, 16, 12);
    _column->setSpacing(4);
    hide();
}

void CallCaptionsStrip::setLines(QList<CallCaption> lines)
{
    if (lines.size() > kMaxLines)
        lines = lines.mid(lines.size() - kMaxLines);
    if (lines == _lines)
        return;
    _lines = std::move(lines);
    rebuild();
}

QStringList CallCaptionsStrip::shownTexts() const
{
    QStringList texts;
    std::optional<QString> previous;
    for (int i = 0; i < _lines.size(); ++i) {
        const CallCaption& line = _lines[i];
        const QString speaker = line.speaker;
        const bool named = (i == 0 || speaker != previous.value_or(QString())) && !speaker.isEmpty();
        texts << (named ? speaker + QStringLiteral("  ") : QString()) + line.text;
        previous = speaker;
    }
    return texts;
}

void CallCaptionsStrip::rebuild()
{
    qDeleteAll(_labels);
    _labels.clear();
    setVisible(!_lines.isEmpty());
    const AppTokens& tokens = currentTokens();
    const QColor base = tokens.isDark() ? QColor(Qt::white) : QColor(Qt::black);
    const QStringList texts = shownTexts();
    for (int i = 0; i < _lines.size(); ++i) {
        const CallCaption& line = _lines[i];
        const QString speaker = line.speaker;
        const bool named = texts[i].size() > line.text.size();
        QColor ink = base;
        ink.setAlphaF(line.isFinal ? 0.9 : 0.5);
        QColor speakerInk = base;
        speakerInk.setAlphaF(0.7);
        QString html;
        if (named)
            html += QStringLiteral("<span style=\"font-weight:600;color:%1\">%2&nbsp;&nbsp;</span>")
                        .arg(callLiveHex(speakerInk), speaker.toHtmlEscaped());
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(callLiveHex(ink), line.text.toHtmlEscaped());
        auto* label = new QLabel(html, this);
        label->setObjectName(QStringLiteral("caption-") + line.id);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
        _column->addWidget(label);
        _labels << label;
    }
    update();
}

void CallCaptionsStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        rebuild();
}

void CallCaptionsStrip::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.color(ColorRole::RaisedSurface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

CallLiveChips::CallLiveChips(QWidget* parent)
    : QWidget(parent)
    , _chip(new QWidget(this))
    , _dot(new ColorDot(8, [] { return currentTokens().colors.success; }, _chip))
    , _text(new QLabel(_chip))
    , _listeningButton(new GhostIconButton(kCallLivePause, QStringLiteral("Pause listening"), _chip))
    , _captionsButton(new GhostIconButton(kCallLiveCaptionsOn, QStringLiteral("Hide captions"), this))
{
    setObjectName(QStringLiteral("callLiveChips"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(_chip, 1);
    row->addWidget(_captionsButton);
    auto* pill = new QHBoxLayout(_chip);
    pill->setContentsMargins(8, 0, 0, 0);
    pill->setSpacing(6);
    pill->addWidget(_dot);
    pill->addWidget(_text, 1);
    pill->addWidget(_listeningButton);
    _chip->setAccessibleName(QStringLiteral("Listening"));
    _text->setFont(AppleTypography::role(AppleTypography::medium(), AppleTypography::captionStyle().size).toFont());
    _text->setMinimumWidth(0);
    connect(_listeningButton, &AppInteraction::tapped, this,
            [this] { Q_EMIT listeningToggleRequested(_inputs.listening.paused); });
    connect(_captionsButton, &AppInteraction::tapped, this, &CallLiveChips::captionsToggleRequested);
    render();
}

void CallLiveChips::setInputs(CallLiveChipsInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    render();
}

QString CallLiveChips::chipText() const
{
    if (_inputs.listening.off)
        return QString();
    const QString label = callListeningLabel(_inputs.listening, _inputs.whoPaused);
    if (label.isEmpty())
        return QString();
    return _inputs.failure.value_or(label);
}

bool CallLiveChips::chipShown() const
{
    return !chipText().isEmpty();
}

bool CallLiveChips::captionsButtonShown() const
{
    const LiveListeningState& listening = _inputs.listening;
    return !listening.off && !listening.paused && !listening.unavailable && _inputs.captionsAvailable;
}

void CallLiveChips::render()
{
    const LiveListeningState& listening = _inputs.listening;
    setVisible(!listening.off);
    const AppTokens& tokens = currentTokens();
    const QString text = chipText();
    _chip->setVisible(!text.isEmpty());
    _text->setText(text);
    _text->setAccessibleName(text);
    // The window's style sheet would win over a palette.
    const QColor ink = chipFailed() ? tokens.color(ColorRole::Error) : tokens.color(ColorRole::TextSecondary);
    _text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(callLiveHex(ink)));
    _dot->setVisible(listening.isListening() && !chipFailed());
    _listeningButton->setIcon(listening.paused ? kCallLiveResume : kCallLivePause);
    _listeningButton->setAccessibleName(listening.paused ? QStringLiteral("Resume listening")
                                                         : QStringLiteral("Pause listening"));
    _listeningButton->setInteractionEnabled(!_inputs.toggling);
    _captionsButton->setVisible(captionsButtonShown());
    _captionsButton->setIcon(_inputs.captionsShown ? kCallLiveCaptionsOn : kCallLiveCaptionsOff);
    _captionsButton->setAccessibleName(_inputs.captionsShown ? QStringLiteral("Hide captions")
                                                             : QStringLiteral("Show captions"));
    update();
}

void CallLiveChips::paintEvent(QPaintEvent*)
{
    if (!_chip->isVisible())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chipFailed() ? withOpacity(tokens.color(ColorRole::Error), 0.15) : tokens.ink(InkStep::ink05));
    const QRectF pill = QRectF(_chip->geometry());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

} // namespace tolvik
