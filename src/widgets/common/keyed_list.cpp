#include "widgets/common/keyed_list.h"

#include "widgets/common/keyed_list_heights.h"

#include "utils/async/cpu_pool.h"
#include "widgets/common/bottom_band.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

constexpr int kKeyedListEstimate = 40;
constexpr int kKeyedListOverscan = 200;
constexpr int kKeyedListMinPool = 16;
constexpr int kKeyedListMeasurePasses = 4;
constexpr int kKeyedListBottomSlack = 1;
constexpr size_t kKeyedListFreeOnPoolKeys = 2000;
// A new list this long against an old one looks its keys up in the old index in parts on the CPU pool.
constexpr qsizetype kKeyedListKeysPerLookupPart = 2000;
constexpr qsizetype kKeyedListMaxLookupParts = 4;

int keyedListClampInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min() / 2,
                                               std::numeric_limits<int>::max() / 2));
}

// With thousands of rows a scroll step seldom moves the thumb by a pixel, yet a
// plain QScrollBar repaints itself (groove gradient included) on every value
// change. This one repaints only when and where the thumb moves.
class KeyedListScrollBar : public QScrollBar
{
public:
    explicit KeyedListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override
    {
        const int before = _paintedValue;
        const QRect painted = _paintedThumb;
        // Arrows may look different at either end, so those values repaint all.
        const bool atEnd = value() == minimum() || value() == maximum() || before == minimum()
                           || before == maximum();
        if (change != SliderValueChange || atEnd || painted.isNull()) {
            QScrollBar::sliderChange(change);
            return;
        }
        const QRect thumb = thumbRect();
        if (thumb != painted)
            update(thumb.united(painted));
    }

    void paintEvent(QPaintEvent* event) override
    {
        QScrollBar::paintEvent(event);
        _paintedValue = value();
        _paintedThumb = thumbRect();
    }

private:
    QRect thumbRect() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    int _paintedValue = 0;
    QRect _paintedThumb;
};

} // namespace

QString KeyedListDelegate::rowKind(const QString&) const
{
    return {};
}

void KeyedListDelegate::unbindRow(QWidget*, const QString&) {}

int KeyedListDelegate::measureRow(QWidget* row, const QString&, int width) const
{
    const int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::max(0, h);
}

int KeyedListDelegate::estimateHeight(const QString&, int) const
{
    return kKeyedListEstimate;
}

int KeyedListDelegate::estimateHeightAt(const QStringList& keys, qsizetype position, int width) const
{
    return estimateHeight(keys.at(position), width);
}

void KeyedListDelegate::estimateHeightsAt(const QStringList& keys, int width, std::vector<int>& out) const
{
    for (qsizetype position = 0; position < keys.size(); ++position)
        out.push_back(estimateHeightAt(keys, position, width));
}

struct KeyedList::Impl
{
    enum class Target { Anchor, Bottom, Key };

    QMetaObject::Connection focusFollow; // the list's reach into the application's focus changes

    struct LiveRow
    {
        QWidget* widget = nullptr;
        QString kind;
    };

    // A row that was on screen and where its top was relative to the viewport.
    struct AnchorEntry
    {
        QString key;
        qint64 offset = 0;
    };

    explicit Impl(KeyedList* owner) : q(owner), bandWatch(new BottomBandWatch(owner)) {}

    KeyedList* q;
    std::unique_ptr<KeyedListDelegate> delegate;
    std::vector<QString> keys;
    mutable QHash<QString, int> index;
    mutable bool indexDirty = false;
    mutable qint64 keysIndexed = 0;
    // Width generation each row was measured at; a mismatch means "measure again".
    std::vector<quint32> measuredEpoch;
    KeyedListHeights heights;
    quint32 epoch = 1;
    int width = -1;
    QHash<QString, LiveRow> live;
    QHash<const QWidget*, QString> keyOfRow;
    QHash<QString, std::vector<QWidget*>> pool;
    QSet<QString> keepAlive;
    std::vector<AnchorEntry> anchor;
    qint64 y = 0;
    bool stick = false;
    bool stickTop = false;
    bool atBottom = true;
    bool inLayout = false;
    bool layoutQueued = false;
    bool resizedInLayout = false;
    int overscan = kKeyedListOverscan;
    int endPadding = 0;
    int bandPadding = 0; // for the bar an ancestor lays over the list's bottom edge
    // A move or resize of the list or an ancestor can carry it into the band without resizing it.
    BottomBandWatch* bandWatch;
    std::function<QColor()> backgroundFill;
    int created = 0;
    int rangeRows = 0;
    qint64 toldHeight = 0;
    // What measured rows that show were high on average, to size the rows a view at its end needs.
    qint64 measuredSum = 0;
    qint64 measuredRows = 0;

    int indexOfKey(const QString& key) const
    {
        if (indexDirty) {
            index.clear();
            index.reserve(static_cast<qsizetype>(keys.size()));
            for (size_t i = 0; i < keys.size(); ++i)
                index.insert(keys[i], static_cast<int>(i));
            keysIndexed += static_cast<qint64>(keys.size());
            indexDirty = false;
        }
        return index.value(key, -1);
    }

