#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {
namespace {

constexpr char32_t kResolvedGlyph = 0xE07C; // check-circle
constexpr char32_t kThreadGlyph = 0xE116;   // message-circle
constexpr char32_t kPersonGlyph = 0xE19F;   // user
constexpr char32_t kDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kTaskGlyph = 0xE16A;     // check-square
constexpr char32_t kMentionGlyph = 0xE04E;  // at-sign

// The list look's leading columns, matching the list rows above: a free column, the icon's
// column, another free column.
constexpr double kListColumn = 20;
constexpr double kSidebarColumn = 12;
constexpr double kGap = 6;

int iconSize(DocChildVariant variant)
{
    return variant == DocChildVariant::sidebar ? 12 : 14;
}

int rowHeight(DocChildVariant variant)
{
    return variant == DocChildVariant::sidebar ? 28 : 32;
}

QFont rowFont(DocChildVariant variant)
{
    return AppleTypography::role(AppleTypography::regular(), variant == DocChildVariant::sidebar ? 12 : 14).toFont();
}

QFont captionFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

// Where a row's label starts, from the row's left edge.
double labelLeft(DocChildVariant variant, double indent)
{
    const double column = variant == DocChildVariant::list ? kListColumn : kSidebarColumn;
    const double iconColumn = variant == DocChildVariant::list ? kListColumn : iconSize(variant);
    double left = indent + column + iconColumn + kGap;
    if (variant == DocChildVariant::list)
        left += kListColumn - kGap;
    return left;
}

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace

DocChildIconLook docChildIconLook(bool resolved, const std::optional<QString>& kind)
{
    const AppTokens& tokens = currentTokens();
    if (!kind)
        return resolved ? DocChildIconLook{kResolvedGlyph, tokens.colors.success}
                        : DocChildIconLook{kThreadGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("user"))
        return {kPersonGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("doc") || *kind == QLatin1String("document"))
        return {kDocumentGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("task"))
        return {kTaskGlyph, tokens.ink(30)};
    return {kMentionGlyph, tokens.ink(30)};
}

DocChildIcon::DocChildIcon(bool resolved, std::optional<QString> kind, int size, QWidget* parent)
    : QWidget(parent), _resolved(resolved), _kind(std::move(kind)), _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DocChildIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DocChildIconLook shown = look();
    paintAppGlyph(painter, rect(), shown.glyph, _size, shown.color);
}

// --- screen readers ---

