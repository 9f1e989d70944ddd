#include "widgets/chat/actions/reaction_controls.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "models/chat/messages/reaction_bar.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kReactionAddGlyph = 0xE13D; // plus
constexpr int kReactionTilePad = 8;

QColor reactionHighestSurface(const AppTokens& tokens)
{
    return AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness).surfaceContainerHighest;
}

} // namespace

// --- ReactionEmojiRow ---

ReactionEmojiRow::ReactionEmojiRow(QStringList emojis, int emojiSize, int gap, bool tiles, QWidget* parent)
    : QWidget(parent), _emojis(std::move(emojis)), _emojiSize(emojiSize), _gap(gap), _tiles(tiles)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void ReactionEmojiRow::setEmojis(QStringList emojis)
{
    _emojis = std::move(emojis);
    updateGeometry();
    update();
}

int ReactionEmojiRow::cellSize() const
{
    return _emojiSize + (_tiles ? 2 * kReactionTilePad : 8);
}

QList<QRectF> ReactionEmojiRow::cellRects(int width) const
{
    const double cell = cellSize();
    return flowRects(QList<double>(_emojis.size(), cell), cell, _gap, width);
}

int ReactionEmojiRow::heightForWidth(int width) const
{
    const QList<QRectF> rects = cellRects(width);
    return rects.isEmpty() ? 0 : int(std::ceil(rects.last().bottom()));
}

QSize ReactionEmojiRow::sizeHint() const
{
    // Natural: every emoji on one line.
    const int n = int(_emojis.size());
    const int w = n == 0 ? 0 : n * cellSize() + (n - 1) * _gap;
    return {w, heightForWidth(w)};
}

int ReactionEmojiRow::indexAt(QPointF point) const
{
    const QList<QRectF> rects = cellRects(width());
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return i;
    }
    return -1;
}

void ReactionEmojiRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = tokens.bodyFont;
    font.setPixelSize(_emojiSize);
    p.setFont(font);
    const QList<QRectF> rects = cellRects(width());
    for (int i = 0; i < rects.size(); ++i) {
        if (_tiles || i == _pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(_tiles ? reactionHighestSurface(tokens) : tokens.ink(InkStep::ink10));
            p.drawRoundedRect(rects[i], tokens.radii.medium, tokens.radii.medium);
        }
        p.setPen(tokens.color(ColorRole::TextPrimary));
        p.drawText(rects[i], Qt::AlignCenter, _emojis[i]);
    }
}

void ReactionEmojiRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton ? indexAt(event->position()) : -1;
    event->accept();
    update();
}

void ReactionEmojiRow::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = std::exchange(_pressed, -1);
    update();
    event->accept();
    if (event->button() == Qt::LeftButton && pressed >= 0 && indexAt(event->position()) == pressed)
        Q_EMIT picked(_emojis.at(pressed));
}

// --- EmojiBarWithAdd ---