    int count() const { return static_cast<int>(keys.size()); }
    int viewportHeight() const { return q->viewport()->height(); }
    int currentWidth() const { return width >= 0 ? width : q->viewport()->width(); }
    int trailing() const { return std::max(endPadding, bandPadding); }
    qint64 maxOffset() const { return std::max<qint64>(0, heights.total() + trailing() - viewportHeight()); }

    // The bottom band the list reaches into now; true when that changed.
    bool readBottomBand()
    {
        const int band = bandWatch->read();
        if (band == bandPadding)
            return false;
        bandPadding = band;
        return true;
    }

    int estimate(const QString& key) const
    {
        const int h = delegate ? delegate->estimateHeight(key, currentWidth()) : kKeyedListEstimate;
        return std::max(0, h);
    }

    bool holdsFocus(const QWidget* row) const
    {
        const QWidget* focus = q->window()->focusWidget();
        return focus && (focus == row || row->isAncestorOf(focus));
    }

    QWidget* makeRow(const QString& kind)
    {
        QWidget* row = delegate->createRow(kind, q->viewport());
        if (!row)
            return nullptr;
        ++created;
        if (row->parentWidget() != q->viewport())
            row->setParent(q->viewport());
        // A row would inherit the viewport's Base role, and its labels would draw in Text, not
        // the WindowText they set. A row that fills itself keeps the role it chose.
        if (!row->autoFillBackground() && row->backgroundRole() == QPalette::Base)
            row->setBackgroundRole(QPalette::Window);
        row->installEventFilter(q);
        return row;
    }

    QWidget* acquire(int i)
    {
        const QString& key = keys[static_cast<size_t>(i)];
        if (auto it = live.constFind(key); it != live.constEnd())
            return it->widget;
        if (!delegate)
            return nullptr;
        const QString kind = delegate->rowKind(key);
        QWidget* row = nullptr;
        auto& spare = pool[kind];
        if (!spare.empty()) {
            row = spare.back();
            spare.pop_back();
            // At the list's width before it is bound: a row made ahead binds at the width it shows.
            if (row->width() != currentWidth())
                row->resize(currentWidth(), row->height());
        } else {
            row = makeRow(kind);
            if (!row)
                return nullptr;
        }
        live.insert(key, LiveRow{row, kind});
        keyOfRow.insert(row, key);
        delegate->bindRow(row, key);
        // A key measured at this width keeps its height; keyChanged, rowHeightChanged
        // and the row's own layout requests are what make it stale.
        return row;
    }

    void release(const QString& key)
    {
        const auto it = live.find(key);
        if (it == live.end())
            return;
        const LiveRow row = *it;
        live.erase(it);
        keyOfRow.remove(row.widget);
        if (delegate)
            delegate->unbindRow(row.widget, key);
        auto& spare = pool[row.kind];
        const int poolCap = std::max(kKeyedListMinPool, rangeRows);
        // A full pool frees a hidden spare in place of a row still shown: the next rows come from
        // the back, and a shown one is bound again without Qt hiding and showing it.
        if (static_cast<int>(spare.size()) >= poolCap && !holdsFocus(row.widget)) {
            const auto hidden = std::find_if(spare.begin(), spare.end(), [](QWidget* w) { return w->isHidden(); });
            if (hidden != spare.end()) {
                QWidget* freed = *hidden;
                spare.erase(hidden);
                freed->removeEventFilter(q);
                freed->deleteLater();
                spare.push_back(row.widget);
                return;
            }
        }
        // Enough spares for a jump to a screenful elsewhere; beyond that, free them.
        if (static_cast<int>(spare.size()) < poolCap) {
            // A spare is hidden at the end of the layout unless it is bound again
            // first; one holding the focus is hidden now, so the focus leaves it.
            if (holdsFocus(row.widget))
                row.widget->hide();
            spare.push_back(row.widget);
        } else {
            row.widget->hide();
            // Not deleted at once: the row may be the sender of what removed it.
            row.widget->removeEventFilter(q);
            row.widget->deleteLater();
        }
    }

    void destroyAllRows()
    {
        const auto liveRows = live;
        for (auto it = liveRows.cbegin(); it != liveRows.cend(); ++it) {
            if (delegate)
                delegate->unbindRow(it->widget, it.key());
            it->widget->removeEventFilter(q);
            it->widget->hide();
            it->widget->deleteLater();
        }
        live.clear();
        keyOfRow.clear();
        for (auto& spare : pool) {
            for (QWidget* row : spare) {
                row->removeEventFilter(q);
                row->hide();
                row->deleteLater();
            }
        }
        pool.clear();
    }

    // Returns true when the row's height changed.
    bool measure(int i)
    {
        auto& stamp = measuredEpoch[static_cast<size_t>(i)];
        if (stamp == epoch)
            return false;
        stamp = epoch;
        const QString& key = keys[static_cast<size_t>(i)];
        const auto it = live.constFind(key);
        if (it == live.constEnd() || !delegate)
            return false;
        const int h = std::max(0, delegate->measureRow(it->widget, key, currentWidth()));
        // Zero-high rows (hidden, folded away) would make the typical row look tiny.
        if (h > 0) {
            measuredSum += h;
            ++measuredRows;
        }
        if (h == heights.at(i))
            return false;
        heights.set(i, h);
        return true;
    }

