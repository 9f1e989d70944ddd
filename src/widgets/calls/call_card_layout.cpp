#include "widgets/calls/call_card_layout.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_video_mount.h"
#include "widgets/people/avatar_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr double kCardLayoutGap = 12;
constexpr char32_t kCardLayoutEnterFull = 0xE113; // maximize-2
constexpr char32_t kCardLayoutExitFull = 0xE11B;  // minimize-2
constexpr char32_t kCardLayoutStrip = 0xE1A4;     // users

QColor cardLayoutAccent(const AppTokens& tokens, const QString& name)
{
    const QColor accent = tokens.color(ColorRole::Accent);
    const int turn = static_cast<int>(qHash(name) % 6) * 60;
    QColor tone = accent.toHsl();
    tone.setHsl((tone.hslHue() + turn) % 360, std::clamp(tone.hslSaturation(), 90, 170), tokens.isDark() ? 96 : 104);
    return tone.toRgb();
}

// The stage and strip tiles are 16:9 inside their boxes.
QRectF cardLayoutFit(const QRectF& box)
{
    double width = box.width();
    double height = width * 9.0 / 16.0;
    if (height > box.height()) {
        height = box.height();
        width = height * 16.0 / 9.0;
    }
    return QRectF(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
}

void paintCallCard(QPainter& painter, const AppTokens& tokens, const QRectF& box, const CallCard& card, bool stage)
{
    QPainterPath shape;
    shape.addRoundedRect(box, tokens.radii.large, tokens.radii.large);
    painter.fillPath(shape, tokens.color(ColorRole::Surface));
    const CallPerson& person = card.person;
    painter.setPen(QPen(person.speaking ? tokens.color(ColorRole::Accent) : tokens.color(ColorRole::Border),
                        person.speaking ? 3 : 1));
    painter.drawPath(shape);
    const double size = std::min(128.0, std::min(box.width(), box.height()) * 0.36);
    const QRectF disc(box.center().x() - size / 2, box.center().y() - size / 2 - 8, size, size);
    const bool dimmed = person.presence == CallPresence::connecting || person.presence == CallPresence::failed
        || person.presence == CallPresence::onHold;
    painter.setOpacity(dimmed ? 0.5 : 1.0);
    paintAvatarDisc(painter, disc, cardLayoutAccent(tokens, person.name), QColor(Qt::white), avatarInitials(person.name),
                    0.38);
    painter.setOpacity(1.0);
    // The screen's own label where the card has room for it; its badge says so anyway.
    if (card.feed == CallFeedKind::screen && box.height() >= 140) {
        QFont label = tokens.bodyFont;
        label.setPixelSize(12);
        painter.setFont(label);
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(box.left(), disc.bottom() + 4, box.width(), 18), Qt::AlignCenter,
                         QStringLiteral("Screen"));
    }
    QFont nameFont = tokens.bodyFont;
    nameFont.setPixelSize(stage ? 14 : 12);
    nameFont.setWeight(QFont::Medium);
    const QRectF nameBox(box.left() + 10, box.bottom() - 28, box.width() - 20, 20);
    const QString line = callCardCaption(card);
    painter.setFont(nameFont);
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(line, Qt::ElideRight, static_cast<int>(nameBox.width())));
}

} // namespace

QList<QRectF> callGridRects(const QRectF& area, int count)
{
    QList<QRectF> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    const int columns = count == 1 ? 1 : (count <= 4 ? 2 : 3);
    const int rows = (count + columns - 1) / columns;
    double width = (area.width() - kCardLayoutGap * (columns - 1)) / columns;
    double height = (area.height() - kCardLayoutGap * (rows - 1)) / rows;
    height = std::min(height, width * 10.0 / 16.0);
    width = std::min(width, height * 16.0 / 10.0 * 1.25);
    const double gridHeight = rows * height + (rows - 1) * kCardLayoutGap;
    const double top = area.top() + (area.height() - gridHeight) / 2;
    for (int row = 0; row < rows; ++row) {
        const int inRow = std::min(columns, count - row * columns);
        const double rowWidth = inRow * width + (inRow - 1) * kCardLayoutGap;
        const double left = area.left() + (area.width() - rowWidth) / 2;
        for (int column = 0; column < inRow; ++column)
            rects.append(QRectF(left + column * (width + kCardLayoutGap), top + row * (height + kCardLayoutGap), width,
                                height));
    }
    return rects;
}

