#include "widgets/media_viewer/album_viewer_dialog.h"

#include "core/theme/apple_typography.h"
#include "widgets/ui/text/glyph_label.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/chat_message.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/panels/swipe_down_to_dismiss.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

// The album is always dark, whatever the window's theme.
const QColor kAlbumTileFill(0x20, 0x2C, 0x33);
const QColor kAlbumSelectedWash(0x0A, 0x84, 0xFF, 89);
const QColor kAlbumDestructive(0xFF, 0x45, 0x3A);
const QColor kAlbumMenuFill(0x1F, 0x1F, 0x22);
constexpr char32_t kAlbumCloseGlyph = 0xE1B2;    // x
constexpr char32_t kAlbumForwardGlyph = 0xE229;  // forward
constexpr char32_t kAlbumDownloadGlyph = 0xE0B2; // download
constexpr char32_t kAlbumDeleteGlyph = 0xE18D;   // trash-2
constexpr char32_t kAlbumBackGlyph = 0xE048;     // arrow-left
constexpr char32_t kAlbumMoreGlyph = 0xE0B6;     // ellipsis
constexpr char32_t kAlbumReplyGlyph = 0xE22A;    // reply
constexpr char32_t kAlbumStarGlyph = 0xE176;     // star
constexpr char32_t kAlbumUnstarGlyph = 0xE2B0;   // star-off
constexpr char32_t kAlbumInfoGlyph = 0xE0F9;     // info
constexpr char32_t kAlbumTrashAllGlyph = 0xE084; // circle-x: the font has one trash

// A bar whose black fades out downwards.
class AlbumGradientBar : public QWidget
{
public:
    AlbumGradientBar(int topAlpha, QWidget* parent = nullptr) : QWidget(parent), _topAlpha(topAlpha) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, QColor(0, 0, 0, _topAlpha));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), fade);
    }

private:
    int _topAlpha;
};

// A black strip (the bottom row and the filmstrip sit on it).
class AlbumBlackStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// The border, wash and check of a tile, over its picture.
class AlbumTileMarks : public QWidget
{
public:
    explicit AlbumTileMarks(AlbumFilmstripTile* tile) : QWidget(tile), _tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(tile->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _tile->paintMarks(painter);
    }

private:
    AlbumFilmstripTile* _tile;
};

// The app's icon font, as the rest of the app draws its icons (not text symbols from a fallback font).
QToolButton* albumIconButton(char32_t glyph, const QString& tooltip, std::function<void()> action,
                             bool destructive, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("albumButton"));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    const QColor color = !action ? QColor(255, 255, 255, 89) : (destructive ? kAlbumDestructive : QColor(Qt::white));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; }"
                                         "QToolButton:hover { background: rgba(255,255,255,30); }"));
    auto* icon = new GlyphLabel(glyph, 20, [color] { return color; }, button);
    icon->setObjectName(QStringLiteral("albumButtonIcon"));
    icon->setBoxSize(button->size());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setEnabled(bool(action));
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
    return button;
}

// One entry of the more menu: its icon (20) and, 12 further, its label (15),
// both red for a destructive entry; 48 high, lit while hovered or chosen by key.
class AlbumMoreRow : public QWidget
{
public:
    AlbumMoreRow(const AlbumMoreEntry& entry, QMenu* menu, QAction* action, std::function<void()> choose)
        : QWidget(menu), _menu(menu), _action(action), _choose(std::move(choose))
    {
        setObjectName(QStringLiteral("albumMoreRow:") + entry.key);
        setAccessibleName(entry.label);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setMinimumWidth(220);
        const QColor color = entry.destructive ? kAlbumDestructive : QColor(Qt::white);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        auto* icon = new GlyphLabel(entry.icon, 20, [color] { return color; }, this);
        icon->setObjectName(QStringLiteral("albumMoreIcon"));
        row->addWidget(icon);
        auto* label = new QLabel(entry.label, this);
        label->setObjectName(QStringLiteral("albumMoreLabel"));
        label->setTextFormat(Qt::PlainText);
        QFont font = AppleTypography::role(AppleTypography::regular(), 15).toFont();
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        row->addWidget(label, 1);
        QObject::connect(menu, &QMenu::hovered, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() && _menu->activeAction() != _action)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _choose();
    }

private:
    QMenu* _menu;
    QAction* _action;
    std::function<void()> _choose;
};