    qint64 targetOffset(Target target, const QString& key, ScrollAlignment alignment) const
    {
        switch (target) {
        case Target::Bottom:
            return maxOffset();
        case Target::Key: {
            const int i = indexOfKey(key);
            if (i < 0)
                return y;
            const qint64 top = heights.top(i);
            const qint64 h = heights.at(i);
            const qint64 vh = viewportHeight();
            switch (alignment) {
            case ScrollAlignment::Top:
                return top;
            case ScrollAlignment::Center:
                return top - (vh - h) / 2;
            case ScrollAlignment::Bottom:
                return top + h - vh;
            case ScrollAlignment::Nearest:
                if (top < y || h > vh)
                    return top;
                if (top + h > y + vh)
                    return top + h - vh;
                return y;
            }
            return y;
        }
        case Target::Anchor:
            if (stick && atBottom)
                return maxOffset();
            if (stickTop && y <= 0)
                return 0;
            for (const AnchorEntry& entry : anchor) {
                const int i = indexOfKey(entry.key);
                if (i >= 0)
                    return heights.top(i) - entry.offset;
            }
            return y;
        }
        return y;
    }

    // Rows [first, last] cover [offset - overscan, offset + viewport + overscan).
    std::pair<int, int> buildRange(qint64 offset) const
    {
        if (keys.empty())
            return {0, -1};
        const qint64 lo = std::max<qint64>(0, offset - overscan);
        const qint64 hi = offset + viewportHeight() + overscan;
        const int first = heights.indexAt(lo);
        int last = first;
        qint64 top = heights.top(first) + heights.at(first);
        while (last + 1 < count() && top < hi) {
            ++last;
            top += heights.at(last);
        }
        return {first, last};
    }

