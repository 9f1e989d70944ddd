#include "widgets/dashboard/needs_you_list.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace tolvik {

namespace {

constexpr int kNeedsYouRowPad = 12;
constexpr int kNeedsYouActionLine = 30;

QFont needsYouTitleFont()
{
    return AppleTypography::subheadStyle().withWeight(500).toFont();
}

QFont needsYouMetaFont()
{
    return AppleTypography::captionStyle().toFont();
}

QFont needsYouKindFont()
{
    return AppleTypography::role(700, 10).toFont();
}

// The title's lines at a width: at most two, the second elided.
QStringList needsYouTitleLines(const QString& text, int width)
{
    const QFont font = needsYouTitleFont();
    const QFontMetrics metrics(font);
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength()).trimmed();
    const QString rest = text.mid(first.textLength()).trimmed();
    if (rest.isEmpty())
        return {head};
    return {head, metrics.elidedText(rest, Qt::ElideRight, width)};
}

// The width the title wraps at in a row `rowWidth` wide: the painted box (8 in at each side), less
// its padding and 16 kept free at the end. Height and paint both read it, so they wrap alike.
int needsYouTitleRoom(int rowWidth)
{
    return rowWidth - 2 * 8 - 2 * kNeedsYouRowPad - 16;
}

// One row of the list, painted from its values; an item row may carry one action button.
class NeedsYouRowView : public QWidget
{
public:
    explicit NeedsYouRowView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        _action = new AppButton(QString(), this);
        _action->setObjectName(QStringLiteral("needs-you-row-action"));
        _action->setVariant(AppButtonVariant::outline);
        _action->setSize(AppButtonSize::xs);
        _action->hide();
        QObject::connect(_action, &AppButton::tapped, this, [this] {
            if (onAction)
                onAction(_actionKind);
        });
    }

    enum class Action { none, retry, bringBack, undo };

    void setRow(const NeedsYouRow& row, bool selected, bool busy, const QString& meta, const QString& failure)
    {
        const bool hadAction = _actionKind != Action::none;
        const bool sameKind = _row.index() == row.index();
        _row = row;
        _selected = selected;
        _busy = busy;
        _meta = meta;
        _failure = failure;
        const auto* item = std::get_if<NeedsYouItemRow>(&row);
        setCursor(item ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(item ? titleOf(*item)
                               : std::visit([](const auto& r) -> QString {
                                     if constexpr (requires { r.title; })
                                         return r.title;
                                     return {};
                                 }, row));
        // The painted meta line ("Design · Approved by Ada Lind") is read out as well.
        setAccessibleDescription(meta);
        _actionKind = Action::none;
        if (item) {
            if (!failure.isEmpty())
                _actionKind = Action::retry;
            else if (!item->done && item->item.state == AttentionState::later)
                _actionKind = Action::bringBack;
            else if (item->done && item->done->undoable)
                _actionKind = Action::undo;
        }
        switch (_actionKind) {
        case Action::retry:
            _action->setLabel(QStringLiteral("Retry"));
            break;
        case Action::bringBack:
            _action->setLabel(QStringLiteral("Bring back now"));
            break;
        case Action::undo:
            _action->setLabel(QStringLiteral("Undo"));
            break;
        case Action::none:
            break;
        }
        // A failure's retry stays pressable; the others wait for the item's operation.
        _action->setInteractionEnabled(_actionKind == Action::retry || !busy);
        _action->setVisible(_actionKind != Action::none);
        placeAction();
        // Only an action line coming or going changes the height.
        if (hadAction != (_actionKind != Action::none) || !sameKind)
            updateGeometry();
        update();
    }
    const NeedsYouRow& row() const { return _row; }
    const QString& meta() const { return _meta; }
    AppButton* action() const { return _actionKind == Action::none ? nullptr : _action; }

    static QString titleOf(const NeedsYouItemRow& item)
    {
        return item.item.title.isEmpty() ? QStringLiteral("Untitled") : item.item.title;
    }
    // The height of an item row at a width.
    static int itemHeight(const NeedsYouItemRow& item, bool withAction, int width)
    {
        const int lines = int(needsYouTitleLines(titleOf(item), needsYouTitleRoom(width)).size());
        const int kind = QFontMetrics(needsYouKindFont()).height() + 4;
        const int title = QFontMetrics(needsYouTitleFont()).lineSpacing() * lines;
        const int meta = QFontMetrics(needsYouMetaFont()).lineSpacing();
        return 10 + kind + 4 + title + 2 + meta + 10 + (withAction ? kNeedsYouActionLine : 0);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (const auto* item = std::get_if<NeedsYouItemRow>(&_row))
            return itemHeight(*item, _actionKind != Action::none, width);
        return 32;
    }
    QSize sizeHint() const override { return {300, heightForWidth(width() > 0 ? width() : 300)}; }

    std::function<void()> onPress;
    std::function<void(Action)> onAction;

protected:
    void resizeEvent(QResizeEvent*) override { placeAction(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(8, 0, -8, 0);
        if (const auto* item = std::get_if<NeedsYouItemRow>(&_row)) {
            if (_selected)
                painter.fillRect(box, tokens.colors.selectedFill);
            else if (underMouse())
                painter.fillRect(box, tokens.ink(5));
            painter.fillRect(QRectF(box.left(), height() - 1, box.width(), 1), tokens.colors.separator);
            painter.setOpacity(item->done ? 0.6 : (_busy ? 0.7 : 1.0));
            const double left = box.left() + kNeedsYouRowPad;
            const double width = box.width() - 2 * kNeedsYouRowPad;
            double y = 10;
            // The kind tag.
            const QFont kindFont = needsYouKindFont();
            const QFontMetrics kindMetrics(kindFont);
            const QString kind = attentionKindLabel(item->item.kind).toUpper();
            const QColor tint = attentionKindTint(item->item.kind);
            const QRectF pill(left, y, kindMetrics.horizontalAdvance(kind) + 10, kindMetrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tint, 0.15));
            painter.drawRoundedRect(pill, 4, 4);
            painter.setFont(kindFont);
            painter.setPen(tint);
            painter.drawText(pill, Qt::AlignCenter, kind);
            y += pill.height() + 4;
            // The title, at most two lines.
            const QFont titleFont = needsYouTitleFont();
            const QFontMetrics titleMetrics(titleFont);
            painter.setFont(titleFont);
            painter.setPen(tokens.ink(90));
            for (const QString& line : needsYouTitleLines(titleOf(*item), needsYouTitleRoom(this->width()))) {
                painter.drawText(QRectF(left, y, width, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                                 line);
                y += titleMetrics.lineSpacing();
            }
            y += 2;
            const QFont metaFont = needsYouMetaFont();
            const QFontMetrics metaMetrics(metaFont);
            painter.setFont(metaFont);
            painter.setPen(tokens.ink(50));
            painter.drawText(QRectF(left, y, width, metaMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                             metaMetrics.elidedText(_meta, Qt::ElideRight, int(width)));
            painter.setOpacity(1.0);
            if (_actionKind == Action::retry) {
                painter.setPen(tokens.colors.destructive);
                const double buttonLeft = _action->geometry().left() - 8;
                const QRectF line(left, height() - kNeedsYouActionLine - 4, buttonLeft - left, kNeedsYouActionLine);
                painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                                 metaMetrics.elidedText(_failure, Qt::ElideRight, int(line.width())));
            }
            return;
        }
        const bool group = std::holds_alternative<NeedsYouGroupRow>(_row);
        const QString title = group ? std::get<NeedsYouGroupRow>(_row).title : std::get<NeedsYouSectionRow>(_row).title;
        QFont font = AppleTypography::captionStyle().withWeight(group ? 600 : 700).toFont();
        if (!group)
            font.setCapitalization(QFont::AllUppercase);
        painter.setFont(font);
        painter.setPen(tokens.ink(group ? 70 : 40));
        painter.drawText(box.adjusted(12, 0, -12, -4), Qt::AlignLeft | Qt::AlignBottom,
                         QFontMetrics(font).elidedText(title, Qt::ElideRight, int(box.width() - 24)));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onPress)
            onPress();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    void placeAction()
    {
        if (_actionKind == Action::none)
            return;
        const QSize hint = _action->sizeHint();
        const int x = _actionKind == Action::retry ? width() - 8 - kNeedsYouRowPad - hint.width() : 8 + kNeedsYouRowPad;
        _action->setGeometry(x, height() - kNeedsYouActionLine - 4 + (kNeedsYouActionLine - hint.height()) / 2,
                             hint.width(), hint.height());
    }

    NeedsYouRow _row = NeedsYouSectionRow{};
    bool _selected = false;
    bool _busy = false;
    QString _meta;
    QString _failure;
    AppButton* _action = nullptr;
    Action _actionKind = Action::none;
};

// The last row while a further page loads: a small spinner, centred.
class NeedsYouLoadingRow : public QWidget
{
public:
    explicit NeedsYouLoadingRow(QWidget* parent) : QWidget(parent)
    {
        setObjectName(NeedsYouList::loadingMoreKey());
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->addStretch(1);
        row->addWidget(new AppSpinner(AppSpinnerSize::md, this));
        row->addStretch(1);
    }
    QSize sizeHint() const override { return {300, 32}; }
};

bool needsYouSameRow(const NeedsYouRow& a, const NeedsYouRow& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<NeedsYouItemRow>(&a)) {
        const auto& y = std::get<NeedsYouItemRow>(b);
        return x->item == y.item && x->done == y.done;
    }
    if (const auto* x = std::get_if<NeedsYouGroupRow>(&a))
        return x->title == std::get<NeedsYouGroupRow>(b).title;
    return std::get<NeedsYouSectionRow>(a).title == std::get<NeedsYouSectionRow>(b).title;
}

} // namespace

