#include "widgets/calls/call_page_view.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/call_fullscreen_stage.h"
#include "widgets/calls/dock/call_dock.h"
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

constexpr char32_t kGlyphMinimize = 0xE11B;

constexpr double kHeaderHeight = 72;
// The connection banner: 8 points above and below a caption line.
constexpr double kBannerHeight = 34;
// The dock: 16 points above the controls, 32 below.
constexpr double kDockHeight = 96;
constexpr double kMargin = 16;

QFont sized(QFont font, double pixels, QFont::Weight weight)
{
    // A design size: the user's text size applies.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * userFontScale()))));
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
    , _dock(new CallDock(this))
    , _cards(new CallCardLayout(this))
    , _start(new AppButton(QStringLiteral("Start Call"), this))
    , _minimize(new AppButton(QString(), this))
    , _noticeOk(nullptr)
    , _callAgain(new AppButton(QStringLiteral("Call again"), this))
    , _voiceMessage(new AppButton(QStringLiteral("Record voice message"), this))
    , _noticeLayer(new CallPageNoticeLayer(this))
{
    _noticeOk = new AppButton(QStringLiteral("OK"), _noticeLayer);
    setObjectName(QStringLiteral("callPageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _minimize->setIcon(kGlyphMinimize);
    _minimize->setTooltip(QStringLiteral("Minimize"));
    _minimize->setVariant(AppButtonVariant::ghost);
    _minimize->setSize(AppButtonSize::icon);
    _start->setVariant(AppButtonVariant::primary);
    _start->setSize(AppButtonSize::lg);
    _noticeOk->setVariant(AppButtonVariant::primary);
    _callAgain->setVariant(AppButtonVariant::primary);
    _voiceMessage->setVariant(AppButtonVariant::secondary);
    connect(_callAgain, &AppInteraction::tapped, this, &CallPageView::callAgainRequested);
    connect(_voiceMessage, &AppInteraction::tapped, this, &CallPageView::voiceMessageRequested);
    connect(_cards, &CallCardLayout::fullscreenToggled, this, &CallPageView::fullscreenToggled);
    connect(_cards, &CallCardLayout::pinRequested, this, &CallPageView::pinRequested);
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
    _cards->setInputs(_shown.layout, _shown.fullscreen);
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

double CallPageView::headerTop() const
{
    return _shown.banner == CallBannerKind::none || _shown.fullscreen ? 0 : kBannerHeight;
}

QRectF CallPageView::bodyArea() const
{
    if (_shown.fullscreen)
        return QRectF(rect());
    const double top = headerTop() + kHeaderHeight;
    return QRectF(kMargin, top, width() - 2 * kMargin, height() - top - kDockHeight);
}

CallControlButton* CallPageView::muteButton() const
{
    return _dock->control(DockControlId::mic);
}

CallControlButton* CallPageView::cameraButton() const
{
    return _dock->control(DockControlId::camera);
}

CallControlButton* CallPageView::leaveButton() const
{
    return _dock->endButton();
}

void CallPageView::setDockInputs(CallDockInputs inputs)
{
    _dock->setInputs(std::move(inputs));
    place();
}

void CallPageView::setDockReveal(CallDockReveal* reveal)
{
    if (_stage)
        return;
    if (reveal)
        holdRevealWithDock(*_dock, *reveal);
    _stage = new CallFullscreenStage(reveal, this);
    _stage->hide();
    place();
}

void CallPageView::placeFullscreen()
{
    const bool inStage = _stage && _shown.fullscreen && _shown.body == CallPageBody::inCall;
    if (!_stage)
        return;
    if (inStage && _stage->content() != _cards) {
        _stage->setContent(_cards, _dock);
    } else if (!inStage && _stage->content() == _cards) {
        _stage->setContent(nullptr, nullptr);
        _cards->setParent(this);
        _dock->setParent(this);
        _cards->show();
        _dock->show();
    }
    _stage->setVisible(inStage);
    if (inStage) {
        _stage->setGeometry(rect());
        _stage->raise();
    }
}

void CallPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallPageView::place()
{
    const bool black = _shown.body == CallPageBody::black;
    placeFullscreen();
    const bool inStage = _stage && _stage->isVisibleTo(this);
    _dock->setVisible(!black);
    // The compact layout below 768 points of width, on the page and on the stage alike.
    _dock->setCompact(width() < 768);
    _minimize->setVisible(!black && !_shown.fullscreen);
    _cards->setVisible(_shown.body == CallPageBody::inCall);
    _start->setVisible(_shown.body == CallPageBody::preJoin && _shown.canStartCall);
    const bool outcome = _shown.body == CallPageBody::outcome;
    // Kept apart from isVisible(), which is false while the view itself is not shown yet.
    const bool withCallAgain = outcome && !_shown.recordingVoiceMessage;
    const bool withVoiceMessage = outcome && _shown.canLeaveVoiceMessage;
    _callAgain->setVisible(withCallAgain);
    _voiceMessage->setVisible(withVoiceMessage);
    _noticeLayer->setVisible(!black && _shown.notice.has_value());
    _noticeLayer->setNotice(_shown.notice);

    const int gap = 16;
    if (!inStage) {
        // At most the column's width: what does not fit moves into the dock's More menu.
        const QSize dockSize = _dock->sizeHint();
        const int dockWidth = std::min(dockSize.width(), width() - 2 * static_cast<int>(kMargin));
        _dock->setGeometry(QRect(QPoint((width() - dockWidth) / 2,
                                        height() - static_cast<int>(kDockHeight)
                                            + (static_cast<int>(kDockHeight) - dockSize.height()) / 2),
                                 QSize(std::max(0, dockWidth), dockSize.height())));
        _cards->setGeometry(bodyArea().toRect());
    }
    const QSize minimizeSize = _minimize->sizeHint();
    _minimize->setGeometry(QRect(QPoint(width() - static_cast<int>(kMargin) - minimizeSize.width(),
                                        static_cast<int>(headerTop())
                                            + (static_cast<int>(kHeaderHeight) - minimizeSize.height()) / 2),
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
    if (inStage)
        _stage->raise();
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
    if (_shown.fullscreen && _shown.body == CallPageBody::inCall)
        return;

    // The connection banner: the colour at 20 % under its icon and text.
    if (_shown.banner != CallBannerKind::none) {
        const bool lost = _shown.banner == CallBannerKind::disconnected;
        const QColor tone = lost ? tokens.color(ColorRole::Error) : tokens.colors.warning;
        QColor fill = tone;
        fill.setAlphaF(0.2F);
        const QRectF strip(0, 0, width(), kBannerHeight);
        painter.fillRect(strip, fill);
        const QFont caption = sized(tokens.bodyFont, 12, QFont::Medium);
        const QString text = connectionBannerText(_shown.banner);
        const double textWidth = QFontMetrics(caption).horizontalAdvance(text);
        const double left = (width() - (14 + 8 + textWidth)) / 2;
        paintAppGlyph(painter, QRectF(left, (kBannerHeight - 14) / 2, 14, 14), lost ? 0xE08D : 0xE077, 14, tone);
        painter.setFont(caption);
        painter.setPen(tone);
        painter.drawText(QRectF(left + 22, 0, width() - left - 22, kBannerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(caption).elidedText(text, Qt::ElideRight, static_cast<int>(width() - left - 22)));
    }
    painter.translate(0, headerTop());

    // The status bar: title, then status and kind on the left; the clock beside the minimise button.
    const QFont titleFont = sized(tokens.bodyFont, 17, QFont::DemiBold);
    const QFont smallFont = sized(tokens.bodyFont, 13, QFont::Normal);
    const double textRight = _minimize->geometry().left() - 12;
    // The clock is the status line's once a remote person was seen.
    const QRectF titleBox(kMargin, 14, textRight - kMargin, 24);
    painter.setFont(titleFont);
    painter.setPen(primary);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(_shown.title, Qt::ElideRight, static_cast<int>(titleBox.width())));
    painter.setFont(smallFont);
    painter.setPen(secondary);
    // The pre-join body says the status itself.
    if (_shown.body != CallPageBody::preJoin) {
        double lineLeft = kMargin;
        if (_shown.quality) {
            paintNetworkQuality(painter, QRectF(kMargin, 42, 16, 16), *_shown.quality, tokens);
        } else {
            // Before the media reports a quality: the live dot.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.colors.success);
            painter.drawEllipse(QRectF(kMargin + 4, 46, 8, 8));
            painter.restore();
        }
        lineLeft += 22;
        QStringList line;
        for (const QString& part : {_shown.statusLabel, _shown.kindLabel}) {
            if (!part.isEmpty())
                line << part;
        }
        const QString lineText = line.join(QStringLiteral(" · "));
        double chipRoom = 0;
        const QFont chipFont = sized(tokens.bodyFont, 12, QFont::Medium);
        const QString chipText = QStringLiteral("Sharing screen");
        if (_shown.sharing)
            chipRoom = QFontMetrics(chipFont).horizontalAdvance(chipText) + 16 + 12;
        const double lineWidth = std::max(0.0, textRight - lineLeft - chipRoom);
        const QString shownLine = QFontMetrics(smallFont).elidedText(lineText, Qt::ElideRight, static_cast<int>(lineWidth));
        painter.drawText(QRectF(lineLeft, 40, lineWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, shownLine);
        if (_shown.sharing) {
            const double chipLeft = lineLeft + QFontMetrics(smallFont).horizontalAdvance(shownLine) + 12;
            const double chipWidth = chipRoom - 12;
            const QRectF chip(chipLeft, 40, chipWidth, 20);
            QColor fill = tokens.colors.success;
            fill.setAlphaF(0.15F);
            QPainterPath shape;
            shape.addRoundedRect(chip, 4, 4);
            painter.fillPath(shape, fill);
            painter.setFont(chipFont);
            painter.setPen(tokens.colors.success);
            painter.drawText(chip, Qt::AlignCenter, chipText);
            painter.setFont(smallFont);
            painter.setPen(secondary);
        }
    }

    painter.translate(0, -headerTop());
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
    case CallPageBody::inCall:
        // The cards draw themselves.
        break;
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
