#include "widgets/calls/tiles/call_tile.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_video_mount.h"
#include "widgets/calls/graphics/call_status_badges.h"
#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_shape_fill.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kTilePin = 0xE259;         // pin
constexpr char32_t kTileUnpin = 0xE2B6;       // pin-off
constexpr char32_t kTileOwnScreen = 0xE11D;   // monitor
constexpr double kTileInset = 8;
constexpr double kTileNameGap = 8;
constexpr double kTileLabelGap = 6;

bool tileDimmed(CallPresence presence)
{
    return presence == CallPresence::connecting || presence == CallPresence::failed
        || presence == CallPresence::onHold;
}

QFont tileNameFont(const AppTokens&, int pixels)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), pixels).toFont();
    font.setWeight(QFont::Medium);
    return font;
}

// The box the centred graphic and the name below it take inside the tile.
QRectF tileCentredGraphic(const QRectF& box, double graphic, double nameHeight)
{
    const double room = std::max(0.0, box.height() - 2 * kTileInset - kTileNameGap - nameHeight);
    const double edge = std::min({graphic, room, box.width() - 2 * kTileInset});
    const double top = box.center().y() - (edge + kTileNameGap + nameHeight) / 2;
    return QRectF(box.center().x() - edge / 2, top, std::max(edge, 0.0), std::max(edge, 0.0));
}

// Over everything, not taking the pointer: the feed label's name on video, the thin frame and the
// speaking ring.
class CallTileFrame final : public QWidget
{
public:
    explicit CallTileFrame(CallTile* tile) : QWidget(tile), _tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("callTile.frame"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = rect();
        const CallTileMetrics metrics = _tile->metrics();
        if (_tile->videoKind()) {
            const QFont font = tileNameFont(tokens, _tile->inputs().onStage ? 14 : 12);
            const QFontMetricsF fm(font);
            const double left = kTileInset + metrics.labelAvatar + kTileLabelGap;
            const double height = std::max(metrics.labelAvatar, fm.height());
            const QRectF line(left, box.bottom() - kTileInset - height, box.width() - left - kTileInset, height);
            const QString text = fm.elidedText(_tile->label(), Qt::ElideRight, line.width());
            painter.setFont(font);
            // Three soft shadows, drawn as offsets: black at 60 % under the white name.
            painter.setPen(QColor(0, 0, 0, 153));
            for (const QPointF offset : {QPointF(0, 1), QPointF(0, 1), QPointF(0, 2)})
                painter.drawText(line.translated(offset), Qt::AlignLeft | Qt::AlignVCenter, text);
            painter.setPen(Qt::white);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        const double thin = AppleSpacing::borderWidthThin();
        const double radius = AppleSpacing::cardBorderRadius();
        strokeRoundedBox(painter, box.adjusted(thin / 2, thin / 2, -thin / 2, -thin / 2), radius, thin,
                         tokens.ink(InkStep::ink08));
        if (_tile->showsSpeakingRing()) {
            const double thick = AppleSpacing::borderWidthThick();
            strokeRoundedBox(painter, box.adjusted(thick / 2, thick / 2, -thick / 2, -thick / 2), radius, thick,
                             AppleColors::getSuccess(tokens.brightness));
        }
    }

private:
    CallTile* _tile;
};

} // namespace

