#include "widgets/history/doc_history_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/widget_of.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace tolvik {
namespace {

constexpr char32_t kHistoryRestoreGlyph = 0xE148;  // rotate-ccw
constexpr char32_t kHistoryFileGlyph = 0xE0C0;     // file
constexpr char32_t kHistoryMergeInGlyph = 0xE048;  // arrow-left
constexpr char32_t kHistoryMergeOutGlyph = 0xE0B9; // arrow-up-right
constexpr char32_t kHistoryEditGlyph = 0xE1F9;     // pencil

char32_t historyRowGlyph(HistoryRowIcon icon)
{
    switch (icon) {
    case HistoryRowIcon::restore:
        return kHistoryRestoreGlyph;
    case HistoryRowIcon::fileReplaced:
        return kHistoryFileGlyph;
    case HistoryRowIcon::mergeIn:
        return kHistoryMergeInGlyph;
    case HistoryRowIcon::mergeOut:
        return kHistoryMergeOutGlyph;
    case HistoryRowIcon::edit:
        break;
    }
    return kHistoryEditGlyph;
}

QColor historyFaintInk()
{
    QColor color = currentTokens().color(ColorRole::TextSecondary);
    color.setAlphaF(color.alphaF() * 0.5);
    return color;
}

ThemedLabel* historyLabel(const QString& text, TextStyle style, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

enum class HistoryLineInk { primary, secondary, faint };

QColor historyLineColor(HistoryLineInk ink)
{
    switch (ink) {
    case HistoryLineInk::primary:
        return currentTokens().color(ColorRole::TextPrimary);
    case HistoryLineInk::secondary:
        return currentTokens().color(ColorRole::TextSecondary);
    case HistoryLineInk::faint:
        break;
    }
    return historyFaintInk();
}

// One line the row paints: its text elided to the room it gets.
struct HistoryRowLine
{
    QString text;
    bool caption = false; // the caption font, else the body's
    HistoryLineInk ink = HistoryLineInk::primary;
};

// What every row of one build shares: the fonts and their heights, measured once per build so
// no row asks for a size of its own.
struct HistoryRowKit
{
    QFont body;
    QFont caption;
    QFont restoreFont;
    int bodyHeight = 0;
    int captionHeight = 0;
    int restoreWidth = 0;

    HistoryRowKit()
    {
        body = AppleTypography::bodyStyle().toFont();
        caption = AppleTypography::captionStyle().toFont();
        TextStyle restoreStyle = AppleTypography::bodyStyle();
        restoreStyle.size = AppButton::fontSize(AppButtonSize::xs);
        restoreStyle.weight = 500;
        restoreStyle.lineHeight = 1.0;
        restoreFont = restoreStyle.toFont();
        bodyHeight = QFontMetrics(body).height();
        captionHeight = QFontMetrics(caption).height();
        restoreWidth = int(std::ceil(QFontMetricsF(restoreFont).horizontalAdvance(QStringLiteral("Restore"))
                                     + 2 * AppButton::horizontalPadding(AppButtonSize::xs, false)));
    }
};

class HistoryRow;

// The painted "Restore" as screen readers hear it: a button inside its row.
class HistoryRestoreAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit HistoryRestoreAccessible(HistoryRow* row);

    bool isValid() const override { return !_row.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _row ? _row->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return _row ? QAccessible::queryAccessibleInterface(_row) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Restore") : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override;

private:
    QPointer<QWidget> _row;
    HistoryRow* _owner;
};

// A row that previews its version on a click when it may; hover tints it. It paints its glyph,
// its lines and its "Restore" itself (a history holds hundreds of rows, and a widget per line or
// button costs more to make and polish than the row's whole paint). Its height is fixed by the
// kit, so the list places rows without asking them. Tab moves from the row to its "Restore";
// Enter or Space presses the part that has the focus.
// Set on every row: what the screen readers' factory checks instead of the object's type.
constexpr char kHistoryRowMark[] = "tolvikHistoryRow";

class HistoryRow final : public QWidget
{
public:
    static constexpr int kPad = 8;
    static constexpr int kGlyph = 16;
    static constexpr int kGap = 10;
    static constexpr int kLineGap = 2;

    enum class Part { row, restore };

    HistoryRow(std::shared_ptr<const HistoryRowKit> kit, char32_t glyph, QList<HistoryRowLine> lines, bool tappable,
               HistoryRestoreControl restore, std::function<void()> onTap, std::function<void()> onRestore,
               QWidget* parent)
        : QWidget(parent)
        , _kit(std::move(kit))
        , _glyph(glyph)
        , _lines(std::move(lines))
        , _tappable(tappable)
        , _restore(restore)
        , _onTap(std::move(onTap))
        , _onRestore(std::move(onRestore))
    {
        setProperty(kHistoryRowMark, true);
        setAttribute(Qt::WA_Hover, tappable || restore == HistoryRestoreControl::offered);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
        if (tappable || restore == HistoryRestoreControl::offered)
            setFocusPolicy(Qt::TabFocus);
        int text = 0;
        for (const HistoryRowLine& line : _lines)
            text += line.caption ? _kit->captionHeight : _kit->bodyHeight;
        text += kLineGap * std::max<int>(0, int(_lines.size()) - 1);
        int height = std::max(text, kGlyph);
        if (_restore != HistoryRestoreControl::none)
            height = std::max(height, AppButton::height(AppButtonSize::xs));
        _height = height + 2 * kPad;
    }

    ~HistoryRow() override
    {
        if (_restoreAccessibleId != 0)
            QAccessible::deleteAccessibleInterface(_restoreAccessibleId);
    }

    int rowHeight() const { return _height; }
    bool tappable() const { return _tappable; }
    HistoryRestoreControl restore() const { return _restore; }
    QStringList lineTexts() const
    {
        QStringList texts;
        for (const HistoryRowLine& line : _lines)
            texts.append(line.text);
        return texts;
    }
    Part focusedPart() const { return _focusPart; }

    QRect restoreRect() const
    {
        if (_restore == HistoryRestoreControl::none)
            return {};
        const int h = AppButton::height(AppButtonSize::xs);
        const int w = _restore == HistoryRestoreControl::restoring ? kGlyph : _kit->restoreWidth;
        return {width() - kPad - w, (height() - h) / 2, w, h};
    }

    // A press of "Restore", from a click, a key or a screen reader.
    void pressRestore()
    {
        if (_restore == HistoryRestoreControl::offered && _onRestore)
            _onRestore();
    }

    // A press of the row itself: the preview, when it offers one.
    void pressRow()
    {
        if (_tappable && _onTap)
            _onTap();
    }

    // The restoring spinner; the one child a row may have.
    void setSpinner(QWidget* spinner)
    {
        _spinner = spinner;
        placeSpinner();
    }

    QSize sizeHint() const override { return {240, _height}; }
    QSize minimumSizeHint() const override { return {0, _height}; }

    QAccessibleInterface* restoreAccessible()
    {
        if (_restore == HistoryRestoreControl::none || _restore == HistoryRestoreControl::restoring)
            return nullptr;
        if (_restoreAccessibleId == 0)
            _restoreAccessibleId = QAccessible::registerAccessibleInterface(new HistoryRestoreAccessible(this));
        return QAccessible::accessibleInterface(_restoreAccessibleId);
    }
    bool restoreFocused() const { return hasFocus() && _focusPart == Part::restore; }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
            setHoveredRestore(restoreRect().contains(static_cast<QHoverEvent*>(event)->position().toPoint()));
            update();
            break;
        case QEvent::HoverMove:
            // Painted again only when the pointer crosses into or out of "Restore".
            if (setHoveredRestore(restoreRect().contains(static_cast<QHoverEvent*>(event)->position().toPoint())))
                update();
            break;
        case QEvent::HoverLeave:
            setHoveredRestore(false);
            update();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent*) override { placeSpinner(); }

    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole(rect());
        if (_tappable && underMouse() && !_hoverRestore) {
            QPainterPath path;
            path.addRoundedRect(whole, 8, 8);
            painter.fillPath(path, tokens.ink(5));
        }
        if (hasFocus() && _focusPart == Part::row) {
            painter.setPen(QPen(withOpacity(tokens.colors.mePrimary, 0.5), 2));
            painter.drawRoundedRect(whole.adjusted(1, 1, -1, -1), 8, 8);
        }
        paintAppGlyph(painter, QRectF(kPad, kPad, kGlyph, kGlyph), _glyph, kGlyph, historyFaintInk());
        const QRect restore = restoreRect();
        const int left = kPad + kGlyph + kGap;
        const int right = restore.isEmpty() ? width() - kPad : restore.left() - kGap;
        int y = kPad;
        for (const HistoryRowLine& line : _lines) {
            const QFont& font = line.caption ? _kit->caption : _kit->body;
            const int lineHeight = line.caption ? _kit->captionHeight : _kit->bodyHeight;
            painter.setFont(font);
            painter.setPen(historyLineColor(line.ink));
            const QString shown = QFontMetrics(font).elidedText(line.text, Qt::ElideRight, std::max(0, right - left));
            painter.drawText(QRect(left, y, std::max(0, right - left), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            y += lineHeight + kLineGap;
        }
        if (_restore == HistoryRestoreControl::offered || _restore == HistoryRestoreControl::held)
            paintRestore(painter, tokens, QRectF(restore));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        _pressedRestore = restoreRect().contains(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        const QPoint at = event->position().toPoint();
        const bool onRestore = restoreRect().contains(at);
        const bool pressedRestore = std::exchange(_pressedRestore, false);
        if (pressedRestore) {
            if (onRestore)
                pressRestore();
        } else if (!onRestore && rect().contains(at)) {
            pressRow();
        }
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return QWidget::keyPressEvent(event);
        if (_focusPart == Part::restore)
            pressRestore();
        else
            pressRow();
        event->accept();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // Coming back with Shift+Tab lands on the row's last part.
        const bool backwards = event->reason() == Qt::BacktabFocusReason;
        _focusPart = (backwards && restoreFocusable()) || !_tappable ? Part::restore : Part::row;
        update();
        tellFocus();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }

    bool focusNextPrevChild(bool next) override
    {
        if (hasFocus()) {
            if (next && _focusPart == Part::row && restoreFocusable()) {
                _focusPart = Part::restore;
                update();
                tellFocus();
                return true;
            }
            if (!next && _focusPart == Part::restore && _tappable) {
                _focusPart = Part::row;
                update();
                tellFocus();
                return true;
            }
        }
        return QWidget::focusNextPrevChild(next);
    }

private:
    bool restoreFocusable() const { return _restore == HistoryRestoreControl::offered; }

    // Whether the hovered part changed.
    bool setHoveredRestore(bool hovered)
    {
        hovered = hovered && _restore == HistoryRestoreControl::offered;
        if (hovered == _hoverRestore)
            return false;
        _hoverRestore = hovered;
        if (hovered || _tappable)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return true;
    }

    void paintRestore(QPainter& painter, const AppTokens& tokens, const QRectF& box)
    {
        const bool enabled = _restore == HistoryRestoreControl::offered;
        const bool focused = enabled && restoreFocused();
        const AppButtonLook look = AppButton::lookFor(AppButtonVariant::ghost, tokens, enabled && _hoverRestore, focused);
        const double radius = tokens.spacing.buttonBorderRadius;
        painter.save();
        // A held control is dimmed like any disabled control of the kit.
        painter.setOpacity(enabled ? 1.0 : 0.5);
        if (focused)
            paintRing(painter, box, radius, appFocusRing(look.ring));
        if (look.background.alpha() > 0)
            painter.fillPath(appRoundedPath(box, radius, radius, radius, radius), look.background);
        painter.setFont(_kit->restoreFont);
        painter.setPen(look.foreground);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Restore"));
        painter.restore();
    }

    void placeSpinner()
    {
        if (!_spinner)
            return;
        const QSize size = _spinner->sizeHint();
        _spinner->setGeometry(width() - kPad - size.width(), (height() - size.height()) / 2, size.width(),
                              size.height());
    }

    void tellFocus()
    {
        if (!QAccessible::isActive())
            return;
        if (_focusPart == Part::restore) {
            if (QAccessibleInterface* restore = restoreAccessible()) {
                QAccessibleEvent focus(restore, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }

    std::shared_ptr<const HistoryRowKit> _kit;
    char32_t _glyph;
    QList<HistoryRowLine> _lines;
    bool _tappable;
    HistoryRestoreControl _restore;
    std::function<void()> _onTap;
    std::function<void()> _onRestore;
    QWidget* _spinner = nullptr;
    int _height = 0;
    Part _focusPart = Part::row;
    bool _hoverRestore = false;
    bool _pressedRestore = false;
    unsigned _restoreAccessibleId = 0;
};

HistoryRestoreAccessible::HistoryRestoreAccessible(HistoryRow* row) : _row(row), _owner(row) {}

QRect HistoryRestoreAccessible::rect() const
{
    if (!_row)
        return {};
    const QRect local = _owner->restoreRect();
    return {_row->mapToGlobal(local.topLeft()), local.size()};
}

QAccessible::State HistoryRestoreAccessible::state() const
{
    QAccessible::State s;
    if (!_row) {
        s.invisible = true;
        return s;
    }
    s.focusable = _owner->restore() == HistoryRestoreControl::offered;
    s.focused = _owner->restoreFocused();
    s.disabled = _owner->restore() != HistoryRestoreControl::offered;
    return s;
}

void HistoryRestoreAccessible::doAction(const QString& name)
{
    if (_row && name == pressAction())
        _owner->pressRestore();
}

// A row as screen readers hear it: named by its lines, a button when a press previews it, with
// its painted "Restore" as its first child.
class HistoryRowAccessible final : public QAccessibleWidget
{
public:
    explicit HistoryRowAccessible(HistoryRow* row)
        : QAccessibleWidget(row, row->tappable() ? QAccessible::Button : QAccessible::ListItem)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->lineTexts().join(QStringLiteral(", "));
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return row()->tappable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->pressRow();
    }
    int childCount() const override { return ownChildren() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < ownChildren())
            return row()->restoreAccessible();
        return QAccessibleWidget::child(index - ownChildren());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (ownChildren() && child == row()->restoreAccessible())
            return 0;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + ownChildren();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = row()->mapFromGlobal(QPoint(x, y));
        if (ownChildren() && row()->restoreRect().contains(local))
            return row()->restoreAccessible();
        return QAccessibleWidget::childAt(x, y);
    }

private:
    HistoryRow* row() const { return static_cast<HistoryRow*>(widget()); }
    int ownChildren() const { return row()->restoreAccessible() ? 1 : 0; }
};

QAccessibleInterface* historyRowAccessibleFactory(const QString&, QObject* object)
{
    // Every object a screen reader meets comes here, QtWebEngine's among them: built without type
    // information, a dynamic_cast of one crashes. Only the meta-object and the row's mark are read.
    QWidget* const widget = widgetOf(object);
    if (!widget || !widget->property(kHistoryRowMark).toBool())
        return nullptr;
    return new HistoryRowAccessible(static_cast<HistoryRow*>(widget));
}

void installHistoryRowAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(historyRowAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// The rows of one build, placed one under another at their fixed heights: no layout, so
// building a hundred rows asks none of them for a size.
class HistoryRowsBatch final : public QWidget
{
public:
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 4;

    explicit HistoryRowsBatch(QWidget* parent) : QWidget(parent) {}

    void setRows(QList<HistoryRow*> rows)
    {
        _rows = std::move(rows);
        _total = 2 * kPadding;
        for (const HistoryRow* row : std::as_const(_rows))
            _total += row->rowHeight();
        _total += kSpacing * std::max<int>(0, int(_rows.size()) - 1);
    }
    int total() const { return _total; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int w = std::max(0, width() - 2 * kPadding);
        int y = kPadding;
        for (HistoryRow* row : std::as_const(_rows)) {
            row->setGeometry(kPadding, y, w, row->rowHeight());
            y += row->rowHeight() + kSpacing;
        }
    }

private:
    QList<HistoryRow*> _rows;
    int _total = 2 * kPadding;
};

// What the scroll area holds for as long as the list lives; each build only swaps the batch in
// it. (Taking a widget out of a scroll area reparents it, and with it restyles every row.)
class HistoryRowsColumn final : public QWidget
{
public:
    explicit HistoryRowsColumn(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    void setBatch(HistoryRowsBatch* batch)
    {
        if (_batch) {
            _batch->hide();
            _batch->deleteLater();
        }
        _batch = batch;
        setMinimumHeight(batch->total());
        batch->setGeometry(0, 0, width(), std::max(height(), batch->total()));
        batch->show();
        updateGeometry();
    }

    QSize sizeHint() const override { return {240, _batch ? _batch->total() : 0}; }
    QSize minimumSizeHint() const override { return {0, _batch ? _batch->total() : 0}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (_batch)
            _batch->setGeometry(0, 0, width(), std::max(height(), _batch->total()));
    }

private:
    QPointer<HistoryRowsBatch> _batch;
};

} // namespace

HistoryRowIcon historyRowIcon(const HistoryEntry& entry)
{
    if (entry.changeType == QLatin1String("restore"))
        return HistoryRowIcon::restore;
    if (entry.isFileChange())
        return HistoryRowIcon::fileReplaced;
    if (entry.changeType == QLatin1String("merge_in"))
        return HistoryRowIcon::mergeIn;
    if (entry.changeType == QLatin1String("merge_out"))
        return HistoryRowIcon::mergeOut;
    return HistoryRowIcon::edit;
}

QString historyRowLabel(const HistoryEntry& entry)
{
    if (entry.summary && !entry.summary->isEmpty())
        return *entry.summary;
    if (entry.isFileChange())
        return QStringLiteral("Replaced the file");
    if (entry.versionNumber)
        return QStringLiteral("Version ") + QString::number(*entry.versionNumber);
    return entry.changeType;
}

bool historyRowPreviewable(const HistoryEntry& entry)
{
    return entry.isVersion() && !entry.isFileChange() && entry.snapshotBody().has_value();
}

DocHistoryList::DocHistoryList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("doc-history-list"));
    installHistoryRowAccessibility();
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

void DocHistoryList::setInputs(DocHistoryListInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QStringList DocHistoryList::rowTexts(int index) const
{
    if (index < 0 || index >= _rows.size())
        return {};
    const auto* row = dynamic_cast<const HistoryRow*>(_rows.at(index));
    return row ? row->lineTexts() : QStringList();
}

HistoryRestoreControl DocHistoryList::restoreControl(int index) const
{
    if (index < 0 || index >= _rows.size())
        return HistoryRestoreControl::none;
    const auto* row = dynamic_cast<const HistoryRow*>(_rows.at(index));
    return row ? row->restore() : HistoryRestoreControl::none;
}

QRect DocHistoryList::restoreRect(int index) const
{
    if (index < 0 || index >= _rows.size())
        return {};
    const auto* row = dynamic_cast<const HistoryRow*>(_rows.at(index));
    return row ? row->restoreRect() : QRect();
}

QString DocHistoryList::stateText() const
{
    return _stateText;
}

bool DocHistoryList::spinnerShown() const
{
    return _spinner;
}

void DocHistoryList::showBody(QWidget* body)
{
    if (_body == body)
        return;
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        if (_body != _scroll)
            _body->deleteLater();
    }
    _body = body;
    _column->addWidget(_body, 1);
    _body->show();
}

void DocHistoryList::rebuild()
{
    _rows.clear();
    _stateText.clear();
    _spinner = false;

    const TextStyle small = AppleTypography::bodySmStyle();
    if (_inputs.loading && _inputs.entries.isEmpty()) {
        _spinner = true;
        auto* body = new QWidget(this);
        auto* box = new QVBoxLayout(body);
        box->setContentsMargins(32, 32, 32, 32);
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, body);
        spinner->setObjectName(QStringLiteral("doc-history-spinner"));
        box->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
        box->addStretch(1);
        showBody(body);
    } else if (_inputs.entries.isEmpty()) {
        _stateText = _inputs.failed ? QStringLiteral("Couldn't load the history")
                                    : QStringLiteral("No version history yet");
        auto* body = new QWidget(this);
        auto* box = new QVBoxLayout(body);
        box->setContentsMargins(24, 24, 24, 24);
        box->setSpacing(8);
        box->addStretch(1);
        auto* text = historyLabel(_stateText, small, historyFaintInk, body);
        text->setObjectName(QStringLiteral("doc-history-state"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->addWidget(text);
        if (_inputs.failed) {
            auto* retry = new AppButton(QStringLiteral("Retry"), body);
            retry->setObjectName(QStringLiteral("doc-history-retry"));
            retry->setVariant(AppButtonVariant::link);
            retry->setSize(AppButtonSize::sm);
            connect(retry, &AppInteraction::tapped, this, &DocHistoryList::retryRequested);
            box->addWidget(retry, 0, Qt::AlignHCenter);
        }
        box->addStretch(1);
        showBody(body);
    } else {
        if (!_scroll) {
            _scroll = new QScrollArea(this);
            _scroll->setObjectName(QStringLiteral("doc-history-rows"));
            _scroll->setFrameShape(QFrame::NoFrame);
            _scroll->setWidgetResizable(true);
            _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            _scroll->setWidget(new HistoryRowsColumn);
            _scroll->viewport()->setAutoFillBackground(false);
        }
        auto* column = static_cast<HistoryRowsColumn*>(_scroll->widget());
        auto* batch = new HistoryRowsBatch(column);
        // Measured once for all rows.
        const auto kit = std::make_shared<const HistoryRowKit>();
        QList<HistoryRow*> rows;
        rows.reserve(_inputs.entries.size());
        QPointer<DocHistoryList> self(this);
        // Rows find their entry by index: copying an entry (and its snapshot) into each row's
        // actions cost more than the row. A row lives only as long as these inputs.
        for (qsizetype index = 0; index < _inputs.entries.size(); ++index) {
            const HistoryEntry& entry = _inputs.entries[index];
            QList<HistoryRowLine> lines;
            lines.append({historyRowLabel(entry), false, HistoryLineInk::primary});
            if (entry.isFileChange())
                if (const std::optional<QString> name = entry.snapshotFileName())
                    lines.append({*name, false, HistoryLineInk::secondary});
            lines.append({entry.timeAgo(_inputs.now), true, HistoryLineInk::faint});
            HistoryRestoreControl restore = HistoryRestoreControl::none;
            if (entry.isVersion())
                restore = _inputs.restoringId == entry.id ? HistoryRestoreControl::restoring
                          : _inputs.restoringId       ? HistoryRestoreControl::held
                                                      : HistoryRestoreControl::offered;
            const bool tappable = _inputs.offersPreview && historyRowPreviewable(entry);
            const QString id = entry.id;
            auto* row = new HistoryRow(
                kit, historyRowGlyph(historyRowIcon(entry)), std::move(lines), tappable, restore,
                [self, index, id] {
                    if (self && index < self->_inputs.entries.size() && self->_inputs.entries[index].id == id)
                        Q_EMIT self->previewRequested(self->_inputs.entries[index]);
                },
                [self, index, id] {
                    if (self && index < self->_inputs.entries.size() && self->_inputs.entries[index].id == id)
                        Q_EMIT self->restoreRequested(self->_inputs.entries[index]);
                },
                batch);
            row->setObjectName(QStringLiteral("doc-history-row"));
            if (restore == HistoryRestoreControl::restoring) {
                auto* spinner = new AppSpinner(AppSpinnerSize::md, row);
                spinner->setObjectName(QStringLiteral("doc-history-restoring"));
                row->setSpinner(spinner);
            }
            rows.append(row);
            _rows.append(row);
        }
        batch->setRows(std::move(rows));
        column->setBatch(batch);
        showBody(_scroll);
    }
}

} // namespace tolvik