CallStageGeometry callStageGeometry(const QRectF& area, int stripTiles, bool stripHidden)
{
    CallStageGeometry g;
    g.stage = area;
    if (stripHidden || stripTiles <= 0 || area.isEmpty())
        return g;
    const bool large = std::min(area.width(), area.height()) >= 480;
    const double minTileHeight = large ? 180 : 112;
    const double minTileWidth = large ? 320 : 200;
    g.stripOnRight = area.width() >= area.height();
    const double gap = 8;
    if (g.stripOnRight) {
        const double width = std::min(std::clamp(area.width() / 5, minTileWidth + gap, 320 + gap), area.width() / 2);
        g.strip = QRectF(area.right() - width + gap, area.top(), width - gap, area.height());
        g.stage = QRectF(area.left(), area.top(), area.width() - width, area.height());
        const double tileHeight = g.strip.width() * 9.0 / 16.0;
        for (int i = 0; i < stripTiles; ++i) {
            const double top = g.strip.top() + i * (tileHeight + gap);
            if (top + tileHeight > g.strip.bottom() + 0.5)
                break;
            g.stripTiles.append(QRectF(g.strip.left(), top, g.strip.width(), tileHeight));
        }
    } else {
        const double height
            = std::min(std::clamp(area.height() / 4, minTileHeight + gap, 180 + gap), area.height() / 2);
        g.strip = QRectF(area.left(), area.bottom() - height + gap, area.width(), height - gap);
        g.stage = QRectF(area.left(), area.top(), area.width(), area.height() - height);
        const double tileWidth = g.strip.height() * 16.0 / 9.0;
        for (int i = 0; i < stripTiles; ++i) {
            const double left = g.strip.left() + i * (tileWidth + gap);
            if (left + tileWidth > g.strip.right() + 0.5)
                break;
            g.stripTiles.append(QRectF(left, g.strip.top(), tileWidth, g.strip.height()));
        }
    }
    return g;
}

QString callCardCaption(const CallCard& card)
{
    const CallPerson& person = card.person;
    QString line = person.isLocal ? person.name + QStringLiteral(" (You)") : person.name;
    const QStringList badges = callBadgeLabels(personBadges(person, false, card.feed == CallFeedKind::screen));
    if (!badges.isEmpty())
        line += QStringLiteral(" · ") + badges.join(QStringLiteral(" · "));
    return line;
}

CallCardLayoutView::CallCardLayoutView(QWidget* parent)
    : QWidget(parent)
    // The stage's buttons stand on the video itself, so they carry their own dark backdrop.
    , _fullscreenButton(new CallControlButton(kCardLayoutEnterFull, CallControlTone::overVideo,
                                              QStringLiteral("Full screen"), 32, 16, this))
    , _stripToggle(new CallControlButton(kCardLayoutStrip, CallControlTone::overVideo,
                                         QStringLiteral("Hide participants"), 32, 16, this))
{
    setObjectName(QStringLiteral("callCardLayout"));
    connect(_fullscreenButton, &AppInteraction::tapped, this, &CallCardLayoutView::fullscreenToggled);
    connect(_stripToggle, &AppInteraction::tapped, this, [this] {
        _strip.toggle();
        place();
        update();
    });
    place();
}

void CallCardLayoutView::setInputs(const CallCardLayoutInputs& inputs, bool fullscreen)
{
    _strip.pinnedChanged(inputs.stage ? std::optional<QString>(inputs.stage->card.person.identity) : std::nullopt);
    if (inputs == _inputs && fullscreen == _fullscreen) {
        // The sources may have changed under the same cards (an engine came or went).
        syncMounts();
        return;
    }
    _inputs = inputs;
    _fullscreen = fullscreen;
    place();
    update();
}

void CallCardLayoutView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

QList<std::pair<QString, QRectF>> CallCardLayoutView::cardRects() const
{
    QList<std::pair<QString, QRectF>> rects;
    const QRectF area = rect();
    if (_inputs.stage) {
        const CallStageGeometry g
            = callStageGeometry(area, static_cast<int>(_inputs.tiles.size()), _strip.hidden());
        rects.append({_inputs.stage->key, g.stage});
        for (qsizetype i = 0; i < g.stripTiles.size(); ++i)
            rects.append({_inputs.tiles.at(i).key, g.stripTiles.at(i)});
        return rects;
    }
    const QList<QRectF> grid = callGridRects(area, static_cast<int>(_inputs.tiles.size()));
    for (qsizetype i = 0; i < grid.size(); ++i)
        rects.append({_inputs.tiles.at(i).key, grid.at(i)});
    return rects;
}