QLabel* albumBarLine(const QString& text, const QString& name, int pixelSize, bool strong, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A sheet's size hides the font's, so it carries the user's text size itself.
    const int shownPx = AppleTypography::role(AppleTypography::regular(), pixelSize).toFont().pixelSize();
    label->setStyleSheet(strong ? QStringLiteral("color: white; font-size: %1px; font-weight: 600;"
                                                 " letter-spacing: -0.2px; background: transparent;")
                                      .arg(shownPx)
                                : QStringLiteral("color: rgba(255,255,255,178); font-size: %1px; background: transparent;")
                                      .arg(shownPx));
    return label;
}

// The page of a message without a picture: a dim broken-picture mark.
QWidget* albumMissingPage(QWidget* parent)
{
    QWidget* mark = makeBrokenImageMark(parent, 32);
    mark->setObjectName(QStringLiteral("albumMissingPicture"));
    mark->setStyleSheet(QStringLiteral("color: rgba(255,255,255,97); background: transparent;"));
    return mark;
}

bool albumHasFile(const ChatMessage& message)
{
    return message.fileUrl && !message.fileUrl->isEmpty();
}

} // namespace

AlbumFilmstripTile::AlbumFilmstripTile(const ChatMessage& message, const MediaImageBuilder& imageBuilder,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("albumFilmstripTile"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    if (albumHasFile(message) && imageBuilder) {
        MediaImageRequest request;
        request.url = *message.fileUrl;
        request.messageId = message.id;
        request.fit = MediaImageFit::cover;
        request.errorBuilder = [](QWidget* p) {
            auto* fill = new QWidget(p);
            fill->setAutoFillBackground(true);
            QPalette palette = fill->palette();
            palette.setColor(QPalette::Window, kAlbumTileFill);
            fill->setPalette(palette);
            return fill;
        };
        _picture = imageBuilder(request, this);
        if (_picture) {
            _picture->setGeometry(rect().adjusted(3, 3, -3, -3));
            _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    _marks = new AlbumTileMarks(this);
    _marks->raise();
}

void AlbumFilmstripTile::setMarks(bool current, bool selected)
{
    if (_current == current && _selected == selected)
        return;
    _current = current;
    _selected = selected;
    _marks->update();
}

void AlbumFilmstripTile::paintEvent(QPaintEvent*)
{
    if (_picture)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
    painter.fillPath(clip, kAlbumTileFill);
}

void AlbumFilmstripTile::paintMarks(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens tokens = currentTokens();
    if (_selected) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
        painter.fillPath(clip, kAlbumSelectedWash);
        const QRectF badge(width() - 2 - 18, 2, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.color(ColorRole::Accent));
        painter.drawEllipse(badge);
        painter.setPen(tokens.color(ColorRole::OnAccent));
        QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("✓"));
    }
    if (_current) {
        painter.setPen(QPen(tokens.color(ColorRole::Accent), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 6, 6);
    }
}

void AlbumFilmstripTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _held = false;
    _hold.cancel();
    QPointer<AlbumFilmstripTile> self(this);
    _hold = Scheduler::instance().singleShot(kLongPressMs, [self] {
        if (!self)
            return;
        self->_held = true;
        Q_EMIT self->longPressed();
    });
}

void AlbumFilmstripTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _hold.cancel();
    if (std::exchange(_held, false))
        return;
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

AlbumViewerDialog::AlbumViewerDialog(AlbumViewerInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("albumViewerDialog"));
    setFocusPolicy(Qt::StrongFocus);
    if (!_in.imageBuilder)
        _in.imageBuilder = SignedGalleryImage::builder({});
    const int count = int(_in.messages.size());
    _currentIndex = count == 0 ? 0 : std::clamp(_in.initialIndex, 0, count - 1);

    auto* content = new QWidget;
    _pager = new QStackedWidget(content);
    _pager->setObjectName(QStringLiteral("albumPager"));
    for (int i = 0; i < count; ++i) {
        _pager->addWidget(new QWidget(_pager)); // pages are built when first shown
        _pages.append(nullptr);
    }
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(_pager);
    QPointer<AlbumViewerDialog> self(this);
    _swipe = new SwipeDownToDismiss(content, true, [self] {
        if (self && !self->_inSelection)
            self->closeDialog();
    });
    _swipe->setObjectName(QStringLiteral("albumSwipe"));
    _swipe->installEventFilter(this);

    _topHolder = new QWidget;
    auto* topColumn = new QVBoxLayout(_topHolder);
    topColumn->setContentsMargins(0, 0, 0, 0);
    _bottomHolder = new QWidget;
    auto* bottomColumn = new QVBoxLayout(_bottomHolder);
    bottomColumn->setContentsMargins(0, 0, 0, 0);

    QWidget* filmBar = nullptr;
    if (count >= 2) {
        filmBar = new AlbumBlackStrip;
        filmBar->setObjectName(QStringLiteral("albumFilmstripBar"));
        auto* filmColumn = new QVBoxLayout(filmBar);
        filmColumn->setContentsMargins(8, 8, 8, 8);
        _filmstrip = new QScrollArea(filmBar);
        _filmstrip->setObjectName(QStringLiteral("albumFilmstrip"));
        _filmstrip->setFixedHeight(AlbumFilmstripTile::kSide);
        _filmstrip->setFrameShape(QFrame::NoFrame);
        _filmstrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _filmstrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _filmstrip->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* row = new QWidget;
        auto* tiles = new QHBoxLayout(row);
        tiles->setContentsMargins(4, 0, 4, 0);
        tiles->setSpacing(kTileStride - AlbumFilmstripTile::kSide);
        for (int i = 0; i < count; ++i) {
            auto* tile = new AlbumFilmstripTile(_in.messages[i], _in.imageBuilder, row);
            connect(tile, &AlbumFilmstripTile::tapped, this, [this, i] {
                if (_inSelection)
                    toggleSelection(i);
                else
                    goToIndex(i);
            });
            connect(tile, &AlbumFilmstripTile::longPressed, this, [this, i] {
                if (_inSelection)
                    toggleSelection(i);
                else
                    enterSelectionMode(i);
            });
            tiles->addWidget(tile);
            _tiles.append(tile);
        }
        tiles->addStretch(1);
        _filmstrip->setWidget(row);
        _filmstrip->setWidgetResizable(true);
        // The strip starts at the opening tile once its extent is known.
        const int start = std::clamp(_currentIndex * kTileStride, 0, 1000000);
        auto positioned = std::make_shared<bool>(false);
        connect(_filmstrip->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, start, positioned](int, int maximum) {
                    if (*positioned || maximum <= 0)
                        return;
                    *positioned = true;
                    _filmstrip->horizontalScrollBar()->setValue(std::min(start, maximum));
                });
        filmColumn->addWidget(_filmstrip);
    }

    MediaViewerScaffold::Parts parts;
    parts.topPanel = _topHolder;
    parts.body = _swipe;
    parts.reactRow = _bottomHolder;
    parts.thumbnailStrip = filmBar;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scaffold = new MediaViewerScaffold(parts, true, this);
    column->addWidget(_scaffold);
    refresh();
}