EmojiBarWithAdd::EmojiBarWithAdd(Preferences& preferences, QWidget* parent)
    : QWidget(parent), _preferences(preferences),
      _barEmojis(reaction_bar::load(preferences))
{
    setObjectName(QStringLiteral("emojiBarWithAdd"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    _row = new ReactionEmojiRow(_barEmojis, 20, 4, false, this);
    _row->setObjectName(QStringLiteral("emojiBarRow"));
    _add = new AppButton(QString(), this);
    _add->setObjectName(QStringLiteral("emojiBarAdd"));
    _add->setVariant(AppButtonVariant::outline);
    _add->setSize(AppButtonSize::iconXs);
    _add->setIcon(kReactionAddGlyph);
    _add->setTooltip(QStringLiteral("Add emoji"));
    _add->setFixedSize(28, 28);
    line->addWidget(_row);
    line->addWidget(_add, 0, Qt::AlignVCenter);
    line->addStretch(1);
    connect(_row, &ReactionEmojiRow::picked, this, [this](const QString& emoji) {
        QPointer<EmojiBarWithAdd> self(this); // the reaction may delete this bar
        Q_EMIT reacted(emoji);
        if (self)
            Q_EMIT closeRequested();
    });
    connect(_add, &AppButton::tapped, this, [this] { openExtraPicker(); });
}

void EmojiBarWithAdd::add(const QString& emoji)
{
    const std::optional<QStringList> next = reaction_bar::withAdded(_barEmojis, emoji);
    if (!next)
        return;
    _barEmojis = *next;
    _row->setEmojis(_barEmojis);
    reaction_bar::store(_preferences, _barEmojis);
    Q_EMIT changed();
}

void EmojiBarWithAdd::addChosenEmoji(QPointer<EmojiBarWithAdd> bar, Preferences& preferences, const QString& emoji)
{
    if (bar)
        bar->add(emoji);
    else
        addEmojiToPersistedBar(preferences, emoji);
}

void EmojiBarWithAdd::addEmojiToPersistedBar(Preferences& preferences, const QString& emoji)
{
    reaction_bar::addToPersisted(preferences, emoji);
}

PanelRoute* EmojiBarWithAdd::openExtraPicker()
{
    auto* picker = new ExtraReactionPicker;
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.title = QStringLiteral("Add emoji");
    PanelRoute* route = PanelRoute::open(this, picker, options);
    if (!route)
        return nullptr;
    QPointer<EmojiBarWithAdd> self(this);
    Preferences* preferences = &_preferences;
    connect(picker, &ExtraReactionPicker::picked, route, [self, preferences](const QString& emoji) {
        addChosenEmoji(self, *preferences, emoji);
    });
    QPointer<PanelRoute> guarded(route);
    connect(picker, &ExtraReactionPicker::done, route, [guarded] {
        if (guarded && !guarded->isFinished())
            guarded->dismiss();
    });
    return route;
}

// --- ExtraReactionPicker ---

ExtraReactionPicker::ExtraReactionPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("extraReactionPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    _done = new AppButton(QStringLiteral("Done"), this);
    _done->setObjectName(QStringLiteral("extraReactionPickerDone"));
    _done->setVariant(AppButtonVariant::ghost);
    _done->setSize(AppButtonSize::sm);
    top->addWidget(_done);
    column->addLayout(top);
    _grid = new NativeEmojiGrid;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(_grid);
    column->addWidget(scroll, 1);
    connect(_grid, &NativeEmojiGrid::picked, this, &ExtraReactionPicker::picked);
    connect(_done, &AppButton::tapped, this, &ExtraReactionPicker::done);
}

QSize ExtraReactionPicker::sizeHint() const
{
    return {390, kHeight};
}

void ExtraReactionPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    constexpr double radius = 20;
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
    p.fillPath(path, currentTokens().colors.popover);
}

// --- the full picker ---

PanelRoute* showFullReactionPicker(QWidget* context, std::function<void(const QString& emoji)> onReaction)
{
    return openAdaptivePanel(context, [onReaction](PanelRoute& route) -> QWidget* {
        auto* tiles = new ReactionEmojiRow(reaction_bar::pickerEmojis(), 28, 8, true);
        tiles->setObjectName(QStringLiteral("fullReactionPickerTiles"));
        QPointer<PanelRoute> guarded(&route);
        QObject::connect(tiles, &ReactionEmojiRow::picked, tiles, [guarded, onReaction](const QString& emoji) {
            if (!guarded || guarded->isFinished())
                return;
            guarded->close(emoji);
            if (onReaction)
                onReaction(emoji);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Add reaction")), tiles, {}, 360, 0, false,
                                 true);
    });
}

// --- the inline bar ---

std::optional<QString> inlineBarLink(const QString& text)
{
    const QRegularExpressionMatch match = messageUrlRegex().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

InlineReactionBar::InlineReactionBar(std::optional<QString> link, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inlineReactionBar"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(4);
    _row = new ReactionEmojiRow(reaction_bar::inlineEmojis(), 20, 2, false, this);
    _row->setObjectName(QStringLiteral("inlineReactionRow"));
    _row->setFixedSize(_row->sizeHint());
    line->addWidget(_row);
    _more = new AppButton(QString(), this);
    _more->setObjectName(QStringLiteral("inlineReactionMore"));
    _more->setVariant(AppButtonVariant::ghost);
    _more->setSize(AppButtonSize::iconXs);
    _more->setIcon(kReactionAddGlyph);
    _more->setTooltip(QStringLiteral("More reactions"));
    _more->setFixedSize(24, 24);
    line->addWidget(_more, 0, Qt::AlignVCenter);
    if (link) {
        _copyLink = new AppButton(QStringLiteral("Copy link"), this);
        _copyLink->setObjectName(QStringLiteral("inlineReactionCopyLink"));
        _copyLink->setVariant(AppButtonVariant::secondary);
        _copyLink->setSize(AppButtonSize::xs);
        line->addWidget(_copyLink, 0, Qt::AlignVCenter);
        const QString address = *link;
        connect(_copyLink, &AppButton::tapped, this, [this, address] {
            QGuiApplication::clipboard()->setText(address);
            Q_EMIT done();
        });
    }
    connect(_row, &ReactionEmojiRow::picked, this, [this](const QString& emoji) {
        QPointer<InlineReactionBar> self(this); // the reaction may delete this bar
        Q_EMIT reacted(emoji);
        if (self)
            Q_EMIT done();
    });
    connect(_more, &AppButton::tapped, this, [this] {
        QPointer<InlineReactionBar> self(this);
        Q_EMIT done();
        if (self)
            Q_EMIT morePickerRequested();
    });
}

void InlineReactionBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(reactionHighestSurface(tokens), 0.9));
    p.drawRoundedRect(QRectF(rect()), 20, 20);
}

void InlineReactionBar::mousePressEvent(QMouseEvent* event)
{
    // Taps between the controls stay on the strip.
    event->accept();
}

} // namespace tolvik
