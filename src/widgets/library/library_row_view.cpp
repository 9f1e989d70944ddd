#include "widgets/library/library_row_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "widgets/document_editor/document_kind_pill.h"
#include "widgets/library/access_lock.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/gesture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kRowChevronDown = 0xE06D;  // chevron-down
constexpr char32_t kRowChevronRight = 0xE06F; // chevron-right
constexpr char32_t kRowSquare = 0xE167;       // square
constexpr char32_t kRowChecked = 0xE16A;      // check-square
constexpr char32_t kRowFolder = 0xE0D7;       // folder
constexpr char32_t kRowOpenFolder = 0xE247;   // folder-open
constexpr char32_t kRowPage = 0xE0CC;         // file-text
constexpr char32_t kRowRoom = 0xE117;         // message-square
constexpr char32_t kRowImage = 0xE0F6;
constexpr char32_t kRowVideo = 0xE1A5;
constexpr char32_t kRowAudio = 0xE55E; // file-music
constexpr char32_t kRowLink = 0xE102;
constexpr char32_t kRowFile = 0xE0C0;
constexpr char32_t kRowSave = 0xE14D;    // save
constexpr char32_t kRowPin = 0xE259;     // pin
constexpr char32_t kRowActions = 0xE0B6; // ellipsis
constexpr char32_t kRowProcess = 0xE073; // the list glyph stands for a process

constexpr double kChevronSlot = 20;
constexpr double kIcon = 12;
constexpr double kGap = 6;
constexpr double kActionsBox = 24;
constexpr double kLabelMaxWidth = 96;
constexpr double kSaveBox = 20;

QFont rowTitleFont(bool selected)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.weight = selected ? AppleTypography::semibold() : 400;
    return style.toFont();
}

QFont sectionFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 10;
    style.weight = AppleTypography::semibold();
    QFont font = style.toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QFont libraryRowSmallFont(int weight = 400)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 10;
    style.weight = weight;
    return style.toFont();
}

QFont twoLineTitleFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 14;
    style.weight = AppleTypography::medium();
    return style.toFont();
}

char32_t leadingGlyph(LibraryRowLeading leading)
{
    switch (leading) {
    case LibraryRowLeading::lock: return glyphs::kLock;
    case LibraryRowLeading::checkBox: return kRowSquare;
    case LibraryRowLeading::checked: return kRowChecked;
    case LibraryRowLeading::folder: return kRowFolder;
    case LibraryRowLeading::openFolder: return kRowOpenFolder;
    case LibraryRowLeading::page: return kRowPage;
    case LibraryRowLeading::room: return kRowRoom;
    case LibraryRowLeading::image: return kRowImage;
    case LibraryRowLeading::video: return kRowVideo;
    case LibraryRowLeading::audio: return kRowAudio;
    case LibraryRowLeading::link: return kRowLink;
    case LibraryRowLeading::file: return kRowFile;
    case LibraryRowLeading::none: break;
    }
    return 0;
}

QColor leadingColor(LibraryRowLeading leading, const AppTokens& tokens)
{
    switch (leading) {
    case LibraryRowLeading::checked: return tokens.color(ColorRole::Accent);
    case LibraryRowLeading::folder:
    case LibraryRowLeading::openFolder: return tokens.color(ColorRole::Accent);
    default: return tokens.ink(30);
    }
}

LibraryRowLeading roomItemLeading(const QString& kind)
{
    if (kind == QLatin1String("image"))
        return LibraryRowLeading::image;
    if (kind == QLatin1String("video") || kind == QLatin1String("screen_recording"))
        return LibraryRowLeading::video;
    if (kind == QLatin1String("audio"))
        return LibraryRowLeading::audio;
    if (kind == QLatin1String("link"))
        return LibraryRowLeading::link;
    return LibraryRowLeading::file;
}

QString roomItemSubtitle(const LibraryRoomItemNode& item)
{
    if (item.summary && !item.summary->isEmpty())
        return *item.summary;
    if (item.kind == QLatin1String("screen_recording") && item.analysisStatus) {
        if (*item.analysisStatus == QLatin1String("queued") || *item.analysisStatus == QLatin1String("running"))
            return QStringLiteral("Wendo is watching it");
        if (*item.analysisStatus == QLatin1String("failed"))
            return QStringLiteral("Wendo couldn't watch it");
    }
    return {};
}