    void releaseOutside(int first, int last)
    {
        QStringList leaving;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const int i = indexOfKey(it.key());
            if (i >= first && i <= last)
                continue;
            if (i >= 0 && (keepAlive.contains(it.key()) || holdsFocus(it->widget)))
                continue;
            leaving.append(it.key());
        }
        for (const QString& key : leaving)
            release(key);
    }

    // Builds and measures the rows of the range; true if any height changed.
    bool buildAndMeasure(qint64 offset, bool fromBottom)
    {
        const auto [first, last] = buildRange(offset);
        rangeRows = std::max(rangeRows, last - first + 1);
        if (fromBottom)
            return buildAndMeasureFromBottom(first);
        releaseOutside(first, last);
        bool changed = false;
        // The range is walked by position: rows that grow past their estimate
        // end it early (rows beyond would only be bound to be released), rows
        // that shrink push it out.
        const qint64 hi = offset + viewportHeight() + overscan;
        for (int i = first; i >= 0 && i < count(); ++i) {
            if (i > first && heights.top(i) >= hi)
                break;
            if (acquire(i))
                changed = measure(i) || changed;
        }
        return changed;
    }

    // A view held at the end is built upwards from the last row, a chunk at a
    // time sized by the heights rows measured so far: estimates that are too
    // low would otherwise pull in rows above the screen that the next pass
    // releases again. Each chunk is bound top-down, in reading order.
    bool buildAndMeasureFromBottom(int estimatedFirst)
    {
        releaseOutside(estimatedFirst, count() - 1);
        const qint64 need = viewportHeight() + overscan;
        int first = count();
        qint64 filled = 0;
        bool changed = false;
        while (first > 0 && filled < need) {
            const qint64 missing = need - filled;
            int from = first;
            if (measuredRows > 0) {
                const qint64 typical = std::max<qint64>(1, measuredSum / measuredRows);
                from = std::max(0, first - static_cast<int>((missing + typical - 1) / typical));
            } else {
                // Nothing measured yet: the estimates fill half of what is missing, and the rows
                // measured then size the rest, so estimates that run low bind no rows to spare.
                const qint64 firstChunk = std::max<qint64>(1, missing / 2);
                for (qint64 guess = 0; from > 0 && guess < firstChunk;)
                    guess += std::max(1, heights.at(--from));
            }
            from = std::min(from, first - 1);
            for (int i = from; i < first; ++i) {
                if (acquire(i))
                    changed = measure(i) || changed;
            }
            filled += heights.top(first) - heights.top(from);
            first = from;
        }
        return changed;
    }

    void layout(Target target = Target::Anchor, const QString& key = {},
                ScrollAlignment alignment = ScrollAlignment::Nearest)
    {
        if (inLayout)
            return;
        inLayout = true;
        for (int round = 0; round < 3; ++round) {
            resizedInLayout = false;
            layoutOnce(target, key, alignment);
            if (!resizedInLayout)
                break;
        }
        inLayout = false;
        hideSpares();
        if (heights.total() != toldHeight) {
            toldHeight = heights.total();
            Q_EMIT q->contentHeightChanged(toldHeight);
        }
    }

    // Spares that were not bound again leave the screen, once the rows that
    // replace them are in place.
    void hideSpares()
    {
        for (const auto& spare : pool) {
            for (QWidget* row : spare) {
                if (!row->isHidden())
                    row->hide();
            }
        }
    }

    // The scroll area shows an as-needed bar a turn after its range grows, and the viewport's
    // new width then lays every row out again. When the heights known so far (estimates
    // included) fill more than two screens, the bar is shown now, so rows are measured once at
    // the width they show. Closer calls wait for the measured heights, as does hiding it.
    void settleScrollBar()
    {
        if (q->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded || !q->isVisible())
            return;
        QScrollBar* bar = q->verticalScrollBar();
        if (bar->isVisibleTo(q) || maxOffset() <= viewportHeight())
            return;
        bar->setRange(0, keyedListClampInt(maxOffset()));
        // Setting the policy lays the area's children out at once.
        q->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    void layoutOnce(Target target, const QString& key, ScrollAlignment alignment)
    {
        settleScrollBar();
        const int vw = q->viewport()->width();
        if (vw != width) {
            width = vw;
            ++epoch;
        }
        qint64 offset = 0;
        for (int pass = 0; pass < kKeyedListMeasurePasses; ++pass) {
            offset = std::clamp<qint64>(targetOffset(target, key, alignment), 0, maxOffset());
            const bool fromBottom = target == Target::Bottom || (target == Target::Anchor && stick && atBottom);
            if (!buildAndMeasure(offset, fromBottom))
                break;
        }
        offset = std::clamp<qint64>(targetOffset(target, key, alignment), 0, maxOffset());
        const auto [first, last] = buildRange(offset);
        releaseOutside(first, last);
        y = offset;

        QScrollBar* bar = q->verticalScrollBar();
        const int vh = viewportHeight();
        bar->setRange(0, keyedListClampInt(maxOffset()));
        bar->setPageStep(std::max(1, vh));
        bar->setSingleStep(24);
        bar->setValue(keyedListClampInt(y));

        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const int i = indexOfKey(it.key());
            if (i < 0)
                continue;
            const int h = heights.at(i);
            qint64 top = heights.top(i) - y;
            // Kept rows far off screen stay just outside the viewport.
            top = std::clamp<qint64>(top, -qint64(h) - 1, qint64(vh) + 1);
            const QRect geometry(0, static_cast<int>(top), width, h);
            // Rows the viewport scroll already moved are left alone.
            if (it->widget->geometry() != geometry)
                it->widget->setGeometry(geometry);
            if (it->widget->isHidden())
                it->widget->show();
        }

        anchor.clear();
        if (!keys.empty()) {
            const QWidget* focus = q->window()->focusWidget();
            const int firstVisible = heights.indexAt(y);
            qint64 top = heights.top(firstVisible);
            for (int i = firstVisible; i < count() && top < y + vh; ++i) {
                const QString& k = keys[static_cast<size_t>(i)];
                AnchorEntry entry{k, top - y};
                top += heights.at(i);
                // The row being worked in (focus) is what must not move; then the top rows.
                const auto liveRow = live.constFind(k);
                if (focus && liveRow != live.constEnd()
                    && (focus == liveRow->widget || liveRow->widget->isAncestorOf(focus)))
                    anchor.insert(anchor.begin(), std::move(entry));
                else
                    anchor.push_back(std::move(entry));
            }
        }
        setAtBottom(y >= maxOffset() - kKeyedListBottomSlack);
    }

    void setAtBottom(bool bottom)
    {
        if (bottom == atBottom)
            return;
        atBottom = bottom;
        Q_EMIT q->atBottomChanged(bottom);
    }

    void queueLayout()
    {
        if (layoutQueued)
            return;
        layoutQueued = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                layoutQueued = false;
                layout();
            },
            Qt::QueuedConnection);
    }

    int estimateAt(const QStringList& incoming, qsizetype position, int width) const
    {
        return delegate ? std::max(0, delegate->estimateHeightAt(incoming, position, width)) : kKeyedListEstimate;
    }

    // New keys against the old list by looking each one up in the old index
    // (in parts on the CPU pool for long lists); repeated keys are dropped.
    void fillFromOldByLookup(const QStringList& incoming, int width, QHash<QString, int>& newIndex,
                             std::vector<QString>& newKeys, std::vector<int>& hs, std::vector<quint32>& stamps) const
    {
        // Where each key stood before: plain reads of the old index, so a long list asks them side by side.
        std::vector<int> oldAt;
        const qsizetype lookupParts = keys.empty()
            ? 0
            : std::clamp<qsizetype>(incoming.size() / kKeyedListKeysPerLookupPart, 1, kKeyedListMaxLookupParts);
        if (lookupParts > 1) {
            indexOfKey(QString()); // builds a stale index here, not on a pool thread
            oldAt.resize(static_cast<size_t>(incoming.size()));
            const QHash<QString, int>& oldIndex = index;
            runPartsOnPool(lookupParts, [&](qsizetype part) {
                const qsizetype from = incoming.size() * part / lookupParts;
                const qsizetype to = incoming.size() * (part + 1) / lookupParts;
                for (qsizetype position = from; position < to; ++position)
                    oldAt[static_cast<size_t>(position)] = oldIndex.value(incoming.at(position), -1);
            });
        }
        for (qsizetype position = 0; position < incoming.size(); ++position) {
            const QString& key = incoming.at(position);
            // One lookup a key: a repeated key leaves the size as it was.
            const qsizetype before = newIndex.size();
            int& slot = newIndex[key];
            if (newIndex.size() == before)
                continue;
            slot = static_cast<int>(newKeys.size());
            newKeys.push_back(key);
            // A kept key keeps its height; a new one is estimated where the caller put it.
            const int old = keys.empty() ? -1
                : oldAt.empty()          ? indexOfKey(key)
                                         : oldAt[static_cast<size_t>(position)];
            if (old >= 0) {
                hs.push_back(heights.at(old));
                stamps.push_back(measuredEpoch[static_cast<size_t>(old)]);
            } else {
                hs.push_back(estimateAt(incoming, position, width));
                stamps.push_back(0);
            }
        }
    }

    // New keys whose positions the caller holds: every key is estimated by place,
    // then the old keys that carry a measured height (or a live row) are looked up
    // in the new index. A room switch keeps few of them, so few lookups.
    void fillFromOldByCarried(const QStringList& incoming, const QHash<QString, int>& positions, int width,
                              std::vector<QString>& newKeys, std::vector<int>& hs,
                              std::vector<quint32>& stamps) const
    {
        newKeys.assign(incoming.cbegin(), incoming.cend());
        if (delegate) {
            delegate->estimateHeightsAt(incoming, width, hs);
            hs.resize(static_cast<size_t>(incoming.size()), kKeyedListEstimate);
            for (int& h : hs)
                h = std::max(0, h);
        } else {
            hs.assign(static_cast<size_t>(incoming.size()), kKeyedListEstimate);
        }
        stamps.assign(static_cast<size_t>(incoming.size()), 0u);
        std::vector<int> carried;
        for (size_t i = 0; i < measuredEpoch.size(); ++i) {
            if (measuredEpoch[i] != 0)
                carried.push_back(static_cast<int>(i));
        }
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const int i = indexOfKey(it.key());
            if (i >= 0 && measuredEpoch[static_cast<size_t>(i)] == 0)
                carried.push_back(i);
        }
        std::vector<int> newAt(carried.size(), -1);
        auto lookUp = [&](qsizetype from, qsizetype to) {
            for (qsizetype c = from; c < to; ++c)
                newAt[static_cast<size_t>(c)] = positions.value(keys[static_cast<size_t>(carried[size_t(c)])], -1);
        };
        const qsizetype count = static_cast<qsizetype>(carried.size());
        const qsizetype parts = std::clamp<qsizetype>(count / kKeyedListKeysPerLookupPart, 1, kKeyedListMaxLookupParts);
        if (parts > 1)
            runPartsOnPool(parts, [&](qsizetype part) { lookUp(count * part / parts, count * (part + 1) / parts); });
        else
            lookUp(0, count);
        for (size_t c = 0; c < carried.size(); ++c) {
            const int to = newAt[c];
            if (to < 0)
                continue;
            hs[static_cast<size_t>(to)] = heights.at(carried[c]);
            stamps[static_cast<size_t>(to)] = measuredEpoch[static_cast<size_t>(carried[c])];
        }
    }

    // Fresh, unique keys from `incoming`, skipping those already in the list.
    QStringList freshKeys(const QStringList& incoming) const
    {
        QStringList out;
        QSet<QString> seen;
        for (const QString& key : incoming) {
            if (indexOfKey(key) >= 0 || seen.contains(key))
                continue;
            seen.insert(key);
            out.append(key);
        }
        return out;
    }
};

