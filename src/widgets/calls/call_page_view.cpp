#include "widgets/calls/call_page_view.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_image.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kGlyphMic = 0xE118;
constexpr char32_t kGlyphMicOff = 0xE119;
constexpr char32_t kGlyphVideo = 0xE1A5;
constexpr char32_t kGlyphVideoOff = 0xE1A6;
constexpr char32_t kGlyphPhoneOff = 0xE138;
constexpr char32_t kGlyphMinimize = 0xE11B;

constexpr double kHeaderHeight = 72;
constexpr double kDockHeight = 96;
constexpr double kMargin = 24;
constexpr double kTileGap = 12;

QFont sized(QFont font, double pixels, QFont::Weight weight)
{
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// One colour per person, stable for a name.
QColor tileAccent(const AppTokens& tokens, const QString& name)
{
    const QColor accent = tokens.color(ColorRole::Accent);
    const int turn = static_cast<int>(qHash(name) % 6) * 60;
    QColor tone = accent.toHsl();
    // Dark enough for white initials on every hue.
    tone.setHsl((tone.hslHue() + turn) % 360, std::clamp(tone.hslSaturation(), 90, 170), tokens.isDark() ? 96 : 104);
    return tone.toRgb();
}

void paintPortrait(QPainter& painter, const AppTokens& tokens, const QRectF& disc, const QString& name)
{
    paintAvatarDisc(painter, disc, tileAccent(tokens, name), QColor(Qt::white), avatarInitials(name), 0.38);
}

void paintCentredText(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color,
                      const QString& text)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

AppButton* dockButton(char32_t glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new AppButton(QString(), parent);
    button->setSize(AppButtonSize::iconLg);
    button->setVariant(AppButtonVariant::secondary);
    button->setIcon(glyph);
    button->setTooltip(tooltip);
    return button;
}

} // namespace

// The notice over the whole page: the dimmed page, its card and the button that dismisses it.
class CallPageNoticeLayer final : public QWidget
{
public:
    explicit CallPageNoticeLayer(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("callPageNotice")); }

    void setNotice(std::optional<std::pair<QString, QString>> notice)
    {
        _notice = std::move(notice);
        update();
    }
    QRectF card() const { return QRectF(width() / 2.0 - 180, height() / 2.0 - 90, 360, 180); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_notice)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(rect(), tokens.color(ColorRole::Scrim));
        const QRectF box = card();
        QPainterPath shape;
        shape.addRoundedRect(box, tokens.radii.large, tokens.radii.large);
        painter.fillPath(shape, tokens.color(ColorRole::Surface));
        paintCentredText(painter, QRectF(box.left() + 20, box.top() + 20, box.width() - 40, 26),
                         sized(tokens.bodyFont, 20, QFont::DemiBold), tokens.color(ColorRole::TextPrimary),
                         _notice->first);
        paintCentredText(painter, QRectF(box.left() + 20, box.top() + 56, box.width() - 40, 60),
                         sized(tokens.bodyFont, 13, QFont::Normal), tokens.color(ColorRole::TextSecondary),
                         _notice->second);
    }

private:
    std::optional<std::pair<QString, QString>> _notice;
};

