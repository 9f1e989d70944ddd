#include "widgets/calls/incoming_call_views.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/graphics/ripple_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kPhoneGlyph = 0xE133;
constexpr char32_t kVideoGlyph = 0xE1A5;
constexpr char32_t kHangUpGlyph = 0xE138; // phone-off
constexpr char32_t kIncomingCardPeopleGlyph = 0xE1A4; // users
// The phone turned down is the end-call icon.
constexpr double kEndCallDegrees = 135;
constexpr int kOtherCallerAvatar = 34;
constexpr int kOtherCallerStep = 22;

QLabel* ringLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(weight, size).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QColor acceptFill(const AppTokens& tokens)
{
    return tokens.colors.success;
}

} // namespace

CallRoundButton::CallRoundButton(const QString& label, char32_t glyph, Tone tone, int diameter, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph), _tone(tone), _diameter(diameter)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (tone == Tone::decline)
        _degrees = kEndCallDegrees;
}

void CallRoundButton::setGlyph(char32_t glyph, double degrees)
{
    _glyph = glyph;
    _degrees = degrees;
    update();
}

void CallRoundButton::setLabelColor(std::optional<QColor> color)
{
    _labelColor = std::move(color);
    update();
}

QSize CallRoundButton::sizeHint() const
{
    const QFontMetrics metrics(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    const int glow = _diameter / 6;
    return {std::max(_diameter + glow * 2, metrics.horizontalAdvance(text()) + 8),
            _diameter + glow * 2 + 6 + metrics.height()};
}

void CallRoundButton::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _tone == Tone::accept ? acceptFill(tokens) : tokens.colors.destructive;
    const int glow = _diameter / 6;
    const QRectF circle((width() - _diameter) / 2.0, glow, _diameter, _diameter);
    QRadialGradient halo(circle.center(), _diameter / 2.0 + glow);
    halo.setColorAt(0.7, withOpacity(fill, isDown() || underMouse() ? 0.45 : 0.3));
    halo.setColorAt(1.0, withOpacity(fill, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(circle.adjusted(-glow, -glow, glow, glow));
    painter.setBrush(isDown() ? fill.darker(115) : fill);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tokens.color(ColorRole::Accent), 2));
        painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    paintAppGlyph(painter, circle, _glyph, _diameter / 2.0, Qt::white, _degrees);
    painter.setPen(_labelColor.value_or(tokens.color(ColorRole::TextPrimary)));
    painter.setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    painter.drawText(QRectF(0, circle.bottom() + glow, width(), height() - circle.bottom() - glow),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

namespace {

// The group marker: a success-coloured circle with a popover-coloured ring and the people glyph.
class IncomingCardMarker final : public QWidget
{
public:
    explicit IncomingCardMarker(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("incomingCallCard.marker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(IncomingCallCard::kMarkerSize, IncomingCallCard::kMarkerSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(tokens.color(ColorRole::Surface), 2));
        painter.setBrush(tokens.colors.success);
        painter.drawEllipse(circle);
        paintAppGlyph(painter, QRectF(rect()), kIncomingCardPeopleGlyph, 12, QColor(Qt::white));
    }
};

} // namespace

IncomingCallCard::IncomingCallCard(QWidget* parent) : QWidget(parent), _content(new QWidget)
{
    setObjectName(QStringLiteral("incomingCallCard"));
    setMaximumWidth(kMaxWidth);
    const AppTokens& tokens = currentTokens();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new MenuSurface(_content, std::nullopt, QMargins(14, 12, 14, 12), this);
    outer->addWidget(surface);
    auto* row = new QHBoxLayout(_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _avatar = new PersonAvatar({QString(), QString(), QString(), PersonAvatarSize::lg, 48, QString()}, _content);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    _lines = new QVBoxLayout();
    _lines->setSpacing(2);
    // Centred in the row's height, filling its width (the lines elide).
    _lines->addStretch(1);
    const TextStyle caption = AppleTypography::captionStyle();
    _from = ringLabel(QString(), caption.size, caption.weight, tokens.color(ColorRole::TextSecondary), _content);
    _from->setObjectName(QStringLiteral("incomingCallCard.from"));
    _status = ringLabel(QString(), caption.size, caption.weight, tokens.color(ColorRole::TextSecondary), _content);
    _status->setObjectName(QStringLiteral("incomingCallCard.status"));
    for (QLabel* line : {_from, _status})
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _lines->addWidget(_from);
    _lines->addWidget(_status);
    _lines->addStretch(1);
    row->addLayout(_lines, 1);
    row->addSpacing(12);
    _decline = new CallControlButton(kHangUpGlyph, CallControlTone::end, QStringLiteral("Decline"), kButtonSize, 20,
                                     _content);
    _decline->setObjectName(QStringLiteral("incomingCallCard.decline"));
    row->addWidget(_decline, 0, Qt::AlignVCenter);
    _acceptGap = new QWidget(_content);
    _acceptGap->setFixedWidth(12);
    row->addWidget(_acceptGap);
    _accept = new CallControlButton(kPhoneGlyph, CallControlTone::accept, QStringLiteral("Accept"), kButtonSize, 20,
                                    _content);
    _accept->setObjectName(QStringLiteral("incomingCallCard.accept"));
    row->addWidget(_accept, 0, Qt::AlignVCenter);
    _marker = new IncomingCardMarker(_content);
    _marker->hide();
    _avatar->installEventFilter(this);
    connect(_decline, &AppInteraction::tapped, this, &IncomingCallCard::declineRequested);
    connect(_accept, &AppInteraction::tapped, this, &IncomingCallCard::acceptRequested);
    rebuildName();
}

QRect IncomingCallCard::placement(const QRect& area, int height)
{
    const int width = std::max(0, std::min(kMaxWidth, area.width() - 2 * kSideMargin));
    return QRect(area.left() + (area.width() - width) / 2, area.top() + kTopMargin, width, height);
}

void IncomingCallCard::rebuildName()
{
    delete _name;
    TextStyle style = AppleTypography::bodyStyle();
    style.weight = AppleTypography::semibold();
    style.color = currentTokens().color(ColorRole::TextPrimary);
    PersonNameConfig config;
    config.name = _inputs.callerName;
    config.id = _inputs.callerId;
    config.style = style;
    _name = new PersonName(std::move(config), _content);
    _name->setObjectName(QStringLiteral("incomingCallCard.name"));
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // After the top stretch.
    _lines->insertWidget(1, _name);
}

void IncomingCallCard::setInputs(IncomingCardInputs inputs)
{
    if (inputs == _inputs && _name)
        return;
    const bool nameChanged = inputs.callerName != _inputs.callerName || inputs.callerId != _inputs.callerId;
    _inputs = std::move(inputs);
    _avatar->setConfig({_inputs.callerName, _inputs.callerId, _inputs.avatarUrl.value_or(QString()),
                        PersonAvatarSize::lg, 48, QString()});
    if (nameChanged)
        rebuildName();
    const bool withFrom = _inputs.fromText.has_value() && !_inputs.fromText->isEmpty();
    _from->setText(fromText());
    _from->setVisible(withFrom);
    _status->setText(_inputs.status);
    _accept->setVisible(_inputs.withAccept);
    _acceptGap->setVisible(_inputs.withAccept);
    _marker->setVisible(_inputs.groupMarker);
    setAccessibleName(QStringLiteral("Incoming call from ") + _inputs.callerName);
    placeMarker();
}

QString IncomingCallCard::fromText() const
{
    return _inputs.fromText && !_inputs.fromText->isEmpty() ? QStringLiteral("from ") + *_inputs.fromText : QString();
}

bool IncomingCallCard::fromShown() const
{
    return !_from->isHidden();
}

bool IncomingCallCard::acceptShown() const
{
    return !_accept->isHidden();
}

bool IncomingCallCard::markerShown() const
{
    return !_marker->isHidden();
}

bool IncomingCallCard::eventFilter(QObject* watched, QEvent* event)
{
    // The marker follows the avatar wherever the row lays it out.
    if (watched == _avatar && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeMarker();
    return QWidget::eventFilter(watched, event);
}

void IncomingCallCard::placeMarker()
{
    // Over the avatar's lower-right corner, 2 points past it.
    const QRect avatar = _avatar->geometry();
    _marker->move(avatar.right() + 1 + 2 - kMarkerSize, avatar.bottom() + 1 + 2 - kMarkerSize);
    _marker->raise();
}

IncomingCallFullView::IncomingCallFullView(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("incomingCallFull"));
    _column->setContentsMargins(32, 48, 32, 48);
}

void IncomingCallFullView::setRing(const IncomingCallFacts& facts)
{
    _facts = facts;
    _texts = incomingCallTexts(facts);
    rebuild();
}

int IncomingCallFullView::shownCallerAvatars() const
{
    return _body ? int(_body->findChildren<PersonAvatar*>(QStringLiteral("incomingCallFull.otherCaller")).size()) : 0;
}

void IncomingCallFullView::rebuild()
{
    delete _body;
    _body = new QWidget(this);
    _column->addWidget(_body);
    const QColor light(0xF2, 0xF6, 0xFA);
    const QColor dim = withOpacity(light, 0.7);
    auto* column = new QVBoxLayout(_body);
    column->setSpacing(10);
    column->addStretch(1);
    auto* avatar = new PersonAvatar({_facts.callerName, _facts.callerId, _texts.avatarUrl, PersonAvatarSize::xl, 150,
                                     QString()},
                                    _body);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    const auto centred = [&](QLabel* label) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    centred(ringLabel(_facts.callerName, 28, AppleTypography::semibold(), light, _body))
        ->setObjectName(QStringLiteral("incomingCallFull.name"));
    if (_texts.workspaceSubtitle)
        centred(ringLabel(*_texts.workspaceSubtitle, 14, AppleTypography::regular(), dim, _body))
            ->setObjectName(QStringLiteral("incomingCallFull.subtitle"));
    if (_texts.groupLine)
        centred(ringLabel(*_texts.groupLine, 15, AppleTypography::regular(), light, _body))
            ->setObjectName(QStringLiteral("incomingCallFull.group"));
    if (!_texts.shownCallers.isEmpty()) {
        auto* faces = new QWidget(_body);
        const int count = int(_texts.shownCallers.size());
        faces->setFixedSize(kOtherCallerAvatar + kOtherCallerStep * (count - 1), kOtherCallerAvatar);
        int x = 0;
        for (const ChatParticipant& person : _texts.shownCallers) {
            // An agent is drawn by its name alone.
            const QString id = person.isAgent() ? QString() : person.id;
            auto* face = new PersonAvatar({person.name, id, person.avatar.value_or(QString()), PersonAvatarSize::md,
                                           kOtherCallerAvatar, QString()},
                                          faces);
            face->setObjectName(QStringLiteral("incomingCallFull.otherCaller"));
            face->move(x, 0);
            x += kOtherCallerStep;
        }
        column->addWidget(faces, 0, Qt::AlignHCenter);
        if (_texts.groupCount)
            centred(ringLabel(*_texts.groupCount, 13, AppleTypography::regular(), dim, _body))
                ->setObjectName(QStringLiteral("incomingCallFull.count"));
        if (_texts.moreCount)
            centred(ringLabel(*_texts.moreCount, 13, AppleTypography::regular(), dim, _body))
                ->setObjectName(QStringLiteral("incomingCallFull.more"));
    }
    if (_facts.holdsActiveCall)
        centred(ringLabel(QStringLiteral("Call waiting"), 14, AppleTypography::semibold(),
                          currentTokens().color(ColorRole::Accent), _body))
            ->setObjectName(QStringLiteral("incomingCallFull.waiting"));
    centred(ringLabel(_texts.statusLine, 14, AppleTypography::regular(), dim, _body))
        ->setObjectName(QStringLiteral("incomingCallFull.status"));
    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    auto* decline = new CallRoundButton(QStringLiteral("Decline"), kPhoneGlyph, CallRoundButton::Tone::decline, 64, _body);
    decline->setObjectName(QStringLiteral("incomingCallFull.decline"));
    auto* accept = new CallRoundButton(_texts.acceptLabel, _facts.video ? kVideoGlyph : kPhoneGlyph,
                                       CallRoundButton::Tone::accept, 80, _body);
    if (_facts.holdsActiveCall)
        accept->setGlyph(kPhoneGlyph, kEndCallDegrees);
    accept->setObjectName(QStringLiteral("incomingCallFull.accept"));
    decline->setLabelColor(light);
    accept->setLabelColor(light);
    buttons->addWidget(decline, 0, Qt::AlignBottom);
    buttons->addStretch(1);
    buttons->addWidget(accept, 0, Qt::AlignBottom);
    column->addLayout(buttons);
    connect(decline, &QAbstractButton::clicked, this, &IncomingCallFullView::declineRequested);
    connect(accept, &QAbstractButton::clicked, this, &IncomingCallFullView::acceptRequested);
    update();
}

void IncomingCallFullView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRadialGradient gradient(QPointF(width() / 2.0, height() * 0.35), std::max(width(), height()) * 0.8);
    gradient.setColorAt(0, QColor(0x1B, 0x26, 0x36));
    gradient.setColorAt(1, QColor(0x07, 0x0D, 0x15));
    painter.fillRect(rect(), gradient);
}

CallConnectingView::CallConnectingView(const QString& callerName, const QString& callerId, const QString& avatarUrl,
                                       bool video, const std::optional<QString>& subtitle, QWidget* parent)
    : QWidget(parent), _callerName(callerName), _callerId(callerId), _avatarUrl(avatarUrl), _video(video),
      _subtitle(subtitle.value_or(QString()))
{
    setObjectName(QStringLiteral("callConnecting"));
    setProperty("video", video);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CallConnectingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if ((height() < kCompactBelow) != _compact)
        rebuild();
}

void CallConnectingView::rebuild()
{
    _compact = height() < kCompactBelow;
    if (_body) {
        layout()->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget(this);
    const AppTokens& tokens = currentTokens();
    const QColor secondary = tokens.color(ColorRole::TextSecondary);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addStretch(2);
    PersonAvatarConfig avatar{_callerName, _callerId, _avatarUrl, PersonAvatarSize::md, avatarDiameter(), QString()};
    auto* ripple = new RippleAvatar(avatar);
    ripple->setObjectName(QStringLiteral("callConnecting.avatar"));
    column->addWidget(ripple, 0, Qt::AlignHCenter);
    column->addSpacing(_compact ? 20 : 32);
    TextStyle nameStyle = AppleTypography::role(600, _compact ? 24 : 31);
    nameStyle.letterSpacing = 0.3;
    nameStyle.color = tokens.color(ColorRole::TextPrimary);
    PersonNameConfig name;
    name.name = _callerName;
    name.id = _callerId;
    name.style = nameStyle;
    name.maxLines = 2;
    name.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    auto* nameLine = new PersonName(name);
    nameLine->setObjectName(QStringLiteral("callConnecting.name"));
    column->addWidget(nameLine);
    _subtitleLine = nullptr;
    if (!_subtitle.isEmpty()) {
        column->addSpacing(6);
        _subtitleLine = ringLabel(_subtitle, 15, AppleTypography::regular(), secondary, nullptr);
        _subtitleLine->setObjectName(QStringLiteral("callConnecting.subtitle"));
        _subtitleLine->setAlignment(Qt::AlignHCenter);
        column->addWidget(_subtitleLine);
    }
    column->addSpacing(12);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    statusRow->addStretch(1);
    auto* glyph = new GlyphLabel(_video ? kVideoGlyph : kPhoneGlyph, 20, [] {
        return currentTokens().color(ColorRole::TextSecondary);
    });
    statusRow->addWidget(glyph);
    auto* status = ringLabel(QStringLiteral("Connecting…"), 16, AppleTypography::regular(), secondary, nullptr);
    status->setObjectName(QStringLiteral("callConnecting.status"));
    statusRow->addWidget(status);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
    column->addStretch(3);
    auto* endArea = new QWidget;
    endArea->setObjectName(QStringLiteral("callConnecting.endArea"));
    endArea->setFixedHeight(endAreaHeight());
    auto* endRow = new QHBoxLayout(endArea);
    endRow->setContentsMargins(0, 0, 0, 0);
    _cancel = new CallControlButton(kHangUpGlyph, CallControlTone::end, QStringLiteral("Cancel"), 48, 20);
    _cancel->setObjectName(QStringLiteral("callConnecting.cancel"));
    connect(_cancel, &AppInteraction::tapped, this, &CallConnectingView::cancelRequested);
    endRow->addWidget(_cancel, 0, Qt::AlignCenter);
    column->addWidget(endArea);
    layout()->addWidget(_body);
    _body->show();
}

void CallConnectingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.surfaceDetail);
}

} // namespace tolvik