KeyedList::KeyedList(QWidget* parent) : QAbstractScrollArea(parent), _d(std::make_unique<Impl>(this))
{
    setObjectName(QStringLiteral("keyedList"));
    viewport()->setObjectName(QStringLiteral("keyedListViewport"));
    connect(_d->bandWatch, &BottomBandWatch::placed, this, &KeyedList::followBottomBand);
    setVerticalScrollBar(new KeyedListScrollBar(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A list Tab stops at (a transcript that pages by keys) shows the ring round itself.
    showKeyboardFocusRing(this);
    // A row that loses the focus off screen can now be recycled; one that gains
    // it (Tab) is brought into view.
    _d->focusFollow = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && viewport()->isAncestorOf(old))
            _d->queueLayout();
        if (now && viewport()->isAncestorOf(now)) {
            QWidget* row = now;
            while (row && row->parentWidget() != viewport())
                row = row->parentWidget();
            const QString key = keyForRow(row);
            if (key.isEmpty())
                return;
            const QRect r = rowRect(key);
            if (r.top() < 0 || r.bottom() >= viewport()->height()) {
                QPointer<KeyedList> self(this);
                QMetaObject::invokeMethod(
                    this, [self, key] { if (self) self->scrollToKey(key); }, Qt::QueuedConnection);
            }
        }
    });
}