QColor attentionKindTint(AttentionKind kind)
{
    const ThemePackColors& colors = currentTokens().colors;
    switch (kind) {
    case AttentionKind::decide:
        return colors.mePrimary;
    case AttentionKind::unblock:
        return colors.destructive;
    case AttentionKind::answer:
        return colors.warning;
    case AttentionKind::review:
        return colors.success;
    case AttentionKind::look:
        return currentTokens().ink(60);
    case AttentionKind::start:
        return colors.accentPurple;
    }
    return colors.mePrimary;
}

class NeedsYouList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(NeedsYouList& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key == NeedsYouList::loadingMoreKey())
            return key;
        return key.startsWith(QLatin1String("section:")) || key.startsWith(QLatin1String("group:"))
                   ? QStringLiteral("head")
                   : QStringLiteral("item");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == NeedsYouList::loadingMoreKey())
            return new NeedsYouLoadingRow(parent);
        auto* view = new NeedsYouRowView(parent);
        NeedsYouList* owner = &_owner;
        view->onPress = [owner, view] {
            if (const auto* item = std::get_if<NeedsYouItemRow>(&view->row()))
                Q_EMIT owner->itemPressed(item->item.id);
        };
        view->onAction = [owner, view](NeedsYouRowView::Action action) {
            const auto* item = std::get_if<NeedsYouItemRow>(&view->row());
            if (!item)
                return;
            const QString id = item->item.id;
            if (action == NeedsYouRowView::Action::retry)
                Q_EMIT owner->retryPressed(id);
            else if (action == NeedsYouRowView::Action::bringBack)
                Q_EMIT owner->bringBackPressed(id);
            else if (action == NeedsYouRowView::Action::undo)
                Q_EMIT owner->undoPressed(id);
        };
        return view;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        const NeedsYouRow* data = _owner.rowFor(key);
        if (!data || key == NeedsYouList::loadingMoreKey())
            return;
        auto* view = static_cast<NeedsYouRowView*>(row);
        view->setObjectName(QStringLiteral("needs-you-row:") + key);
        const auto* item = std::get_if<NeedsYouItemRow>(data);
        const QString id = item ? item->item.id : QString();
        QString meta;
        if (item) {
            const bool leaveOut = _owner._grouped && item->item.state == AttentionState::open && !item->done;
            meta = needsYouRowMeta(item->item, item->done, leaveOut, _owner._now);
        }
        view->setRow(*data, item && !item->done && id == _owner._selected, item && _owner._busy.contains(id), meta,
                     item ? _owner._failures.value(id) : QString());
    }
    // Rows not built yet are guessed from the title's length: shaping every title of a long list
    // to count its lines cost more than the whole first paint, and a built row measures exactly.
    int estimateHeight(const QString& key, int width) const override
    {
        const NeedsYouRow* data = _owner.rowFor(key);
        const auto* item = data ? std::get_if<NeedsYouItemRow>(data) : nullptr;
        if (!item)
            return 32;
        const bool action = _owner._failures.contains(item->item.id) ||
                            (!item->done && item->item.state == AttentionState::later) ||
                            (item->done && item->done->undoable);
        const Metrics& metrics = this->metrics();
        const int room = needsYouTitleRoom(width > 0 ? width : 300);
        const qsizetype length = item->item.title.isEmpty() ? 8 : item->item.title.size();
        const int lines = room <= 0 || double(length) * metrics.averageTitleChar <= room ? 1 : 2;
        return metrics.fixed + metrics.titleLine * lines + (action ? kNeedsYouActionLine : 0);
    }
    // The fonts are read again for the next list of rows (the theme may have changed them).
    void forgetMetrics() { _metrics.reset(); }