bool lockedDocument(const LibraryNodeRow& row)
{
    const auto* doc = row.node.as<LibraryDocNode>();
    return doc && doc->locked;
}

} // namespace

QString libraryRowTitle(const LibraryNodeRow& row)
{
    if (row.node.isNull())
        return {};
    const QString title = row.node.title();
    if (row.node.kind() == LibraryNodeKind::section || !title.isEmpty())
        return title;
    return QStringLiteral("Untitled");
}

LibraryRowParts libraryRowParts(const LibraryRowInputs& inputs)
{
    LibraryRowParts parts;
    const LibraryNodeRow& row = inputs.row;
    if (row.node.isNull())
        return parts;
    parts.title = libraryRowTitle(row);
    const bool locked = lockedDocument(row);
    parts.chevron = row.node.hasChildren() && !locked;
    parts.chevronDown = parts.chevron && row.expanded;
    parts.actionsButton = inputs.hasMenu;

    if (const auto* doc = row.node.as<LibraryDocNode>()) {
        if (locked) {
            parts.leading = LibraryRowLeading::lock;
        } else if (!doc->isCollection() && inputs.checked) {
            parts.leading = *inputs.checked ? LibraryRowLeading::checked : LibraryRowLeading::checkBox;
        } else {
            parts.leading = doc->isCollection()
                                ? (row.expanded ? LibraryRowLeading::openFolder : LibraryRowLeading::folder)
                                : LibraryRowLeading::page;
            if (inputs.showAccess) {
                const std::optional<DocumentAccessLevel> level =
                    doc->accessLevel ? doc->accessLevel : inputs.presumedAccess;
                parts.accessLock = AccessLock::description(
                    level, groupsShown(doc->accessGroups, static_cast<int>(doc->accessGroupsHidden)));
            }
        }
        parts.dropTarget = !locked && inputs.acceptsDrop;
        parts.dragSource = !locked && !inputs.checked;
    } else if (row.node.kind() == LibraryNodeKind::room) {
        parts.leading = LibraryRowLeading::room;
    } else if (const auto* item = row.node.as<LibraryRoomItemNode>()) {
        parts.leading = roomItemLeading(item->kind);
        parts.subtitle = roomItemSubtitle(*item);
    }

    if (inputs.busy) {
        parts.trailing = {LibraryRowTrailing::spinner};
        return parts;
    }
    if (const auto* item = row.node.as<LibraryRoomItemNode>()) {
        if (item->savedDocumentId)
            parts.trailing = {LibraryRowTrailing::saved};
        else if (inputs.canSave)
            parts.trailing = {LibraryRowTrailing::save};
    } else if (const auto* doc = row.node.as<LibraryDocNode>(); doc && !locked) {
        if (doc->status == DocumentStatus::draft)
            parts.trailing.append(LibraryRowTrailing::draft);
        if (doc->label && !doc->label->isEmpty()) {
            parts.trailing.append(LibraryRowTrailing::label);
            parts.label = *doc->label;
        }
        if (inputs.showProcessPill && doc->kind == QLatin1String("process"))
            parts.trailing.append(LibraryRowTrailing::processPill);
        if (doc->isPinned)
            parts.trailing.append(LibraryRowTrailing::pin);
    }
    return parts;
}

LibraryRowView::LibraryRowView(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("libraryRow"));
    setFillWidth(true);
    setShrinkable(true);
    setTouchTarget(false);
    setMouseTracking(true);
    _spinner = std::make_unique<SpinnerRotation>(this);
    auto* longPress = new CoarseLongPress(this);
    connect(longPress, &CoarseLongPress::longPressed, this, [this](QPointF global) {
        if (window())
            openContextMenu(window()->mapFromGlobal(global.toPoint()));
    });
}

LibraryRowView::~LibraryRowView() = default;

void LibraryRowView::setInputs(LibraryRowInputs inputs)
{
    if (_inputs == inputs)
        return;
    const bool heightChanges = _parts.subtitle.isEmpty() != libraryRowParts(inputs).subtitle.isEmpty();
    _inputs = std::move(inputs);
    _parts = libraryRowParts(_inputs);
    setAccessibleName(_parts.title);
    setAcceptDrops(_parts.dropTarget);
    if (!_parts.dropTarget)
        _hovering = false;
    if (_parts.trailing.contains(LibraryRowTrailing::spinner))
        _spinner->start();
    else
        _spinner->stop();
    refreshChildren();
    if (heightChanges)
        updateGeometry();
    update();
}