KeyedList::~KeyedList()
{
    // QWidget's destructor clears the list's own focus and tells every follower, by then with the
    // list and its rows gone.
    disconnect(_d->focusFollow);
    _d->bandWatch->stop();
    _d->destroyAllRows();
    // Rows still parented to the viewport must not reach the filter once _d is gone.
    const auto children = viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        child->removeEventFilter(this);
}

void KeyedList::setDelegate(std::unique_ptr<KeyedListDelegate> delegate)
{
    _d->destroyAllRows();
    _d->delegate = std::move(delegate);
    std::vector<int> hs;
    hs.reserve(_d->keys.size());
    for (const QString& key : _d->keys)
        hs.push_back(_d->estimate(key));
    _d->heights.assign(std::move(hs));
    std::fill(_d->measuredEpoch.begin(), _d->measuredEpoch.end(), 0u);
    _d->layout();
}

KeyedListDelegate* KeyedList::delegate() const
{
    return _d->delegate.get();
}

void KeyedList::setKeys(const QStringList& keys)
{
    setKeysWith(keys, nullptr);
}

void KeyedList::setKeys(const QStringList& keys, const QHash<QString, int>& positions)
{
    // Unique keys each have an entry; a spot check catches a stale index.
    const bool covers = positions.size() == keys.size()
        && (keys.isEmpty() || (positions.value(keys.constFirst(), -1) == 0
                               && positions.value(keys.constLast(), -1) == keys.size() - 1));
    setKeysWith(keys, covers ? &positions : nullptr);
}

void KeyedList::setKeysWith(const QStringList& keys, const QHash<QString, int>* positions)
{
    // The same keys again (a redraw of an unchanged list): rows, heights and place stand.
    if (keys.size() == static_cast<qsizetype>(_d->keys.size())
        && std::equal(keys.cbegin(), keys.cend(), _d->keys.cbegin()))
        return;
    std::vector<QString> newKeys;
    QHash<QString, int> newIndex;
    std::vector<int> hs;
    std::vector<quint32> stamps;
    newKeys.reserve(static_cast<size_t>(keys.size()));
    if (positions)
        newIndex = *positions;
    else
        newIndex.reserve(keys.size());
    hs.reserve(static_cast<size_t>(keys.size()));
    stamps.reserve(static_cast<size_t>(keys.size()));
    const int width = _d->currentWidth();
    if (positions)
        _d->fillFromOldByCarried(keys, *positions, width, newKeys, hs, stamps);
    else
        _d->fillFromOldByLookup(keys, width, newIndex, newKeys, hs, stamps);

    QStringList gone;
    for (auto it = _d->live.cbegin(); it != _d->live.cend(); ++it)
        if (!newIndex.contains(it.key()))
            gone.append(it.key());
    for (const QString& key : gone)
        _d->release(key);
    for (auto it = _d->keepAlive.begin(); it != _d->keepAlive.end();)
        it = newIndex.contains(*it) ? std::next(it) : _d->keepAlive.erase(it);

    // A long list's old keys and index are freed off this thread.
    if (_d->keys.size() >= kKeyedListFreeOnPoolKeys) {
        destroyOnPool(std::exchange(_d->keys, std::move(newKeys)));
        destroyOnPool(std::exchange(_d->index, std::move(newIndex)));
    } else {
        _d->keys = std::move(newKeys);
        _d->index = std::move(newIndex);
    }
    _d->indexDirty = false;
    _d->heights.assign(std::move(hs));
    _d->measuredEpoch = std::move(stamps);
    _d->layout();
}

void KeyedList::insertKeys(int index, const QStringList& keys)
{
    const QStringList fresh = _d->freshKeys(keys);
    if (fresh.isEmpty())
        return;
    index = std::clamp(index, 0, _d->count());
    std::vector<int> hs;
    hs.reserve(static_cast<size_t>(fresh.size()));
    for (const QString& key : fresh)
        hs.push_back(_d->estimate(key));
    if (index == _d->count() && !_d->indexDirty) {
        for (qsizetype k = 0; k < fresh.size(); ++k)
            _d->index.insert(fresh[k], _d->count() + static_cast<int>(k));
    } else {
        _d->indexDirty = true;
    }
    _d->keys.insert(_d->keys.begin() + index, fresh.cbegin(), fresh.cend());
    _d->measuredEpoch.insert(_d->measuredEpoch.begin() + index, static_cast<size_t>(fresh.size()), 0u);
    _d->heights.insert(index, hs);
    _d->layout();
}

void KeyedList::appendKeys(const QStringList& keys)
{
    insertKeys(_d->count(), keys);
}