private:
    struct Metrics
    {
        int fixed = 0;
        int titleLine = 0;
        double averageTitleChar = 0;
    };
    const Metrics& metrics() const
    {
        if (!_metrics) {
            const QFontMetricsF title(needsYouTitleFont());
            const int kind = QFontMetrics(needsYouKindFont()).height() + 4;
            const int meta = QFontMetrics(needsYouMetaFont()).lineSpacing();
            _metrics = Metrics{10 + kind + 4 + 2 + meta + 10, QFontMetrics(needsYouTitleFont()).lineSpacing(),
                               title.averageCharWidth()};
        }
        return *_metrics;
    }

    NeedsYouList& _owner;
    mutable std::optional<Metrics> _metrics;
};

NeedsYouList::NeedsYouList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("needs-you-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("needs-you-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    // Items come newest first: one that arrives while the list is at its top shows there.
    _list->setStickToTop(true);
    column->addWidget(_list);
    connect(_list, &KeyedList::contentHeightChanged, this, [this](qint64 height) {
        if (_embedded)
            _list->setFixedHeight(int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!_embedded && _list->contentHeight() - (value + _list->viewport()->height()) < kNearEndPixels)
            Q_EMIT scrolledNearEnd();
    });
}

void NeedsYouList::setLoadingMore(bool loading)
{
    if (loading == _loadingMore)
        return;
    _loadingMore = loading;
    if (loading)
        _list->appendKeys({loadingMoreKey()});
    else
        _list->removeKeys({loadingMoreKey()});
}