void LibraryRowView::setMenuBuilder(std::function<QList<LibraryRowMenuEntry>()> builder)
{
    _menuBuilder = std::move(builder);
}

QString LibraryRowView::chevronLabel() const
{
    const QString title = _parts.title.isEmpty() ? QStringLiteral("Untitled") : _parts.title;
    return (_inputs.row.expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + title;
}

QString LibraryRowView::saveTooltip() const
{
    const QString title = _inputs.row.node.isNull() ? QString() : _inputs.row.node.title();
    return QStringLiteral("Save ") + (title.isEmpty() ? QStringLiteral("it") : title) + QStringLiteral(" to library");
}

bool LibraryRowView::isDragSource() const
{
    return _parts.dragSource && !touchLayout();
}

bool LibraryRowView::alsoAddFrom(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::AltModifier);
}

std::optional<LibraryDrag> LibraryRowView::acceptedDrop(const QMimeData* data) const
{
    if (!_parts.dropTarget)
        return std::nullopt;
    std::optional<LibraryDrag> drag = draggedLibraryPage(data);
    if (!drag || drag->id == _inputs.row.node.id())
        return std::nullopt;
    return drag;
}

QSize LibraryRowView::contentSize() const
{
    const int base = touchLayout() ? kTouchHeight : kDesktopHeight;
    const int height = _parts.subtitle.isEmpty() ? base : std::max(base, 44);
    return {160, height};
}

QRectF LibraryRowView::chevronRect() const
{
    if (!_parts.chevron)
        return {};
    const QRectF box = contentRect();
    const double start = box.left() + _inputs.row.depth * kIndentStep + 4;
    return {start, box.top(), kChevronSlot, box.height()};
}

QRectF LibraryRowView::saveRect() const
{
    if (!_parts.trailing.contains(LibraryRowTrailing::save))
        return {};
    const QRectF box = contentRect();
    double end = box.right() - 4;
    if (_parts.actionsButton)
        end -= kActionsBox + 2;
    return {end - kSaveBox, box.center().y() - kSaveBox / 2, kSaveBox, kSaveBox};
}

LibraryRowView::Zone LibraryRowView::zoneAt(QPointF pos) const
{
    if (chevronRect().contains(pos))
        return Zone::chevron;
    if (saveRect().contains(pos))
        return Zone::save;
    return Zone::row;
}