AlbumViewerDialog::~AlbumViewerDialog() = default;

AlbumViewerDialog* AlbumViewerDialog::openOver(QWidget* window, AlbumViewerInputs inputs)
{
    auto* dialog = new AlbumViewerDialog(std::move(inputs), window);
    dialog->_fade = presentOverWindow(dialog, window);
    return dialog;
}

bool AlbumViewerDialog::isMine(const ChatMessage& message) const
{
    return _in.currentUserId && message.senderId == *_in.currentUserId;
}

bool AlbumViewerDialog::pagingEnabled() const
{
    return !_inSelection && !_zoomed;
}

bool AlbumViewerDialog::swipeEnabled() const
{
    return _swipe && _swipe->isSwipeEnabled();
}

QList<ChatMessage> AlbumViewerDialog::selectedMessages() const
{
    QList<ChatMessage> out;
    for (const int index : _selected) {
        if (index >= 0 && index < _in.messages.size())
            out.append(_in.messages[index]);
    }
    return out;
}

QList<AlbumMoreEntry> AlbumViewerDialog::moreMenuEntries() const
{
    QList<AlbumMoreEntry> entries;
    if (_in.messages.isEmpty())
        return entries;
    const ChatMessage& message = _in.messages[_currentIndex];
    const bool mine = isMine(message);
    using A = AlbumViewerAction;
    if (_in.offers(A::reply))
        entries.append({QStringLiteral("reply"), QStringLiteral("Reply"), kAlbumReplyGlyph, false, A::reply});
    if (_in.offers(A::toggleStar)) {
        const bool starred = _in.starredIds.contains(message.id);
        entries.append({QStringLiteral("star"), starred ? QStringLiteral("Unstar") : QStringLiteral("Star"),
                        starred ? kAlbumUnstarGlyph : kAlbumStarGlyph, false, A::toggleStar});
    }
    if (_in.offers(A::info) && mine)
        entries.append({QStringLiteral("info"), QStringLiteral("Message info"), kAlbumInfoGlyph, false, A::info});
    if (_in.offers(A::deleteForMe))
        entries.append({QStringLiteral("delete_me"), QStringLiteral("Delete for me"), kAlbumDeleteGlyph, true,
                        A::deleteForMe});
    if (_in.offers(A::deleteForEveryone) && mine)
        entries.append({QStringLiteral("delete_all"), QStringLiteral("Delete for everyone"), kAlbumTrashAllGlyph, true,
                        A::deleteForEveryone});
    return entries;
}