void KeyedList::removeKeys(const QStringList& keys)
{
    std::vector<int> indices;
    QSet<int> seen;
    for (const QString& key : keys) {
        const int i = _d->indexOfKey(key);
        if (i < 0 || seen.contains(i))
            continue;
        seen.insert(i);
        indices.push_back(i);
    }
    if (indices.empty())
        return;
    for (int i : indices) {
        const QString& key = _d->keys[static_cast<size_t>(i)];
        _d->release(key);
        _d->keepAlive.remove(key);
    }
    std::sort(indices.begin(), indices.end());
    std::vector<QString> keptKeys;
    std::vector<quint32> keptStamps;
    keptKeys.reserve(_d->keys.size() - indices.size());
    keptStamps.reserve(_d->keys.size() - indices.size());
    size_t next = 0;
    for (size_t i = 0; i < _d->keys.size(); ++i) {
        if (next < indices.size() && static_cast<size_t>(indices[next]) == i) {
            ++next;
            continue;
        }
        keptKeys.push_back(std::move(_d->keys[i]));
        keptStamps.push_back(_d->measuredEpoch[i]);
    }
    _d->keys = std::move(keptKeys);
    _d->measuredEpoch = std::move(keptStamps);
    _d->heights.removeIndices(std::move(indices));
    _d->indexDirty = true;
    _d->layout();
}

void KeyedList::moveKey(const QString& key, int toIndex)
{
    const int from = _d->indexOfKey(key);
    if (from < 0)
        return;
    const int to = std::clamp(toIndex, 0, _d->count() - 1);
    if (from == to)
        return;
    // Only the keys between the two places shift, and only their index entries change:
    // a row moving near the top of a long list costs those rows, not the list.
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    const auto rotateSpan = [from, to, lo, hi](auto& values) {
        const auto first = values.begin() + lo;
        const auto last = values.begin() + hi + 1;
        if (from < to)
            std::rotate(first, first + 1, last);
        else
            std::rotate(first, last - 1, last);
    };
    rotateSpan(_d->keys);
    rotateSpan(_d->measuredEpoch);
    _d->heights.move(from, to);
    if (!_d->indexDirty) {
        for (int i = lo; i <= hi; ++i)
            _d->index.insert(_d->keys[static_cast<size_t>(i)], i);
        _d->keysIndexed += hi - lo + 1;
    }
    _d->layout();
}

void KeyedList::keyChanged(const QString& key)
{
    keysChanged({key});
}

void KeyedList::keysChanged(const QStringList& keys)
{
    bool any = false;
    for (const QString& key : keys) {
        const int i = _d->indexOfKey(key);
        if (i < 0)
            continue;
        if (const auto it = _d->live.constFind(key); it != _d->live.constEnd() && _d->delegate)
            _d->delegate->bindRow(it->widget, key);
        _d->measuredEpoch[static_cast<size_t>(i)] = 0;
        any = true;
    }
    if (any)
        _d->layout();
}

void KeyedList::rowHeightChanged(const QString& key)
{
    const int i = _d->indexOfKey(key);
    if (i < 0)
        return;
    _d->measuredEpoch[static_cast<size_t>(i)] = 0;
    _d->layout();
}

int KeyedList::count() const
{
    return _d->count();
}

QString KeyedList::keyAt(int index) const
{
    if (index < 0 || index >= _d->count())
        return {};
    return _d->keys[static_cast<size_t>(index)];
}

int KeyedList::indexOf(const QString& key) const
{
    return _d->indexOfKey(key);
}

void KeyedList::setStickToBottom(bool stick)
{
    _d->stick = stick;
}

void KeyedList::setStickToTop(bool stick)
{
    _d->stickTop = stick;
}

bool KeyedList::sticksToBottom() const
{
    return _d->stick;
}

bool KeyedList::isAtBottom() const
{
    return _d->atBottom;
}

void KeyedList::scrollToBottom()
{
    _d->layout(Impl::Target::Bottom);
}

void KeyedList::scrollToKey(const QString& key, ScrollAlignment alignment)
{
    if (_d->indexOfKey(key) < 0)
        return;
    _d->layout(Impl::Target::Key, key, alignment);
}

void KeyedList::setKeepAlive(const QString& key, bool keep)
{
    if (keep) {
        if (_d->indexOfKey(key) >= 0)
            _d->keepAlive.insert(key);
        return;
    }
    if (_d->keepAlive.remove(key))
        _d->layout();
}

bool KeyedList::isKeptAlive(const QString& key) const
{
    return _d->keepAlive.contains(key);
}

void KeyedList::setBackgroundFill(std::function<QColor()> fill)
{
    _d->backgroundFill = std::move(fill);
    const bool opaque = bool(_d->backgroundFill);
    viewport()->setAutoFillBackground(!opaque && viewport()->autoFillBackground());
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    viewport()->update();
}

void KeyedList::setOverscan(int pixels)
{
    const int before = _d->overscan;
    _d->overscan = std::max(0, pixels);
    // A narrower margin needs no pass of its own: the rows past it are released by the
    // next one (often the new keys that asked for it), not unbound to be replaced at once.
    if (_d->overscan > before)
        _d->layout();
}

int KeyedList::overscan() const
{
    return _d->overscan;
}

void KeyedList::setEndPadding(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == _d->endPadding)
        return;
    _d->endPadding = pixels;
    _d->layout();
}

