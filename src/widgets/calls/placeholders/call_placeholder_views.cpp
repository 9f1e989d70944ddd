#include "widgets/calls/placeholders/call_placeholder_views.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/graphics/ripple_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kPlaceholderPhone = 0xE133; // phone
constexpr char32_t kPlaceholderRetry = 0xE148; // rotate-ccw
constexpr char32_t kPlaceholderMic = 0xE118;   // mic
constexpr char32_t kPlaceholderStop = 0xE167;  // square

// A person-name text, centred, in the label or the secondary colour.
PersonName* placeholderText(const QString& text, const QString& id, double size, int weight, bool muted,
                            int maxLines)
{
    TextStyle style = AppleTypography::role(weight, size);
    style.color = currentTokens().color(muted ? ColorRole::TextSecondary : ColorRole::TextPrimary);
    PersonNameConfig config;
    config.name = text;
    config.id = id;
    config.style = style;
    config.maxLines = maxLines;
    config.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    auto* name = new PersonName(config);
    name->setObjectName(QStringLiteral("placeholderText"));
    name->setAccessibleName(text);
    return name;
}

PersonName* placeholderHeadline(const QString& text, const QString& id = {})
{
    return placeholderText(text, id, 18, 600, false, 2);
}

PersonName* placeholderMuted(const QString& text, const QString& id, double size, int maxLines)
{
    return placeholderText(text, id, size, 400, true, maxLines);
}

PersonAvatar* placeholderPortrait(const QString& id, const QString& name, const QString& avatarUrl, QSizeF area)
{
    PersonAvatarConfig config;
    config.name = name;
    config.id = id;
    config.avatarUrl = avatarUrl;
    config.size = PersonAvatarSize::md;
    config.diameter = static_cast<int>(std::round(CallPlaceholderView::portraitDiameter(area)));
    auto* avatar = new PersonAvatar(config);
    avatar->setObjectName(QStringLiteral("placeholderPortrait"));
    return avatar;
}

QStringList placeholderTexts(const QWidget* root)
{
    QStringList texts;
    // PersonName has no meta-object of its own: pick it out by its C++ type.
    for (const QWidget* widget : root->findChildren<QWidget*>())
        if (const auto* name = dynamic_cast<const PersonName*>(widget))
            texts.append(name->text());
    return texts;
}

} // namespace

// ---------------------------------------------------------------- pill button

CallPillButton::CallPillButton(char32_t glyph, QString label, CallControlTone tone, QWidget* parent)
    : AppInteraction(parent), _glyph(glyph), _label(std::move(label)), _tone(tone)
{
    setObjectName(QStringLiteral("callPillButton"));
    setTouchTarget(false);
    setAccessibleName(_label);
}

QFont CallPillButton::labelFont() const
{
    QFont font = AppleTypography::role(AppleTypography::regular(), 14).toFont();
    font.setWeight(QFont::Medium);
    return font;
}

QSize CallPillButton::contentSize() const
{
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(_label);
    return {static_cast<int>(std::ceil(16 + 16 + 8 + text + 16)), 40};
}

void CallPillButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const CallControlColors colors = CallControlColors::of(_tone, tokens);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(state.hot() ? colors.highlight : colors.background);
    painter.drawRoundedRect(box, radius, radius);
    if (state.focused)
        paintRing(painter, box, radius, appFocusRing(tokens.color(ColorRole::Accent)));
    paintAppGlyph(painter, QRectF(box.left() + 16, box.center().y() - 8, 16, 16), _glyph, 16, colors.foreground);
    painter.setFont(labelFont());
    painter.setPen(colors.foreground);
    const QRectF text(box.left() + 40, box.top(), box.width() - 56, box.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont()).elidedText(_label, Qt::ElideRight, text.width()));
}

// ---------------------------------------------------------------- column

CallPlaceholderView::CallPlaceholderView(QWidget* parent) : QWidget(parent), _outer(new QVBoxLayout(this))
{
    _outer->setContentsMargins(16, 16, 16, 16);
}

double CallPlaceholderView::portraitDiameter(QSizeF area)
{
    return std::min(96.0, std::min(area.width(), area.height()) * 0.24);
}

double CallPlaceholderView::rippleBase(QSizeF area)
{
    return std::min(190.0, std::min(area.width(), area.height()) * 0.4);
}

void CallPlaceholderView::rebuild()
{
    // A resize may rebuild in the middle of a layout pass: the old column goes once that is over.
    if (_column) {
        _outer->removeWidget(_column);
        _column->hide();
        _column->deleteLater();
    }
    _column = new QWidget(this);
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    _builtFor = size();
    build(column, _builtFor);
    // Texts take the column's width and centre their lines; everything else stands centred.
    _column->setFixedWidth(std::max(0, width() - 32));
    for (int i = 0; i < column->count(); ++i) {
        QWidget* item = column->itemAt(i)->widget();
        const bool text = dynamic_cast<PersonName*>(item) || dynamic_cast<Pulse*>(item);
        if (!text)
            column->itemAt(i)->setAlignment(Qt::AlignHCenter);
    }
    _outer->addWidget(_column, 0, Qt::AlignCenter);
    _column->show();
}

void CallPlaceholderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sizes follow the area's shortest side; rebuild only when that moved them.
    if (_column && portraitDiameter(_builtFor) == portraitDiameter(size())
        && rippleBase(_builtFor) == rippleBase(size()))
        return;
    rebuild();
}

// ---------------------------------------------------------------- pre-join

CallPreJoinView::CallPreJoinView(QWidget* parent) : CallPlaceholderView(parent)
{
    setObjectName(QStringLiteral("callPreJoinView"));
    rebuild();
}

void CallPreJoinView::setInputs(CallPreJoinInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

void CallPreJoinView::build(QVBoxLayout* column, QSizeF)
{
    _start = nullptr;
    if (_inputs.busy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::lg);
        spinner->setObjectName(QStringLiteral("preJoinSpinner"));
        spinner->setColor(currentTokens().color(ColorRole::Accent));
        spinner->setFixedSize(32, 32);
        column->addWidget(spinner);
    }
    column->addWidget(placeholderText(_inputs.status, {}, 14, 400, false, 2));
    column->addWidget(placeholderMuted(QStringLiteral("Session ID: ") + _inputs.sessionId, {}, 12, 1));
    if (!_inputs.busy && !_inputs.joined) {
        _start = _inputs.attempted
                     ? new CallPillButton(kPlaceholderRetry, QStringLiteral("Retry"), CallControlTone::on)
                     : new CallPillButton(kPlaceholderPhone, QStringLiteral("Start Call"), CallControlTone::on);
        connect(_start, &AppInteraction::tapped, this, &CallPreJoinView::startRequested);
        column->addWidget(_start);
    }
}

// ---------------------------------------------------------------- outgoing

CallOutgoingView::CallOutgoingView(QWidget* parent) : CallPlaceholderView(parent)
{
    setObjectName(QStringLiteral("callOutgoingView"));
    rebuild();
}

void CallOutgoingView::setInputs(CallOutgoingInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QStringList CallOutgoingView::texts() const
{
    return placeholderTexts(column());
}

void CallOutgoingView::build(QVBoxLayout* column, QSizeF area)
{
    PersonAvatarConfig avatar;
    avatar.name = _inputs.calleeName;
    avatar.id = _inputs.calleeId;
    avatar.avatarUrl = _inputs.avatarUrl;
    avatar.size = PersonAvatarSize::md;
    avatar.diameter = static_cast<int>(std::round(rippleBase(area) * 0.88));
    column->addWidget(new RippleAvatar(avatar));
    if (!_inputs.calleeName.trimmed().isEmpty())
        column->addWidget(placeholderHeadline(_inputs.calleeName, _inputs.calleeId));
    auto* pulse = new Pulse(placeholderMuted(_inputs.status, {}, 14, 1), 1000);
    pulse->setObjectName(QStringLiteral("outgoingStatusPulse"));
    column->addWidget(pulse);
    if (_inputs.slow)
        column->addWidget(placeholderMuted(slowText(), {}, 12, 3));
}

// ---------------------------------------------------------------- waiting

CallWaitingView::CallWaitingView(QWidget* parent) : CallPlaceholderView(parent)
{
    setObjectName(QStringLiteral("callWaitingView"));
    rebuild();
}

void CallWaitingView::setInputs(CallWaitingInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

void CallWaitingView::build(QVBoxLayout* column, QSizeF area)
{
    column->addWidget(placeholderPortrait(_inputs.id, _inputs.name, _inputs.avatarUrl, area));
    column->addWidget(placeholderMuted(QStringLiteral("Waiting for others to join..."), {}, 14, 1));
}

// ---------------------------------------------------------------- outcome

CallOutcomeView::CallOutcomeView(QWidget* parent) : CallPlaceholderView(parent)
{
    setObjectName(QStringLiteral("callOutcomeView"));
    rebuild();
}

void CallOutcomeView::setInputs(CallOutcomeShown shown)
{
    _shown = std::move(shown);
    rebuild();
}

QStringList CallOutcomeView::texts() const
{
    return placeholderTexts(column());
}

void CallOutcomeView::build(QVBoxLayout* column, QSizeF area)
{
    _buttons.clear();
    column->addWidget(placeholderPortrait(_shown.id, _shown.name, _shown.avatarUrl, area));
    if (!_shown.name.trimmed().isEmpty())
        column->addWidget(placeholderMuted(_shown.name, _shown.id, 15, 1));
    column->addWidget(placeholderHeadline(_shown.headline));
    auto* row = new WrapRow(12);
    row->setObjectName(QStringLiteral("outcomeButtons"));
    auto* again = new CallPillButton(kPlaceholderPhone, QStringLiteral("Call again"), CallControlTone::on);
    connect(again, &AppInteraction::tapped, this, &CallOutcomeView::callAgainRequested);
    row->add(again);
    _buttons.append(again);
    if (_shown.canRecordVoice) {
        auto* record = _shown.recording
                           ? new CallPillButton(kPlaceholderStop, QStringLiteral("Stop & send"), CallControlTone::muted)
                           : new CallPillButton(kPlaceholderMic, QStringLiteral("Record voice message"),
                                                CallControlTone::off);
        connect(record, &AppInteraction::tapped, this, &CallOutcomeView::recordVoiceRequested);
        row->add(record);
        _buttons.append(record);
    }
    column->addWidget(row);
}

} // namespace tolvik