std::function<void()> AlbumViewerDialog::requester(AlbumViewerAction action, const ChatMessage& message)
{
    QPointer<AlbumViewerDialog> self(this);
    return [self, action, message] {
        if (self)
            Q_EMIT self->actionRequested(action, message);
    };
}

void AlbumViewerDialog::openMoreMenu()
{
    QToolButton* more = barButton(QStringLiteral("More"));
    if (!more)
        return;
    QMenu menu(more);
    menu.setObjectName(QStringLiteral("albumMoreMenu"));
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; border-radius: 12px; padding: 4px; }")
                           .arg(kAlbumMenuFill.name()));
    QString chosen;
    for (const AlbumMoreEntry& entry : moreMenuEntries()) {
        auto* action = new QWidgetAction(&menu);
        action->setData(entry.key);
        const QString key = entry.key;
        auto choose = [&chosen, &menu, key] {
            chosen = key;
            menu.close();
        };
        action->setDefaultWidget(new AlbumMoreRow(entry, &menu, action, choose));
        // The keyboard's Return triggers the action rather than clicking the row.
        QObject::connect(action, &QAction::triggered, &menu, choose);
        menu.addAction(action);
    }
    const QPointer<AlbumViewerDialog> self(this);
    menu.exec(more->mapToGlobal(QPoint(0, more->height())));
    if (self && !chosen.isEmpty())
        chooseMoreEntry(chosen);
}

void AlbumViewerDialog::setStarred(const QString& messageId, bool starred)
{
    if (starred)
        _in.starredIds.insert(messageId);
    else
        _in.starredIds.remove(messageId);
}

bool AlbumViewerDialog::chooseMoreEntry(const QString& key)
{
    for (const AlbumMoreEntry& entry : moreMenuEntries()) {
        if (entry.key == key) {
            // The entries are of the shown image.
            Q_EMIT actionRequested(entry.action, _in.messages[_currentIndex]);
            return true;
        }
    }
    return false;
}

QWidget* AlbumViewerDialog::pageAt(int index)
{
    if (index < 0 || index >= _pages.size())
        return nullptr;
    if (!_pages[index]) {
        const ChatMessage& message = _in.messages[index];
        QWidget* slot = _pager->widget(index);
        auto* fill = new QVBoxLayout(slot);
        fill->setContentsMargins(0, 0, 0, 0);
        QWidget* page = nullptr;
        if (!albumHasFile(message)) {
            page = albumMissingPage(slot);
        } else {
            QPointer<AlbumViewerDialog> self(this);
            auto* image = new ImagePage(*message.fileUrl, message.id, isMine(message), _in.imageBuilder, slot);
            connect(image, &ImagePage::zoomedChanged, this, [self, index](bool zoomed) {
                if (self && self->_currentIndex == index)
                    self->setZoomed(zoomed);
            });
            page = image;
        }
        fill->addWidget(page);
        _pages[index] = page;
    }
    return _pages[index];
}