void CallCardLayoutView::place()
{
    const bool stage = _inputs.stage.has_value();
    _fullscreenButton->setVisible(stage);
    _stripToggle->setVisible(stage && !_inputs.tiles.isEmpty());
    _fullscreenButton->setGlyph(_fullscreen ? kCardLayoutExitFull : kCardLayoutEnterFull);
    _fullscreenButton->setLabel(_fullscreen ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen"));
    _fullscreenButton->setToggled(_fullscreen);
    _stripToggle->setLabel(_strip.hidden() ? QStringLiteral("Show participants") : QStringLiteral("Hide participants"));
    syncMounts();
    if (!stage)
        return;
    const CallStageGeometry g = callStageGeometry(rect(), static_cast<int>(_inputs.tiles.size()), _strip.hidden());
    const int bottom = static_cast<int>(g.stage.bottom()) - (_fullscreen ? 112 : 12);
    int right = static_cast<int>(g.stage.right()) - 12;
    for (CallControlButton* button : {_stripToggle, _fullscreenButton}) {
        if (button->isHidden())
            continue;
        const QSize size = button->sizeHint();
        button->setGeometry(right - size.width(), bottom - size.height(), size.width(), size.height());
        right -= size.width() + 8;
    }
}

void CallCardLayoutView::setVideoFor(CallVideoFor videoFor)
{
    _videoFor = std::move(videoFor);
    syncMounts();
    update();
}

CallVideoMount* CallCardLayoutView::mount(const QString& identity, bool screen) const
{
    return _mounts.value(callVideoKey(identity, screen));
}

void CallCardLayoutView::syncMounts()
{
    QHash<QString, CallVideoMount*> kept;
    if (_videoFor) {
        const QList<std::pair<QString, QRectF>> rects = cardRects();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const bool stage = _inputs.stage && i == 0;
            const CallGridTile& tile = stage ? *_inputs.stage : _inputs.tiles.at(_inputs.stage ? i - 1 : i);
            const CallCard& card = tile.card;
            if (!card.feed)
                continue;
            const QString key = callVideoKey(card.person.identity, *card.feed == CallFeedKind::screen);
            if (kept.contains(key))
                continue;
            CallVideoSource* source = _videoFor(card.person, *card.feed);
            if (!source)
                continue;
            // The same identity and feed keeps its mount wherever its card moved.
            CallVideoMount* mount = _mounts.take(key);
            if (!mount)
                mount = new CallVideoMount(this);
            mount->setSource(source);
            mount->setCaption(callCardCaption(card), card.person.speaking);
            mount->setGeometry((stage ? rects.at(i).second : cardLayoutFit(rects.at(i).second)).toAlignedRect());
            mount->show();
            kept.insert(key, mount);
        }
    }
    qDeleteAll(_mounts);
    _mounts = std::move(kept);
    _stripToggle->raise();
    _fullscreenButton->raise();
}

void CallCardLayoutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QList<std::pair<QString, QRectF>> rects = cardRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const bool stage = _inputs.stage && i == 0;
        const CallGridTile& tile = stage ? *_inputs.stage : _inputs.tiles.at(_inputs.stage ? i - 1 : i);
        // A card with a mount is the mount's to draw.
        if (tile.card.feed
            && _mounts.contains(callVideoKey(tile.card.person.identity, *tile.card.feed == CallFeedKind::screen)))
            continue;
        paintCallCard(painter, tokens, stage ? rects.at(i).second : cardLayoutFit(rects.at(i).second), tile.card, stage);
    }
}

void CallCardLayoutView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QList<std::pair<QString, QRectF>> rects = cardRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (!rects.at(i).second.contains(event->position()))
            continue;
        const bool stage = _inputs.stage && i == 0;
        const CallGridTile& tile = stage ? *_inputs.stage : _inputs.tiles.at(_inputs.stage ? i - 1 : i);
        Q_EMIT pinRequested(tile.card.person.identity);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tolvik
