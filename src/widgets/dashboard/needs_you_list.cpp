#include "widgets/dashboard/needs_you_list.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// One row of the list, painted from its values.
class NeedsYouRowView : public QWidget
{
public:
    explicit NeedsYouRowView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

    void setRow(const NeedsYouRow& row, bool selected, bool busy)
    {
        _row = row;
        _selected = selected;
        _busy = busy;
        const auto* item = std::get_if<NeedsYouItemRow>(&row);
        setCursor(item ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(item ? (item->item.title.isEmpty() ? QStringLiteral("Untitled") : item->item.title)
                               : std::visit([](const auto& r) -> QString {
                                     if constexpr (requires { r.title; })
                                         return r.title;
                                     return {};
                                 }, row));
        updateGeometry();
        update();
    }
    const NeedsYouRow& row() const { return _row; }
    QSize sizeHint() const override
    {
        if (std::holds_alternative<NeedsYouItemRow>(_row))
            return {300, 56};
        return {300, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (const auto* item = std::get_if<NeedsYouItemRow>(&_row)) {
            if (_selected)
                painter.fillRect(box, tokens.colors.selectedFill);
            else if (underMouse())
                painter.fillRect(box, tokens.ink(5));
            painter.setOpacity(item->done ? 0.5 : (_busy ? 0.7 : 1.0));
            QFont title = AppleTypography::subheadStyle().withWeight(item->done ? 400 : 600).toFont();
            painter.setFont(title);
            painter.setPen(tokens.ink(90));
            const QString text = item->item.title.isEmpty() ? QStringLiteral("Untitled") : item->item.title;
            const QRectF titleBox = box.adjusted(12, 8, -12, -box.height() / 2);
            painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(title).elidedText(text, Qt::ElideRight, int(titleBox.width())));
            QFont meta = AppleTypography::captionStyle().toFont();
            painter.setFont(meta);
            painter.setPen(tokens.ink(50));
            QString line = attentionKindLabel(item->item.kind);
            if (item->done)
                line += QStringLiteral(" \u00B7 ") + item->done->label;
            else if (_busy)
                line += QStringLiteral(" \u00B7 Working\u2026");
            const QRectF metaBox = box.adjusted(12, box.height() / 2, -12, -6);
            painter.drawText(metaBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(meta).elidedText(line, Qt::ElideRight, int(metaBox.width())));
            return;
        }
        const bool group = std::holds_alternative<NeedsYouGroupRow>(_row);
        const QString title = group ? std::get<NeedsYouGroupRow>(_row).title : std::get<NeedsYouSectionRow>(_row).title;
        QFont font = AppleTypography::captionStyle().withWeight(group ? 600 : 700).toFont();
        if (!group)
            font.setCapitalization(QFont::AllUppercase);
        painter.setFont(font);
        painter.setPen(tokens.ink(group ? 70 : 40));
        painter.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignBottom,
                         QFontMetrics(font).elidedText(title, Qt::ElideRight, int(box.width() - 24)));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onPress)
            onPress();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

public:
    std::function<void()> onPress;

private:
    NeedsYouRow _row = NeedsYouSectionRow{};
    bool _selected = false;
    bool _busy = false;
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

class NeedsYouList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(NeedsYouList& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        return key.startsWith(QLatin1String("section:")) || key.startsWith(QLatin1String("group:"))
                   ? QStringLiteral("head")
                   : QStringLiteral("item");
    }
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* view = new NeedsYouRowView(parent);
        NeedsYouList* owner = &_owner;
        view->onPress = [owner, view] {
            if (const auto* item = std::get_if<NeedsYouItemRow>(&view->row()))
                Q_EMIT owner->itemPressed(item->item.id);
        };
        return view;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        const NeedsYouRow* data = _owner.rowFor(key);
        if (!data)
            return;
        auto* view = static_cast<NeedsYouRowView*>(row);
        view->setObjectName(QStringLiteral("needs-you-row:") + key);
        const auto* item = std::get_if<NeedsYouItemRow>(data);
        const QString id = item ? item->item.id : QString();
        view->setRow(*data, item && !item->done && id == _owner._selected, item && _owner._busy.contains(id));
    }
    int estimateHeight(const QString& key, int) const override
    {
        return rowKind(key) == QLatin1String("head") ? 32 : 56;
    }

private:
    NeedsYouList& _owner;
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
    column->addWidget(_list);
}

NeedsYouList::~NeedsYouList() = default;

const NeedsYouRow* NeedsYouList::rowFor(const QString& key) const
{
    const qsizetype at = _at.value(key, -1);
    return at < 0 ? nullptr : &_rows.at(at);
}

void NeedsYouList::setRows(const QList<NeedsYouRow>& rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    QHash<QString, qsizetype> at;
    at.reserve(rows.size());
    QStringList changed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& key = needsYouRowKey(rows[i]);
        keys.append(key);
        at.insert(key, i);
        const NeedsYouRow* before = rowFor(key);
        if (before && !needsYouSameRow(*before, rows[i]))
            changed.append(key);
    }
    _rows = rows;
    _at = std::move(at);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

void NeedsYouList::setSelectedId(const QString& itemId)
{
    if (itemId == _selected)
        return;
    QStringList changed;
    for (const QString& id : {_selected, itemId}) {
        if (const std::optional<AttentionItem> found = [&]() -> std::optional<AttentionItem> {
                for (const NeedsYouRow& row : _rows) {
                    if (const auto* item = std::get_if<NeedsYouItemRow>(&row); item && item->item.id == id)
                        return item->item;
                }
                return std::nullopt;
            }())
            changed.append(attentionStateWire(found->state) + QLatin1Char(':') + id);
    }
    _selected = itemId;
    _list->keysChanged(changed);
}

void NeedsYouList::setBusyIds(const QSet<QString>& ids)
{
    if (ids == _busy)
        return;
    QStringList changed;
    // Only the rows whose mark moved repaint.
    for (const NeedsYouRow& row : _rows) {
        if (const auto* item = std::get_if<NeedsYouItemRow>(&row)) {
            if (!item->done && (ids.contains(item->item.id) != _busy.contains(item->item.id)))
                changed.append(needsYouRowKey(row));
        }
    }
    _busy = ids;
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

} // namespace tolvik