CallPageView::CallPageView(QWidget* parent)
    : QWidget(parent)
    , _mute(dockButton(kGlyphMic, QStringLiteral("Mute"), this))
    , _camera(dockButton(kGlyphVideoOff, QStringLiteral("Turn on camera"), this))
    , _leave(dockButton(kGlyphPhoneOff, QStringLiteral("Leave call"), this))
    , _start(new AppButton(QStringLiteral("Start Call"), this))
    , _minimize(dockButton(kGlyphMinimize, QStringLiteral("Minimize"), this))
    , _noticeOk(nullptr)
    , _callAgain(new AppButton(QStringLiteral("Call again"), this))
    , _voiceMessage(new AppButton(QStringLiteral("Record voice message"), this))
    , _noticeLayer(new CallPageNoticeLayer(this))
{
    _noticeOk = new AppButton(QStringLiteral("OK"), _noticeLayer);
    setObjectName(QStringLiteral("callPageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _leave->setVariant(AppButtonVariant::destructive);
    _minimize->setVariant(AppButtonVariant::ghost);
    _minimize->setSize(AppButtonSize::icon);
    _start->setVariant(AppButtonVariant::primary);
    _start->setSize(AppButtonSize::lg);
    _noticeOk->setVariant(AppButtonVariant::primary);
    _callAgain->setVariant(AppButtonVariant::primary);
    _voiceMessage->setVariant(AppButtonVariant::secondary);
    connect(_callAgain, &AppInteraction::tapped, this, &CallPageView::callAgainRequested);
    connect(_voiceMessage, &AppInteraction::tapped, this, &CallPageView::voiceMessageRequested);
    connect(_mute, &AppInteraction::tapped, this, &CallPageView::muteToggled);
    connect(_camera, &AppInteraction::tapped, this, &CallPageView::cameraToggled);
    connect(_leave, &AppInteraction::tapped, this, &CallPageView::leaveRequested);
    connect(_start, &AppInteraction::tapped, this, &CallPageView::startCallRequested);
    connect(_minimize, &AppInteraction::tapped, this, &CallPageView::minimizeRequested);
    connect(_noticeOk, &AppInteraction::tapped, this, &CallPageView::noticeDismissed);
    place();
}

CallPageView::~CallPageView() = default;

void CallPageView::setShown(CallPageShown shown)
{
    if (shown == _shown)
        return;
    _shown = std::move(shown);
    _mute->setIcon(_shown.muted ? kGlyphMicOff : kGlyphMic);
    _mute->setTooltip(_shown.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    _mute->setVariant(_shown.muted ? AppButtonVariant::primary : AppButtonVariant::secondary);
    _camera->setIcon(_shown.videoOff ? kGlyphVideoOff : kGlyphVideo);
    _camera->setTooltip(_shown.videoOff ? QStringLiteral("Turn on camera") : QStringLiteral("Turn off camera"));
    _voiceMessage->setLabel(_shown.recordingVoiceMessage ? QStringLiteral("Stop & send")
                                                        : QStringLiteral("Record voice message"));
    place();
    update();
}

void CallPageView::setKnockRow(QWidget* row)
{
    if (_knockRow == row)
        return;
    if (_knockRow)
        _knockRow->deleteLater();
    _knockRow = row;
    if (_knockRow) {
        _knockRow->setParent(this);
        _knockRow->show();
    }
    place();
}

QList<QRectF> CallPageView::tileRects(const QRectF& area, int count)
{
    QList<QRectF> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    const int columns = count == 1 ? 1 : (count <= 4 ? 2 : 3);
    const int rows = (count + columns - 1) / columns;
    double width = (area.width() - kTileGap * (columns - 1)) / columns;
    double height = (area.height() - kTileGap * (rows - 1)) / rows;
    height = std::min(height, width * 10.0 / 16.0);
    width = std::min(width, height * 16.0 / 10.0 * 1.25);
    const double gridHeight = rows * height + (rows - 1) * kTileGap;
    const double top = area.top() + (area.height() - gridHeight) / 2;
    for (int row = 0; row < rows; ++row) {
        const int inRow = std::min(columns, count - row * columns);
        const double rowWidth = inRow * width + (inRow - 1) * kTileGap;
        const double left = area.left() + (area.width() - rowWidth) / 2;
        for (int column = 0; column < inRow; ++column)
            rects.append(QRectF(left + column * (width + kTileGap), top + row * (height + kTileGap), width, height));
    }
    return rects;
}

QRectF CallPageView::bodyArea() const
{
    return QRectF(kMargin, kHeaderHeight, width() - 2 * kMargin, height() - kHeaderHeight - kDockHeight);
}

void CallPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallPageView::place()
{
    const bool black = _shown.body == CallPageBody::black;
    const bool withDock = !black && _shown.body != CallPageBody::outcome;
    _mute->setVisible(withDock);
    _camera->setVisible(withDock);
    _leave->setVisible(!black);
    _minimize->setVisible(!black);
    _start->setVisible(_shown.body == CallPageBody::preJoin && _shown.canStartCall);
    const bool outcome = _shown.body == CallPageBody::outcome;
    // Kept apart from isVisible(), which is false while the view itself is not shown yet.
    const bool withCallAgain = outcome && !_shown.recordingVoiceMessage;
    const bool withVoiceMessage = outcome && _shown.canLeaveVoiceMessage;
    _callAgain->setVisible(withCallAgain);
    _voiceMessage->setVisible(withVoiceMessage);
    _noticeLayer->setVisible(!black && _shown.notice.has_value());
    _noticeLayer->setNotice(_shown.notice);

    const QSize dockSize = _leave->sizeHint();
    const int gap = 16;
    const int count = withDock ? 3 : 1;
    const int dockWidth = count * dockSize.width() + (count - 1) * gap;
    int x = (width() - dockWidth) / 2;
    const int y = height() - static_cast<int>(kDockHeight) + (static_cast<int>(kDockHeight) - dockSize.height()) / 2;
    for (AppButton* button : {_mute, _camera}) {
        if (!withDock)
            continue;
        button->setGeometry(QRect(QPoint(x, y), dockSize));
        x += dockSize.width() + gap;
    }
    _leave->setGeometry(QRect(QPoint(x, y), dockSize));
    const QSize minimizeSize = _minimize->sizeHint();
    _minimize->setGeometry(QRect(QPoint(width() - static_cast<int>(kMargin) - minimizeSize.width(),
                                        (static_cast<int>(kHeaderHeight) - minimizeSize.height()) / 2),
                                 minimizeSize));
    const QSize startSize = _start->sizeHint();
    const QRectF body = bodyArea();
    _start->setGeometry(QRect(QPoint(static_cast<int>(body.center().x()) - startSize.width() / 2,
                                     static_cast<int>(body.center().y()) + 48),
                              startSize));
    // The outcome's actions side by side under the headline.
    const QSize againSize = _callAgain->sizeHint();
    const QSize voiceSize = _voiceMessage->sizeHint();
    const int actionsWidth = (withCallAgain ? againSize.width() : 0) + (withVoiceMessage ? voiceSize.width() : 0)
        + (withCallAgain && withVoiceMessage ? gap : 0);
    int actionX = static_cast<int>(body.center().x()) - actionsWidth / 2;
    const int actionY = static_cast<int>(body.center().y()) + 72;
    if (withCallAgain) {
        _callAgain->setGeometry(QRect(QPoint(actionX, actionY), againSize));
        actionX += againSize.width() + gap;
    }
    _voiceMessage->setGeometry(QRect(QPoint(actionX, actionY), voiceSize));
    if (_knockRow) {
        _knockRow->setVisible(!black);
        const int rowWidth = std::min(420, width() - 2 * static_cast<int>(kMargin));
        const int rowHeight = _knockRow->sizeHint().height();
        _knockRow->setGeometry((width() - rowWidth) / 2, static_cast<int>(kHeaderHeight) + 8, rowWidth, rowHeight);
        _knockRow->raise();
    }
    _noticeLayer->setGeometry(rect());
    const QSize okSize = _noticeOk->sizeHint();
    const QRectF card = _noticeLayer->card();
    _noticeOk->setGeometry(QRect(QPoint(static_cast<int>(card.center().x()) - okSize.width() / 2,
                                        static_cast<int>(card.bottom()) - 20 - okSize.height()),
                                 okSize));
    if (_noticeLayer->isVisible())
        _noticeLayer->raise();
}

void CallPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_shown.body == CallPageBody::black) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const AppTokens& tokens = currentTokens();
    const QColor background = tokens.color(ColorRole::Background);
    const QColor primary = tokens.color(ColorRole::TextPrimary);
    const QColor secondary = tokens.color(ColorRole::TextSecondary);
    painter.fillRect(rect(), background);

    // Header: title and status on the left, the clock beside the minimise button.
    const QFont titleFont = sized(tokens.bodyFont, 17, QFont::DemiBold);
    const QFont smallFont = sized(tokens.bodyFont, 13, QFont::Normal);
    const double textRight = _minimize->geometry().left() - 12;
    QRectF titleBox(kMargin, 14, textRight - kMargin, 24);
    if (!_shown.clock.isEmpty()) {
        painter.setFont(sized(tokens.bodyFont, 15, QFont::Medium));
        painter.setPen(secondary);
        const QRectF clockBox(textRight - 80, 14, 80, 24);
        painter.drawText(clockBox, Qt::AlignRight | Qt::AlignVCenter, _shown.clock);
        titleBox.setRight(clockBox.left() - 12);
    }
    painter.setFont(titleFont);
    painter.setPen(primary);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(_shown.title, Qt::ElideRight, static_cast<int>(titleBox.width())));
    painter.setFont(smallFont);
    painter.setPen(secondary);
    // The pre-join body says the status itself.
    if (_shown.body != CallPageBody::preJoin)
        painter.drawText(QRectF(kMargin, 40, textRight - kMargin, 20), Qt::AlignLeft | Qt::AlignVCenter, _shown.status);

    const QRectF body = bodyArea();
    const QFont headlineFont = sized(tokens.bodyFont, 20, QFont::DemiBold);
    switch (_shown.body) {
    case CallPageBody::black:
        break;
    case CallPageBody::preJoin: {
        paintCentredText(painter, QRectF(body.left(), body.center().y() - 40, body.width(), 30), headlineFont, primary,
                         _shown.status);
        paintCentredText(painter, QRectF(body.left(), body.center().y() - 4, body.width(), 24), smallFont, secondary,
                         QStringLiteral("Session ID: ") + _shown.sessionId);
        break;
    }
    case CallPageBody::ringing:
    case CallPageBody::waiting:
    case CallPageBody::outcome: {
        const double size = std::min(120.0, body.height() / 3);
        const QRectF disc(body.center().x() - size / 2, body.center().y() - size, size, size);
        paintPortrait(painter, tokens, disc, _shown.portraitName);
        paintCentredText(painter, QRectF(body.left(), disc.bottom() + 20, body.width(), 30), headlineFont, primary,
                         _shown.headline);
        break;
    }
    case CallPageBody::inCall: {
        const QList<QRectF> rects = tileRects(body, static_cast<int>(_shown.tiles.size()));
        const QFont nameFont = sized(tokens.bodyFont, 13, QFont::Medium);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const CallPageTile& tile = _shown.tiles.at(i);
            const QRectF box = rects.at(i);
            QPainterPath shape;
            shape.addRoundedRect(box, tokens.radii.large, tokens.radii.large);
            painter.fillPath(shape, tokens.color(ColorRole::Surface));
            painter.setPen(QPen(tile.speaking ? tokens.color(ColorRole::Accent) : tokens.color(ColorRole::Border),
                                tile.speaking ? 3 : 1));
            painter.drawPath(shape);
            const double size = std::min(96.0, std::min(box.width(), box.height()) * 0.42);
            const QRectF disc(box.center().x() - size / 2, box.center().y() - size / 2 - 10, size, size);
            painter.setOpacity(tile.connecting ? 0.45 : 1.0);
            paintPortrait(painter, tokens, disc, tile.name);
            painter.setOpacity(1.0);
            const QRectF nameBox(box.left() + 12, box.bottom() - 32, box.width() - 48, 22);
            painter.setFont(nameFont);
            painter.setPen(primary);
            const QString label = tile.isLocal ? tile.name + QStringLiteral(" (You)") : tile.name;
            painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(nameFont).elidedText(label, Qt::ElideRight, static_cast<int>(nameBox.width())));
            if (tile.muted)
                paintAppGlyph(painter, QRectF(box.right() - 34, box.bottom() - 32, 22, 22), kGlyphMicOff, 16,
                              tokens.color(ColorRole::Error));
        }
        break;
    }
    }

    if (!_shown.toast.isEmpty()) {
        painter.setFont(smallFont);
        const int textWidth = QFontMetrics(smallFont).horizontalAdvance(_shown.toast);
        const QRectF pill(width() / 2.0 - textWidth / 2.0 - 16, height() - kDockHeight - 44, textWidth + 32, 32);
        QPainterPath shape;
        shape.addRoundedRect(pill, 16, 16);
        painter.fillPath(shape, tokens.color(ColorRole::RaisedSurface));
        painter.setPen(primary);
        painter.drawText(pill, Qt::AlignCenter, _shown.toast);
    }
}

} // namespace tolvik