// The tile's body, inside the person's menu: the background, the video or the avatar card.
class CallTileBody final : public QWidget
{
public:
    explicit CallTileBody(CallTile* tile) : QWidget(nullptr), _tile(tile)
    {
        setObjectName(QStringLiteral("callTile.body"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = rect();
        const double radius = AppleSpacing::cardBorderRadius();
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.setClipPath(shape);
        if (_tile->videoKind()) {
            painter.fillRect(box, Qt::black);
            painter.fillRect(box, tokens.color(ColorRole::Scrim));
            return;
        }
        painter.fillRect(box, tokens.color(ColorRole::Surface));
        painter.fillRect(box, tokens.ink(InkStep::ink05));
        const CallTileInputs& inputs = _tile->inputs();
        const QFont font = tileNameFont(tokens, 14);
        const QFontMetricsF fm(font);
        const CallTileMetrics metrics = _tile->metrics();
        const bool ownScreen = inputs.feed == CallFeedKind::screen;
        const QRectF graphic = tileCentredGraphic(box, ownScreen ? metrics.screenIcon : metrics.avatar, fm.height());
        if (ownScreen)
            paintAppGlyph(painter, graphic, kTileOwnScreen, graphic.height(), tokens.color(ColorRole::TextSecondary));
        const QRectF name(box.left() + kTileInset, graphic.bottom() + kTileNameGap, box.width() - 2 * kTileInset,
                          fm.height());
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(name, Qt::AlignCenter, fm.elidedText(_tile->label(), Qt::ElideRight, name.width()));
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QWidget::mouseDoubleClickEvent(event);
            return;
        }
        event->accept();
        Q_EMIT _tile->pinToggled();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _tile->place();
    }

private:
    CallTile* _tile;
};

CallTile::CallTile(QWidget* parent)
    : QWidget(parent)
    , _body(new CallTileBody(this))
    , _menu(new CallPersonContextMenu(_body, this))
    , _avatar(new PersonAvatar(PersonAvatarConfig{}, _body))
    , _labelAvatar(new PersonAvatar(PersonAvatarConfig{}, this))
    , _pin(new CallControlButton(kTilePin, CallControlTone::off, QStringLiteral("Pin"), 32, 16, this))
    , _badges(new CallStatusBadges(this))
    , _frame(new CallTileFrame(this))
{
    setObjectName(QStringLiteral("callTile"));
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar->setGraphicsEffect(new QGraphicsOpacityEffect(_avatar));
    _labelAvatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badges->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(_pin, &AppInteraction::tapped, this, &CallTile::pinToggled);
    connect(_menu, &CallPersonMenu::pinToggled, this, &CallTile::pinToggled);
    connect(_menu, &CallPersonMenu::volumeChanged, this, &CallTile::volumeChanged);
    connect(_menu, &CallPersonMenu::mutedForMeChanged, this, &CallTile::mutedForMeChanged);
    sync();
}

CallTile::~CallTile() = default;

QWidget* CallTile::body() const
{
    return _body;
}

CallTileMetrics CallTile::metrics() const
{
    return CallTileMetrics::of(std::min(width(), height()));
}

bool CallTile::showsSpeakingRing() const
{
    return _inputs.person.speaking && !_inputs.feed;
}

double CallTile::avatarOpacity() const
{
    return tileDimmed(_inputs.person.presence) ? 0.5 : 1.0;
}

void CallTile::setInputs(const CallTileInputs& inputs)
{
    if (inputs == _inputs)
        return;
    const bool videoChanged = callTileVideoKind(inputs.person, inputs.feed) != videoKind();
    _inputs = inputs;
    if (videoChanged)
        setSource(nullptr);
    sync();
}

void CallTile::setSource(CallVideoSource* source)
{
    if (!videoKind())
        source = nullptr;
    if (!source) {
        delete _mount;
        _mount = nullptr;
        sync();
        return;
    }
    if (!_mount) {
        _mount = new CallVideoMount(_body);
        _mount->setAttribute(Qt::WA_TransparentForMouseEvents);
        _mount->lower();
        _mount->show();
    }
    _mount->setSource(source);
    sync();
}

void CallTile::sync()
{
    const CallPerson& person = _inputs.person;
    PersonAvatarConfig config;
    config.name = person.name;
    config.id = person.userId.value_or(QString());
    config.avatarUrl = person.avatarUrl.value_or(QString());
    config.size = PersonAvatarSize::md;
    const CallTileMetrics sizes = metrics();
    config.diameter = std::max(1, static_cast<int>(sizes.avatar));
    _avatar->setConfig(config);
    config.diameter = std::max(1, static_cast<int>(sizes.labelAvatar));
    _labelAvatar->setConfig(config);
    static_cast<QGraphicsOpacityEffect*>(_avatar->graphicsEffect())->setOpacity(avatarOpacity());
    const bool video = videoKind().has_value();
    const bool ownScreen = !video && _inputs.feed == CallFeedKind::screen;
    _avatar->setVisible(!video && !ownScreen);
    _labelAvatar->setVisible(video);

    _pin->setVisible(callTileHasPin(_inputs.feed, _inputs.onStage));
    const bool pinned = _inputs.controls.pinned;
    _pin->setTone(pinned ? CallControlTone::on : CallControlTone::off);
    _pin->setGlyph(pinned ? kTileUnpin : kTilePin);
    _pin->setLabel(QStringLiteral("Pin ") + label());
    _pin->setToolTip(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    _pin->setToggled(pinned);

    const bool mutedForMe = _inputs.controls.peerAudio && _inputs.controls.peerAudio->mutedForMe;
    _badges->setInputs(person, _inputs.feed == CallFeedKind::screen, mutedForMe, QSizeF(size()));
    _menu->setPerson(person, _inputs.controls);
    place();
    _body->update();
    _frame->update();
}

void CallTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync();
}

void CallTile::place()
{
    // The body fills the tile through the menu's layout, which may not have run yet.
    const QRectF box = rect();
    const CallTileMetrics sizes = metrics();
    _menu->setGeometry(rect());
    _frame->setGeometry(rect());
    if (_mount)
        _mount->setGeometry(rect());
    const QFontMetricsF fm(tileNameFont(currentTokens(), 14));
    const QRectF graphic = tileCentredGraphic(box, sizes.avatar, fm.height());
    const int edge = static_cast<int>(graphic.width());
    _avatar->setFixedSize(std::max(edge, 1), std::max(edge, 1));
    _avatar->move(graphic.topLeft().toPoint());
    const int label = std::max(1, static_cast<int>(sizes.labelAvatar));
    const double lineHeight = std::max(sizes.labelAvatar, QFontMetricsF(tileNameFont(currentTokens(), 12)).height());
    _labelAvatar->setFixedSize(label, label);
    _labelAvatar->move(static_cast<int>(kTileInset),
                       static_cast<int>(height() - kTileInset - lineHeight / 2 - label / 2.0));
    const int pin = std::max(1, static_cast<int>(sizes.pinButton));
    _pin->setMetrics(pin, std::max(1, pin / 2));
    _pin->setGeometry(static_cast<int>(kTileInset), static_cast<int>(kTileInset), _pin->sizeHint().width(),
                      _pin->sizeHint().height());
    const QSize badges = _badges->sizeHint();
    _badges->setGeometry(width() - static_cast<int>(kTileInset) - badges.width(), static_cast<int>(kTileInset),
                         badges.width(), badges.height());
    _frame->raise();
    _labelAvatar->raise();
    _pin->raise();
    _badges->raise();
}

} // namespace tolvik