void LibraryRowView::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = tokens.radii.medium;

    // Background, then the drop border.
    const QColor fill = _inputs.selected ? tokens.ink(8) : (state.hot() ? tokens.ink(5) : QColor(Qt::transparent));
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);
    if (_hovering) {
        painter.setPen(QPen(tokens.color(ColorRole::Accent), 1));
        painter.drawPath(shape);
    }

    const LibraryNodeRow& row = _inputs.row;
    if (row.node.isNull())
        return;
    const bool section = row.node.kind() == LibraryNodeKind::section;
    const bool locked = lockedDocument(row);
    double x = box.left() + row.depth * kIndentStep + 4;
    double end = box.right() - 4;
    const double midY = box.center().y();

    if (_parts.chevron) {
        const QColor ink = tokens.ink(state.hot() ? 60 : 30);
        paintAppGlyph(painter, QRectF(x, box.top(), kChevronSlot, box.height()),
                      _parts.chevronDown ? kRowChevronDown : kRowChevronRight, 14, ink);
    }
    x += kChevronSlot;

    if (!section && _parts.leading != LibraryRowLeading::none) {
        paintAppGlyph(painter, QRectF(x, midY - kIcon / 2, kIcon, kIcon), leadingGlyph(_parts.leading), kIcon,
                      leadingColor(_parts.leading, tokens));
        x += kIcon;
        if (_parts.accessLock) {
            x += 4;
            AccessLock::paintLock(painter, QRectF(x, midY - kIcon / 2, kIcon, kIcon));
            x += kIcon;
        }
        x += kGap;
    }

    // Trailing, laid out from the end.
    if (_parts.actionsButton)
        end -= kActionsBox + 2;
    const QList<LibraryRowTrailing>& trailing = _parts.trailing;
    for (qsizetype i = trailing.size() - 1; i >= 0; --i) {
        switch (trailing[i]) {
        case LibraryRowTrailing::spinner: {
            const double size = 12;
            paintAppGlyph(painter, QRectF(end - size, midY - size / 2, size, size), glyphs::kLoader, size,
                          tokens.ink(30), _spinner->degrees());
            end -= size + kGap;
            break;
        }
        case LibraryRowTrailing::save: {
            const QRectF at = saveRect();
            paintAppGlyph(painter, at, kRowSave, 14, tokens.ink(zoneAt(mapFromGlobal(QCursor::pos())) == Zone::save ? 60 : 30));
            end = at.left() - kGap;
            break;
        }
        case LibraryRowTrailing::saved:
        case LibraryRowTrailing::draft: {
            const QString text = trailing[i] == LibraryRowTrailing::saved ? QStringLiteral("Saved") : QStringLiteral("Draft");
            const QFont font = libraryRowSmallFont();
            const double width = QFontMetricsF(font).horizontalAdvance(text);
            painter.setFont(font);
            painter.setPen(tokens.ink(25));
            painter.drawText(QRectF(end - width, box.top(), width, box.height()), Qt::AlignVCenter | Qt::AlignRight, text);
            end -= width + kGap;
            break;
        }
        case LibraryRowTrailing::label: {
            const QFont font = libraryRowSmallFont(AppleTypography::medium());
            const QFontMetricsF metrics(font);
            const double width = std::min(kLabelMaxWidth, metrics.horizontalAdvance(_parts.label) + 10);
            const QRectF chip(end - width, midY - 8, width, 16);
            QPainterPath path;
            path.addRoundedRect(chip, tokens.radii.small, tokens.radii.small);
            painter.fillPath(path, tokens.ink(5));
            painter.setFont(font);
            painter.setPen(tokens.ink(50));
            painter.drawText(chip.adjusted(5, 0, -5, 0), Qt::AlignCenter,
                             metrics.elidedText(_parts.label, Qt::ElideRight, width - 10));
            end -= width + kGap;
            break;
        }
        case LibraryRowTrailing::processPill:
            if (_processPill)
                end -= _processPill->sizeHint().width() + kGap;
            break;
        case LibraryRowTrailing::pin:
            paintAppGlyph(painter, QRectF(end - kIcon, midY - kIcon / 2, kIcon, kIcon), kRowPin, kIcon, tokens.ink(25));
            end -= kIcon + kGap;
            break;
        }
    }

    const QRectF titleBox(x, box.top(), std::max(0.0, end - x), box.height());
    if (section) {
        const QFont font = sectionFont();
        painter.setFont(font);
        painter.setPen(tokens.ink(40));
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(_parts.title.toUpper(), Qt::ElideRight, titleBox.width()));
    } else if (!_parts.subtitle.isEmpty()) {
        const QFont top = twoLineTitleFont();
        const QFont bottom = libraryRowSmallFont();
        const QFontMetricsF topMetrics(top);
        const QFontMetricsF bottomMetrics(bottom);
        const double total = topMetrics.height() + bottomMetrics.height();
        const double y = midY - total / 2;
        painter.setFont(top);
        painter.setPen(tokens.ink(_inputs.selected ? 90 : 70));
        painter.drawText(QRectF(x, y, titleBox.width(), topMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         topMetrics.elidedText(_parts.title, Qt::ElideRight, titleBox.width()));
        painter.setFont(bottom);
        painter.setPen(tokens.ink(40));
        painter.drawText(QRectF(x, y + topMetrics.height(), titleBox.width(), bottomMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         bottomMetrics.elidedText(_parts.subtitle, Qt::ElideRight, titleBox.width()));
    } else {
        const QFont font = rowTitleFont(_inputs.selected);
        painter.setFont(font);
        painter.setPen(tokens.ink(locked ? 40 : (_inputs.selected ? 90 : 70)));
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(_parts.title, Qt::ElideRight, titleBox.width()));
    }
}