int KeyedList::endPadding() const
{
    return _d->trailing();
}

void KeyedList::followBottomBand()
{
    if (_d->readBottomBand() && !_d->inLayout)
        _d->layout();
}

QWidget* KeyedList::rowForKey(const QString& key) const
{
    const auto it = _d->live.constFind(key);
    return it == _d->live.constEnd() ? nullptr : it->widget;
}

QString KeyedList::keyForRow(const QWidget* row) const
{
    return _d->keyOfRow.value(row);
}

std::optional<KeyedList::RowHit> KeyedList::liveRowAt(QPoint viewportPos, QStringView prefix) const
{
    for (auto it = _d->live.cbegin(); it != _d->live.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        QWidget* cell = it->widget;
        if (!cell || !cell->isVisible())
            continue;
        const QRect box(cell->mapTo(viewport(), QPoint(0, 0)), cell->size());
        if (box.contains(viewportPos))
            return RowHit{it.key(), box};
    }
    return std::nullopt;
}

QStringList KeyedList::liveKeys() const
{
    std::vector<std::pair<int, QString>> ordered;
    for (auto it = _d->live.cbegin(); it != _d->live.cend(); ++it)
        ordered.emplace_back(_d->indexOfKey(it.key()), it.key());
    std::sort(ordered.begin(), ordered.end());
    QStringList out;
    for (const auto& entry : ordered)
        out.append(entry.second);
    return out;
}

int KeyedList::liveRowCount() const
{
    return static_cast<int>(_d->live.size());
}

QStringList KeyedList::visibleKeys() const
{
    QStringList out;
    if (_d->keys.empty())
        return out;
    const qint64 bottom = _d->y + _d->viewportHeight();
    for (int i = _d->heights.indexAt(_d->y); i < _d->count() && _d->heights.top(i) < bottom; ++i) {
        if (_d->heights.at(i) > 0)
            out.append(_d->keys[static_cast<size_t>(i)]);
    }
    return out;
}

QRect KeyedList::rowRect(const QString& key) const
{
    const int i = _d->indexOfKey(key);
    if (i < 0)
        return {};
    return QRect(0, keyedListClampInt(_d->heights.top(i) - _d->y), _d->currentWidth(), _d->heights.at(i));
}

int KeyedList::scrollOffset() const
{
    return keyedListClampInt(_d->y);
}

qint64 KeyedList::contentHeight() const
{
    return _d->heights.total();
}

int KeyedList::createdRowCount() const
{
    return _d->created;
}

qint64 KeyedList::keysIndexed() const
{
    return _d->keysIndexed;
}

void KeyedList::prepareSpareRows(const QString& kind, int count)
{
    if (!_d->delegate)
        return;
    auto& spare = _d->pool[kind];
    while (static_cast<int>(spare.size()) < count) {
        QWidget* row = _d->makeRow(kind);
        if (!row)
            return;
        row->hide();
        // Styled now: polishing a row and its children is much of what a new row costs.
        row->ensurePolished();
        spare.push_back(row);
    }
}

void KeyedList::focusInEvent(QFocusEvent*) {}

void KeyedList::focusOutEvent(QFocusEvent*) {}

bool KeyedList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint && _d->backgroundFill) {
        QPainter painter(viewport());
        painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), _d->backgroundFill());
    }
    if (event->type() == QEvent::Show)
        followBottomBand();
    if (event->type() == QEvent::Resize) {
        _d->readBottomBand();
        if (_d->inLayout)
            _d->resizedInLayout = true;
        else
            _d->layout();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void KeyedList::scrollContentsBy(int, int)
{
    if (_d->inLayout)
        return;
    // The user scrolled: what is now at the top becomes the anchor.
    const qint64 before = _d->y;
    _d->y = verticalScrollBar()->value();
    // Rows on screen move with their pixels (a blit); only the strip uncovered
    // is painted. Rows the layout then places differently are moved again.
    const qint64 delta = before - _d->y;
    if (delta != 0 && std::abs(delta) < viewport()->height())
        viewport()->scroll(0, static_cast<int>(delta));
    _d->anchor.clear();
    if (!_d->keys.empty()) {
        const int i = _d->heights.indexAt(_d->y);
        _d->anchor.push_back(Impl::AnchorEntry{_d->keys[static_cast<size_t>(i)], _d->heights.top(i) - _d->y});
    }
    _d->setAtBottom(_d->y >= _d->maxOffset() - kKeyedListBottomSlack);
    _d->layout();
}

bool KeyedList::eventFilter(QObject* watched, QEvent* event)
{
    if (_d && event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
        const QString key = _d->keyOfRow.value(static_cast<QWidget*>(watched));
        const int i = key.isEmpty() ? -1 : _d->indexOfKey(key);
        if (i >= 0 && _d->delegate && !_d->inLayout) {
            const int h = std::max(0, _d->delegate->measureRow(static_cast<QWidget*>(watched), key,
                                                               _d->currentWidth()));
            if (h != _d->heights.at(i)) {
                _d->measuredEpoch[static_cast<size_t>(i)] = 0;
                _d->queueLayout();
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace tolvik