// One painted row as screen readers meet it: a button named by its label that can be pressed.
class DocChildRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    DocChildRowAccessible(DocChildRows* rows, int index) : _rows(rows), _index(index) {}

    bool isValid() const override { return _rows && _index < _rows->rows().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _rows ? _rows->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return _rows ? QAccessible::queryAccessibleInterface(_rows.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? _rows->rows()[_index].label : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = _rows->rowRect(_index);
        return {_rows->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !_rows->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.focused = _rows->hasFocus() && _rows->focusedRow() == _index;
        s.pressed = _rows->pressedRow() == _index;
        s.hotTracked = _rows->hoveredRow() == _index;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        if (name == pressAction())
            _rows->activateRow(_index);
        else if (name == setFocusAction())
            _rows->focusRow(_index);
    }

private:
    QPointer<DocChildRows> _rows;
    int _index;
};

// The rows as a group whose children are the painted rows, then any widget it holds (the note).
class DocChildRowsAccessible final : public QAccessibleWidget
{
public:
    explicit DocChildRowsAccessible(DocChildRows* rows) : QAccessibleWidget(rows, QAccessible::Grouping) {}

    int childCount() const override { return int(rows()->rows().size()) + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int painted = int(rows()->rows().size());
        if (index < 0)
            return nullptr;
        if (index < painted)
            return QAccessible::accessibleInterface(rows()->rowAccessibleId(index));
        return QAccessibleWidget::child(index - painted);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* row = dynamic_cast<const DocChildRowAccessible*>(child)) {
            for (int i = 0; i < rows()->rows().size(); ++i)
                if (QAccessible::accessibleInterface(rows()->rowAccessibleId(i)) == row)
                    return i;
            return -1;
        }
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : widgetIndex + int(rows()->rows().size());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int index = rows()->rowAt(rows()->mapFromGlobal(QPoint(x, y)));
        if (index >= 0)
            return QAccessible::accessibleInterface(rows()->rowAccessibleId(index));
        return QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override
    {
        const int index = rows()->focusedRow();
        if (rows()->hasFocus() && index >= 0)
            return QAccessible::accessibleInterface(rows()->rowAccessibleId(index));
        return QAccessibleWidget::focusChild();
    }

private:
    DocChildRows* rows() const { return static_cast<DocChildRows*>(widget()); }
};

namespace {

QAccessibleInterface* docChildRowsAccessibleFactory(const QString&, QObject* object)
{
    if (auto* rows = qobject_cast<DocChildRows*>(object))
        return new DocChildRowsAccessible(rows);
    return nullptr;
}

void docChildRowsInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(docChildRowsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// --- the rows ---

DocChildRows::DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent)
    : QWidget(parent), _children(std::move(children)), _loading(loading), _variant(variant), _indent(indent)
{
    docChildRowsInstallAccessibility();
    setObjectName(QStringLiteral("docChildRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    rebuild();
}

DocChildRows::~DocChildRows()
{
    dropAccessibleRows();
}

void DocChildRows::setChildren(DocChildren children, bool loading)
{
    if (children == _children && loading == _loading)
        return;
    _children = std::move(children);
    _loading = loading;
    rebuild();
}

void DocChildRows::setIndent(double indent)
{
    if (indent == _indent)
        return;
    _indent = indent;
    rebuildNote();
    updateGeometry();
    update();
}

QString DocChildRows::noteText() const
{
    return _noteLabel ? _noteLabel->text() : QString();
}

bool DocChildRows::noteSpins() const
{
    return _noteSpinner != nullptr;
}

QRect DocChildRows::rowRect(int index) const
{
    if (index < 0 || index >= _rows.size())
        return {};
    const int h = rowHeight(_variant);
    return {0, index * h, width(), h};
}

QRect DocChildRows::iconRect(int index) const
{
    const QRect row = rowRect(index);
    if (row.isNull())
        return {};
    const double column = _variant == DocChildVariant::list ? kListColumn : kSidebarColumn;
    const double iconColumn = _variant == DocChildVariant::list ? kListColumn : iconSize(_variant);
    const int size = iconSize(_variant);
    return QRect(int(std::round(_indent + column + (iconColumn - size) / 2)), row.top() + (row.height() - size) / 2,
                 size, size);
}

QRectF DocChildRows::labelRect(int index) const
{
    const QRect row = rowRect(index);
    if (row.isNull())
        return {};
    const double left = labelLeft(_variant, _indent);
    return QRectF(left, row.top(), std::max(0.0, row.width() - left - 8), row.height());
}

int DocChildRows::rowAt(QPoint point) const
{
    if (_rows.isEmpty() || point.x() < 0 || point.x() >= width() || point.y() < 0)
        return -1;
    const int index = point.y() / rowHeight(_variant);
    return index < _rows.size() ? index : -1;
}

void DocChildRows::activateRow(int index)
{
    if (index < 0 || index >= _rows.size() || !isEnabled())
        return;
    // A receiver may delete the rows: the value is copied and nothing follows the emit.
    const DocChild chosen = _rows[index].opens;
    Q_EMIT childChosen(chosen);
}

void DocChildRows::focusRow(int index)
{
    if (index < 0 || index >= _rows.size())
        return;
    if (!hasFocus())
        setFocus(Qt::ShortcutFocusReason);
    setFocused(index, true);
}

QSize DocChildRows::sizeHint() const
{
    if (_note)
        return {_note->sizeHint().width(), rowHeight(_variant)};
    return {int(std::ceil(labelLeft(_variant, _indent))) + 40, int(_rows.size()) * rowHeight(_variant)};
}

QSize DocChildRows::minimumSizeHint() const
{
    if (_note)
        return {_note->minimumSizeHint().width(), rowHeight(_variant)};
    return sizeHint();
}

void DocChildRows::rebuild()
{
    dropAccessibleRows();
    _rows.clear();
    _rows.reserve(_children.threads.size() + _children.entities.size());
    for (const DocChildThread& thread : _children.threads) {
        DocChildRowLook row;
        row.label = thread.label;
        row.resolved = thread.resolved;
        row.dimmed = thread.resolved;
        row.opens.threadId = thread.threadId;
        _rows.append(std::move(row));
    }
    for (const DocLinkedEntity& mention : _children.entities) {
        DocChildRowLook row;
        row.label = QLatin1Char('@') + mention.label;
        row.kind = mention.type;
        row.opens.mentionId = mention.id;
        row.opens.mentionType = mention.type;
        _rows.append(std::move(row));
    }
    _hovered = -1;
    _pressed = -1;
    if (_focused >= _rows.size())
        _focused = _rows.isEmpty() ? -1 : int(_rows.size()) - 1;
    if (_rows.isEmpty()) {
        setFocusPolicy(Qt::NoFocus);
        unsetCursor();
    } else {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    rebuildNote();
    updateGeometry();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
}

void DocChildRows::rebuildNote()
{
    delete _note;
    _note = nullptr;
    _noteLabel = nullptr;
    _noteSpinner = nullptr;
    if (!_children.isEmpty())
        return;
    // One line stands in for the rows, at their indent.
    _note = new QWidget(this);
    _note->setObjectName(QStringLiteral("docChildRows.note"));
    auto* line = new QHBoxLayout(_note);
    line->setContentsMargins(int(std::round(_indent)), 0, 0, 0);
    line->setSpacing(6);
    if (_loading) {
        _noteSpinner = new AppSpinner(AppSpinnerSize::xs, _note);
        line->addWidget(_noteSpinner);
    }
    _noteLabel = new ThemedLabel(_loading ? loadingText() : emptyText(), &captionFont,
                                 [] { return currentTokens().ink(40); }, _note);
    line->addWidget(_noteLabel, 1);
    _note->setGeometry(0, 0, width(), rowHeight(_variant));
    _note->show();
}

void DocChildRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_note)
        _note->setGeometry(0, 0, width(), rowHeight(_variant));
}

void DocChildRows::paintEvent(QPaintEvent* event)
{
    if (_rows.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = rowFont(_variant);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const int h = rowHeight(_variant);
    const QRect dirty = event->rect();
    const int first = std::max(0, dirty.top() / h);
    const int last = std::min(int(_rows.size()) - 1, dirty.bottom() / h);
    for (int i = first; i <= last; ++i) {
        const DocChildRowLook& row = _rows[i];
        const QRectF box = rowRect(i);
        const bool pressed = _pressed == i;
        const bool hot = pressed || _hovered == i;
        // The keyboard's ring stays clear on a dimmed row too.
        painter.setOpacity(1.0);
        if (_focusRing && _focused == i && hasFocus())
            paintRing(painter, box.adjusted(3, 3, -3, -3), tokens.spacing.buttonBorderRadius,
                      appFocusRing(withOpacity(tokens.colors.mePrimary, 0.5), 2));
        // The row's own opacity, so a dimmed row's icon and tint fade with its label.
        painter.setOpacity(row.dimmed ? 0.6 : 1.0);
        if (hot)
            painter.fillRect(box, tokens.ink(pressed ? 8 : 5));
        const DocChildIconLook icon = row.iconLook();
        paintAppGlyph(painter, iconRect(i), icon.glyph, iconSize(_variant), icon.color);
        painter.setPen(hot ? tokens.ink(90) : tokens.ink(70));
        const QRectF text = labelRect(i);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         metrics.elidedText(row.label, Qt::ElideRight, text.width()));
    }
}

void DocChildRows::updateRow(int index)
{
    if (index >= 0 && index < _rows.size())
        update(rowRect(index));
}

void DocChildRows::setHovered(int index)
{
    if (index == _hovered)
        return;
    updateRow(_hovered);
    _hovered = index;
    updateRow(_hovered);
}

void DocChildRows::setFocused(int index, bool ring)
{
    if (index == _focused && ring == _focusRing)
        return;
    updateRow(_focused);
    _focused = index;
    _focusRing = ring;
    updateRow(_focused);
    if (_focused >= 0 && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focused(QAccessible::accessibleInterface(rowAccessibleId(_focused)), QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

void DocChildRows::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(isEnabled() ? rowAt(event->position().toPoint()) : -1);
    QWidget::mouseMoveEvent(event);
}

void DocChildRows::mousePressEvent(QMouseEvent* event)
{
    const int index = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || index < 0 || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    _pressed = index;
    setHovered(index);
    updateRow(index);
}

void DocChildRows::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || _pressed < 0) {
        event->ignore();
        return;
    }
    event->accept();
    const int pressed = std::exchange(_pressed, -1);
    updateRow(pressed);
    if (rowAt(event->position().toPoint()) == pressed)
        activateRow(pressed);
}

void DocChildRows::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(-1);
}

void DocChildRows::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!_rows.isEmpty() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        if (!event->isAutoRepeat())
            activateRow(_focused);
        return;
    }
    if (!_rows.isEmpty() && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        const int next = std::clamp(_focused + step, 0, int(_rows.size()) - 1);
        if (next != _focused) {
            event->accept();
            setFocused(next, true);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DocChildRows::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    bool ring = isKeyboardReason(reason);
    int index = _focused;
    if (reason == Qt::TabFocusReason)
        index = 0;
    else if (reason == Qt::BacktabFocusReason)
        index = int(_rows.size()) - 1;
    else if (reason == Qt::ActiveWindowFocusReason)
        ring = _ringBeforeDeactivation;
    _ringBeforeDeactivation = false;
    if (index < 0 || index >= _rows.size())
        index = _rows.isEmpty() ? -1 : 0;
    // Told even when the index stays, so screen readers hear which row has the focus.
    _focused = -2;
    setFocused(index, ring);
}

void DocChildRows::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    _ringBeforeDeactivation = event->reason() == Qt::ActiveWindowFocusReason && _focusRing;
    updateRow(_focused);
    _focusRing = false;
}

bool DocChildRows::focusNextPrevChild(bool next)
{
    // Tab walks the rows one by one before leaving them, as it would through buttons.
    if (hasFocus() && !_rows.isEmpty()) {
        const int target = _focused + (next ? 1 : -1);
        if (target >= 0 && target < _rows.size()) {
            setFocused(target, true);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

unsigned DocChildRows::rowAccessibleId(int index) const
{
    if (_accessibleIds.size() != size_t(_rows.size()))
        _accessibleIds.resize(size_t(_rows.size()), 0);
    unsigned& id = _accessibleIds[size_t(index)];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(
            new DocChildRowAccessible(const_cast<DocChildRows*>(this), index));
    return id;
}

void DocChildRows::dropAccessibleRows()
{
    for (const unsigned id : _accessibleIds)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    _accessibleIds.clear();
}

} // namespace tolvik