bool LibraryRowView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPointF pos = static_cast<QHelpEvent*>(event)->pos();
        const QRectF box = contentRect();
        const double iconStart = box.left() + _inputs.row.depth * kIndentStep + 4 + kChevronSlot;
        QString tip;
        if (zoneAt(pos) == Zone::save) {
            tip = saveTooltip();
        } else if (zoneAt(pos) == Zone::chevron) {
            tip = chevronLabel();
        } else if (pos.x() >= iconStart && pos.x() <= iconStart + kIcon + 2) {
            if (_parts.leading == LibraryRowLeading::lock)
                tip = QStringLiteral("You can't open this");
        } else if (_parts.accessLock && pos.x() > iconStart + kIcon && pos.x() <= iconStart + 2 * kIcon + 6) {
            tip = *_parts.accessLock;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return AppInteraction::event(event);
}

void LibraryRowView::mousePressEvent(QMouseEvent* event)
{
    _pressZone = zoneAt(event->position());
    _pressPos = event->button() == Qt::LeftButton ? std::optional<QPointF>(event->position()) : std::nullopt;
    AppInteraction::mousePressEvent(event);
}

void LibraryRowView::mouseMoveEvent(QMouseEvent* event)
{
    if (_pressPos && event->buttons().testFlag(Qt::LeftButton) && isDragSource()
        && (event->position() - *_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _pressPos.reset();
        // The press ends without a tap.
        QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), event->globalPosition(), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
        AppInteraction::mouseReleaseEvent(&cancel);
        startDrag();
        return;
    }
    AppInteraction::mouseMoveEvent(event);
    if (_parts.trailing.contains(LibraryRowTrailing::save))
        update();
}

void LibraryRowView::mouseReleaseEvent(QMouseEvent* event)
{
    _pressPos.reset();
    const Zone pressed = _pressZone;
    _pressZone = Zone::row;
    if (pressed != Zone::row && event->button() == Qt::LeftButton && isInteractive()) {
        // The chevron and the save button take their own press; the row's tap does not run.
        QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), event->globalPosition(), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
        AppInteraction::mouseReleaseEvent(&cancel);
        if (zoneAt(event->position()) == pressed) {
            if (pressed == Zone::chevron)
                Q_EMIT toggleRequested();
            else
                Q_EMIT saveRequested();
        }
        return;
    }
    AppInteraction::mouseReleaseEvent(event);
}

void LibraryRowView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!_parts.actionsButton || !window()) {
        event->ignore();
        return;
    }
    event->accept();
    openContextMenu(window()->mapFromGlobal(event->globalPos()));
}

void LibraryRowView::openContextMenu(QPoint windowPos)
{
    if (_context && _parts.actionsButton)
        _context->open(windowPos);
}

void LibraryRowView::startDrag()
{
    const LibraryDrag payload{_inputs.row.node.id(), _inputs.row.node.title()};
    auto* drag = new QDrag(this);
    drag->setMimeData(libraryDragMimeData(payload));
    const QPixmap feedback = dragFeedback(payload.title, devicePixelRatioF());
    drag->setPixmap(feedback);
    drag->setHotSpot(QPoint(0, 0));
    drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
}

QPixmap LibraryRowView::dragFeedback(const QString& title, double devicePixelRatio)
{
    const AppTokens& tokens = currentTokens();
    const QString text = title.isEmpty() ? QStringLiteral("Untitled") : title;
    const QFont font = rowTitleFont(false);
    const QFontMetricsF metrics(font);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 20, std::ceil(metrics.height()) + 12);
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.glassFill());
    painter.setPen(QPen(tokens.ink(10), 1));
    painter.drawPath(path);
    painter.setFont(font);
    painter.setPen(tokens.ink(70));
    painter.drawText(box.adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pixmap;
}

void LibraryRowView::setHovering(bool hovering)
{
    if (_hovering == hovering)
        return;
    _hovering = hovering;
    update();
}

void LibraryRowView::dragEnterEvent(QDragEnterEvent* event)
{
    const bool accepts = acceptedDrop(event->mimeData()).has_value();
    setHovering(accepts);
    if (accepts)
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibraryRowView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool accepts = acceptedDrop(event->mimeData()).has_value();
    setHovering(accepts);
    if (accepts)
        event->acceptProposedAction();
    else
        event->ignore();
}

void LibraryRowView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHovering(false);
    event->accept();
}