void NeedsYouList::tellIfBuiltToEnd()
{
    // Once the rows handed in are laid out (a turn later), whether the last one was built.
    if (_endCheckQueued)
        return;
    _endCheckQueued = true;
    QPointer<NeedsYouList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_endCheckQueued = false;
        if (self->_rows.isEmpty() || self->_list->rowForKey(needsYouRowKey(self->_rows.last())))
            Q_EMIT self->builtToEnd();
    });
}

NeedsYouList::~NeedsYouList() = default;

void NeedsYouList::setEmbedded(bool embedded)
{
    _embedded = embedded;
    _list->setVerticalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (embedded)
        _list->setFixedHeight(int(_list->contentHeight()));
    else {
        _list->setMinimumHeight(0);
        _list->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

const NeedsYouRow* NeedsYouList::rowFor(const QString& key) const
{
    const qsizetype at = _at.value(key, -1);
    return at < 0 ? nullptr : &_rows.at(at);
}

QString NeedsYouList::metaOf(const QString& key) const
{
    for (auto* view : _list->findChildren<NeedsYouRowView*>()) {
        if (view->objectName() == QStringLiteral("needs-you-row:") + key)
            return view->meta();
    }
    return {};
}

QWidget* NeedsYouList::actionButtonOf(const QString& key) const
{
    for (auto* view : _list->findChildren<NeedsYouRowView*>()) {
        if (view->objectName() == QStringLiteral("needs-you-row:") + key)
            return view->action();
    }
    return nullptr;
}

void NeedsYouList::setRows(const QList<NeedsYouRow>& rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    QHash<QString, qsizetype> at;
    at.reserve(rows.size());
    QStringList changed;
    bool grouped = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& key = needsYouRowKey(rows[i]);
        grouped = grouped || std::holds_alternative<NeedsYouGroupRow>(rows[i]);
        keys.append(key);
        at.insert(key, i);
        const NeedsYouRow* before = rowFor(key);
        if (before && !needsYouSameRow(*before, rows[i]))
            changed.append(key);
    }
    // Grouping changes every open row's second line.
    if (grouped != _grouped) {
        changed.clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rowFor(needsYouRowKey(rows[i])))
                changed.append(needsYouRowKey(rows[i]));
        }
    }
    _rows = rows;
    _at = std::move(at);
    _grouped = grouped;
    static_cast<Rows*>(_list->delegate())->forgetMetrics();
    if (_loadingMore)
        keys.append(loadingMoreKey());
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    tellIfBuiltToEnd();
}

void NeedsYouList::setSelectedId(const QString& itemId)
{
    if (itemId == _selected)
        return;
    const QStringList changed = changedItemKeys({_selected, itemId});
    _selected = itemId;
    _list->keysChanged(changed);
}

QStringList NeedsYouList::changedItemKeys(const QSet<QString>& ids) const
{
    QStringList changed;
    for (const NeedsYouRow& row : _rows) {
        if (const auto* item = std::get_if<NeedsYouItemRow>(&row); item && ids.contains(item->item.id))
            changed.append(item->key);
    }
    return changed;
}

void NeedsYouList::setBusyIds(const QSet<QString>& ids)
{
    if (ids == _busy)
        return;
    // Only the rows whose mark moved bind again.
    const QSet<QString> moved = (ids - _busy) + (_busy - ids);
    _busy = ids;
    const QStringList changed = changedItemKeys(moved);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

void NeedsYouList::setFailures(const QHash<QString, QString>& failures)
{
    if (failures == _failures)
        return;
    QSet<QString> moved;
    for (auto it = failures.constBegin(); it != failures.constEnd(); ++it) {
        if (_failures.value(it.key()) != it.value())
            moved.insert(it.key());
    }
    for (auto it = _failures.constBegin(); it != _failures.constEnd(); ++it) {
        if (!failures.contains(it.key()))
            moved.insert(it.key());
    }
    _failures = failures;
    const QStringList changed = changedItemKeys(moved);
    if (!changed.isEmpty()) {
        _list->keysChanged(changed);
        for (const QString& key : changed)
            _list->rowHeightChanged(key);
    }
}

} // namespace tolvik