void AlbumViewerDialog::rebuildTopBar()
{
    if (_topBar) {
        // Later: the press that got here may come from a button of this bar.
        _topBar->hide();
        _topBar->deleteLater();
    }
    _barButtons.clear();
    auto* bar = new AlbumGradientBar(_inSelection ? 191 : 140, _topHolder);
    bar->setObjectName(_inSelection ? QStringLiteral("albumSelectionBar") : QStringLiteral("albumTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 16);
    row->setSpacing(0);
    QPointer<AlbumViewerDialog> self(this);
    const auto add = [this, row, bar](char32_t glyph, const QString& tip, std::function<void()> action,
                                      bool destructive = false) {
        QToolButton* button = albumIconButton(glyph, tip, std::move(action), destructive, bar);
        row->addWidget(button);
        _barButtons.append(button);
        return button;
    };
    if (_inSelection) {
        add(kAlbumCloseGlyph, QStringLiteral("Cancel"), [self] {
            if (self)
                self->exitSelectionMode();
        });
        row->addSpacing(4);
        row->addWidget(albumBarLine(QStringLiteral("%1 selected").arg(_selected.size()),
                                    QStringLiteral("albumSelectionCount"), 16, true, bar),
                       1);
        const QList<ChatMessage> chosen = selectedMessages();
        using A = AlbumViewerAction;
        // Forward and delete end the selection before the opener acts; download keeps it.
        const auto request = [this, self, &chosen](A action, bool endsSelection) -> std::function<void()> {
            if (chosen.isEmpty() || !_in.offers(action))
                return {};
            return [self, chosen, action, endsSelection] {
                if (!self)
                    return;
                if (endsSelection)
                    self->exitSelectionMode();
                if (self)
                    Q_EMIT self->messagesActionRequested(action, chosen);
            };
        };
        add(kAlbumForwardGlyph, QStringLiteral("Forward"), request(A::forwardMessages, true));
        add(kAlbumDownloadGlyph, QStringLiteral("Download"), request(A::downloadMessages, false));
        if (_in.offers(A::deleteMessagesForMe))
            add(kAlbumDeleteGlyph, QStringLiteral("Delete"), request(A::deleteMessagesForMe, true), true);
    } else if (!_in.messages.isEmpty()) {
        const ChatMessage message = _in.messages[_currentIndex];
        add(kAlbumBackGlyph, QStringLiteral("Back"), [self] {
            if (self)
                self->requestBack();
        });
        row->addSpacing(4);
        auto* lines = new QWidget(bar);
        auto* column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const QString sender = isMine(message) ? QStringLiteral("You") : message.attributedSenderName();
        column->addWidget(albumBarLine(sender, QStringLiteral("albumSender"), 16, true, lines));
        column->addWidget(albumBarLine(QStringLiteral("%1 of %2").arg(_currentIndex + 1).arg(_in.messages.size()),
                                       QStringLiteral("albumPosition"), 13, false, lines));
        row->addWidget(lines, 1);
        if (albumHasFile(message) && _in.offers(AlbumViewerAction::download))
            add(kAlbumDownloadGlyph, QStringLiteral("Download"), requester(AlbumViewerAction::download, message));
        if (_in.offers(AlbumViewerAction::forward))
            add(kAlbumForwardGlyph, QStringLiteral("Forward"), requester(AlbumViewerAction::forward, message));
        const QList<AlbumMoreEntry> entries = moreMenuEntries();
        if (!entries.isEmpty()) {
            add(kAlbumMoreGlyph, QStringLiteral("More"), [self] {
                if (self)
                    self->openMoreMenu();
            });
        }
    }
    _topHolder->layout()->addWidget(bar);
    _topBar = bar;
}

void AlbumViewerDialog::rebuildBottomRow()
{
    if (_bottomRow) {
        _bottomRow->hide();
        _bottomRow->deleteLater();
        _bottomRow = nullptr;
    }
    // The selection has no bottom row.
    if (_inSelection || _in.messages.isEmpty())
        return;
    const ChatMessage message = _in.messages[_currentIndex];
    auto* strip = new AlbumBlackStrip(_bottomHolder);
    strip->setObjectName(QStringLiteral("albumBottomRow"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    if (_in.offers(AlbumViewerAction::react)) {
        auto* react = new QToolButton(strip);
        react->setObjectName(QStringLiteral("albumReact"));
        react->setText(QStringLiteral("🙂+"));
        react->setToolTip(QStringLiteral("React"));
        react->setFixedSize(48, 48);
        react->setCursor(Qt::PointingHandCursor);
        react->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 18px; border-radius: 24px;"
                                            " border: 1px solid rgba(255,255,255,46); background: rgba(0,0,0,140); }"));
        connect(react, &QToolButton::clicked, this, requester(AlbumViewerAction::react, message));
        row->addWidget(react);
    }
    if (message.fileName && !message.fileName->isEmpty()) {
        QLabel* name = albumBarLine(*message.fileName, QStringLiteral("albumFileName"), 13, false, strip);
        name->setStyleSheet(QStringLiteral("color: white; font-size: %1px; border-radius: 8px; padding: 6px 12px;"
                                           " background: rgba(255,255,255,20);")
                                .arg(AppleTypography::role(AppleTypography::regular(), 13).toFont().pixelSize()));
        row->addWidget(name, 1);
    } else {
        row->addStretch(1);
    }
    _bottomHolder->layout()->addWidget(strip);
    _bottomRow = strip;
}

void AlbumViewerDialog::refreshTiles()
{
    for (int i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setMarks(i == _currentIndex, _selected.count(i) > 0);
}

void AlbumViewerDialog::refresh()
{
    if (_in.messages.isEmpty())
        return;
    rebuildTopBar();
    rebuildBottomRow();
    refreshTiles();
    pageAt(_currentIndex);
    _pager->setCurrentIndex(_currentIndex);
    _swipe->setSwipeEnabled(!_inSelection && !_zoomed);
    _scaffold->setChromeVisible(_chromeVisible || _inSelection);
}

void AlbumViewerDialog::goToIndex(int index)
{
    if (_in.messages.isEmpty())
        return;
    index = std::clamp(index, 0, int(_in.messages.size()) - 1);
    if (index == _currentIndex)
        return;
    // A picture left behind comes back unzoomed.
    if (auto* page = qobject_cast<ImagePage*>(_pages[_currentIndex]))
        page->setTransform(QTransform());
    _currentIndex = index;
    _zoomed = false;
    refresh();
    ensureFilmstripVisible(index);
}

void AlbumViewerDialog::ensureFilmstripVisible(int index)
{
    if (!_filmstrip || _filmstrip->viewport()->width() <= 0)
        return;
    QScrollBar* bar = _filmstrip->horizontalScrollBar();
    const int start = index * kTileStride;
    const int offset = bar->value();
    const int visible = _filmstrip->viewport()->width();
    if (start >= offset && start + kTileStride <= offset + visible)
        return;
    const int target = std::clamp(start - visible / 2 + kTileStride / 2, 0, bar->maximum());
    auto* motion = new QVariantAnimation(this);
    motion->setDuration(kScrollMs);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    motion->setStartValue(offset);
    motion->setEndValue(target);
    QPointer<QScrollBar> guard(bar);
    connect(motion, &QVariantAnimation::valueChanged, this, [guard](const QVariant& value) {
        if (guard)
            guard->setValue(value.toInt());
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void AlbumViewerDialog::enterSelectionMode(int index)
{
    if (index < 0 || index >= _in.messages.size())
        return;
    _inSelection = true;
    _selected.insert(index);
    refresh();
}

void AlbumViewerDialog::toggleSelection(int index)
{
    if (_selected.erase(index) > 0) {
        if (_selected.empty())
            _inSelection = false;
    } else if (index >= 0 && index < _in.messages.size()) {
        _selected.insert(index);
    }
    refresh();
}

void AlbumViewerDialog::exitSelectionMode()
{
    _inSelection = false;
    _selected.clear();
    refresh();
}

void AlbumViewerDialog::toggleChrome()
{
    if (_inSelection)
        return;
    _chromeVisible = !_chromeVisible;
    _scaffold->setChromeVisible(_chromeVisible);
}

void AlbumViewerDialog::requestBack()
{
    if (_inSelection) {
        exitSelectionMode();
        return;
    }
    closeDialog();
}

void AlbumViewerDialog::closeDialog()
{
    if (_closing)
        return;
    _closing = true;
    // Closed at once for the callers; it fades out meanwhile.
    leaveWindow(this, _fade);
    Q_EMIT closed();
}

void AlbumViewerDialog::setZoomed(bool zoomed)
{
    if (_zoomed == zoomed)
        return;
    _zoomed = zoomed;
    _swipe->setSwipeEnabled(!_inSelection && !_zoomed);
}

QToolButton* AlbumViewerDialog::barButton(const QString& tooltip) const
{
    for (QToolButton* button : _barButtons) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

QStringList AlbumViewerDialog::barTexts() const
{
    QStringList texts;
    if (!_topBar)
        return texts;
    for (const QLabel* label : _topBar->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

bool AlbumViewerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _swipe) {
        // A tap flips the bars; a sideways drag pages while paging is on.
        switch (_gesture.take(event, pagingEnabled())) {
        case ViewerPageGesture::Outcome::tap:
            toggleChrome();
            break;
        case ViewerPageGesture::Outcome::next:
            goToIndex(_currentIndex + 1);
            break;
        case ViewerPageGesture::Outcome::previous:
            goToIndex(_currentIndex - 1);
            break;
        case ViewerPageGesture::Outcome::none:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumViewerDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        requestBack();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (pagingEnabled())
            goToIndex(_currentIndex + (event->key() == Qt::Key_Right ? 1 : -1));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AlbumViewerDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace tolvik