void LibraryRowView::dropEvent(QDropEvent* event)
{
    setHovering(false);
    const std::optional<LibraryDrag> drag = acceptedDrop(event->mimeData());
    if (!drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop's own modifiers, else what the keyboard holds now (some platforms leave them out).
    const bool alsoAdd = alsoAddFrom(event->modifiers()) || alsoAddFrom(QGuiApplication::queryKeyboardModifiers());
    Q_EMIT dropped(*drag, alsoAdd);
}

QList<QWidget*> LibraryRowView::menuRows(AnchoredMenu& menu)
{
    QList<QWidget*> rows;
    if (!_menuBuilder)
        return rows;
    for (const LibraryRowMenuEntry& entry : _menuBuilder()) {
        auto* row = new MenuRow(entry.label);
        row->setObjectName(QStringLiteral("libraryRowMenuEntry"));
        if (entry.glyph)
            row->setLeading(MenuMark::ofGlyph(entry.glyph));
        row->setDestructive(entry.danger);
        const std::function<void()> run = entry.run;
        AnchoredMenuController* controller = &menu;
        QObject::connect(row, &AppInteraction::tapped, row, [controller, run] {
            const std::function<void()> keep = run;
            controller->close();
            if (keep)
                keep();
        });
        rows.append(row);
    }
    return rows;
}

namespace {

// The 24-point "…" button of a row.
class LibraryRowActionsButton final : public AppInteraction
{
public:
    explicit LibraryRowActionsButton(QWidget* parent = nullptr) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("libraryRowActions"));
        setTouchTarget(false);
    }

protected:
    QSize contentSize() const override { return {static_cast<int>(kActionsBox), static_cast<int>(kActionsBox)}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            QPainterPath path;
            path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
            painter.fillPath(path, tokens.ink(8));
        }
        paintAppGlyph(painter, box, kRowActions, 14, tokens.ink(30));
    }
};

} // namespace

void LibraryRowView::refreshChildren()
{
    if (_parts.actionsButton && !_actions) {
        AnchoredMenuOptions options;
        options.side = MenuSide::bottom;
        options.align = MenuAlign::end;
        options.width = kMenuWidth;
        _actions = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* button = new LibraryRowActionsButton;
                QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
                return button;
            },
            [this](AnchoredMenuController&) { return menuRows(*_actions); }, options, this);
        _actions->setObjectName(QStringLiteral("libraryRowActionsMenu"));
        AnchoredMenuOptions at = options;
        at.align = MenuAlign::start;
        _context = new AnchoredMenu(
            [](AnchoredMenuController&) -> QWidget* {
                auto* anchor = new QWidget;
                anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
                return anchor;
            },
            [this](AnchoredMenuController&) { return menuRows(*_context); }, at, this);
        _context->setObjectName(QStringLiteral("libraryRowContextMenu"));
        _context->setAttribute(Qt::WA_TransparentForMouseEvents);
        _context->lower();
    }
    if (_actions) {
        const QString title = _parts.title.isEmpty() ? QStringLiteral("Untitled") : _parts.title;
        if (QWidget* trigger = _actions->trigger())
            trigger->setAccessibleName(QStringLiteral("Actions for ") + title);
        _actions->setVisible(_parts.actionsButton);
        if (!_parts.actionsButton) {
            _actions->close();
            _context->close();
        }
    }
    const bool pill = _parts.trailing.contains(LibraryRowTrailing::processPill);
    if (pill && !_processPill)
        _processPill = new DocumentKindPill(kRowProcess, QStringLiteral("Process"), this);
    if (_processPill)
        _processPill->setVisible(pill);
    placeChildren();
}

void LibraryRowView::placeChildren()
{
    const QRectF box = contentRect();
    double end = box.right() - 4;
    if (_actions && _parts.actionsButton) {
        _actions->setGeometry(QRectF(end - kActionsBox, box.center().y() - kActionsBox / 2, kActionsBox, kActionsBox)
                                  .toAlignedRect());
        end -= kActionsBox + 2;
    }
    if (_context)
        _context->setGeometry(rect());
    if (_processPill && _processPill->isVisibleTo(this)) {
        // The pill stands before the pin when there is one.
        if (_parts.trailing.contains(LibraryRowTrailing::pin))
            end -= kIcon + kGap;
        const QSize size = _processPill->sizeHint();
        _processPill->setGeometry(static_cast<int>(end - size.width()), static_cast<int>(box.center().y() - size.height() / 2.0),
                                  size.width(), size.height());
    }
}

void LibraryRowView::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeChildren();
}

} // namespace tolvik
