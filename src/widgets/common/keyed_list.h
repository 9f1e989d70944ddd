#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// Makes, fills and measures the row widgets of a KeyedList. Rows are recycled:
// a row made for one key may later be bound to another key of the same kind, so
// bindRow must set everything the row shows and unbindRow must drop per-key state.
// Both can run inside Qt's show of the list or of a widget above it (a pending
// resize lays the list out), while Qt walks a copy of that widget's children:
// they must not delete at once an object a widget holds as a child; hide and
// deleteLater it, or keep per-row objects under a plain QObject.
class KeyedListDelegate
{
public:
    virtual ~KeyedListDelegate() = default;

    // Rows are only reused between keys of the same kind.
    virtual QString rowKind(const QString& key) const;
    virtual QWidget* createRow(const QString& kind, QWidget* parent) = 0;
    virtual void bindRow(QWidget* row, const QString& key) = 0;
    // Called before a row goes back to the pool or is destroyed.
    virtual void unbindRow(QWidget* row, const QString& key);
    // Height of a bound row at `width`. Default: heightForWidth, else sizeHint.
    virtual int measureRow(QWidget* row, const QString& key, int width) const;
    // Height assumed for a row that has not been built yet.
    virtual int estimateHeight(const QString& key, int width) const;
    // The same for keys[position] of the list handed to setKeys: a delegate that
    // made that list can answer by place instead of looking the key up.
    virtual int estimateHeightAt(const QStringList& keys, qsizetype position, int width) const;
    // Every key's estimate for setKeys(keys, positions), appended to `out` in
    // order: a delegate that made the list can answer all at once.
    virtual void estimateHeightsAt(const QStringList& keys, int width, std::vector<int>& out) const;
};

// A virtualised list of interactive rows keyed by id. Row widgets exist only
// for the visible range plus a margin; a row keeps its widget (and so its
// focus, editors and other state) for as long as its key stays in that range,
// whatever happens to the keys around it. Rows that leave the range are
// recycled, except one holding the focus or kept alive by the caller.
//
// Heights vary per row: measured when a row is built, cached per key,
// measured again when the width changes or a row says its height changed.
// Changes keep what the user sees in place: rows inserted or removed above
// do not move the visible content, and with stickToBottom a view at the
// bottom stays at the bottom as rows are appended (with stickToTop a view at
// the top stays at the top as rows are put above, for newest-first lists).
//
// A scroll step blits the viewport, so only rows that show new pixels paint;
// rows should paint themselves cheaply (no style sheets of their own).
class KeyedList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class ScrollAlignment { Nearest, Top, Center, Bottom };
    Q_ENUM(ScrollAlignment)

    explicit KeyedList(QWidget* parent = nullptr);
    ~KeyedList() override;

    void setDelegate(std::unique_ptr<KeyedListDelegate> delegate);
    KeyedListDelegate* delegate() const;

    // Replaces the keys; kept keys keep their rows and heights. Repeated keys
    // are dropped after their first occurrence (keys are unique).
    void setKeys(const QStringList& keys);
    // The same, for a caller that already holds each key's position in `keys`
    // (keys unique): the list keeps that index instead of making its own, and
    // looks up only the old keys that were measured or are live (a kept key
    // never measured is estimated again, like a new one).
    // Positions that do not cover every key fall back to setKeys(keys).
    void setKeys(const QStringList& keys, const QHash<QString, int>& positions);
    // Inserts before `index` (clamped); keys already in the list are skipped.
    void insertKeys(int index, const QStringList& keys);
    void appendKeys(const QStringList& keys);
    void removeKeys(const QStringList& keys);
    // Moves a key so that it ends up at `toIndex` (clamped).
    void moveKey(const QString& key, int toIndex);
    // The data behind `key` changed: binds its row again and measures it.
    void keyChanged(const QString& key);
    // keyChanged for many keys with one layout pass.
    void keysChanged(const QStringList& keys);
    // The row's height may have changed: measures it again. Rows also report
    // this on their own when their layout asks for a new size.
    void rowHeightChanged(const QString& key);

    int count() const;
    QString keyAt(int index) const;
    int indexOf(const QString& key) const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    // While at the bottom, stay there as rows are added or grow.
    void setStickToBottom(bool stick);
    bool sticksToBottom() const;
    // While at the very top, stay there as rows are put above: a newest-first list shows what came.
    void setStickToTop(bool stick);
    bool isAtBottom() const;
    void scrollToBottom();
    // Brings the row into view; Nearest scrolls as little as possible.
    void scrollToKey(const QString& key, ScrollAlignment alignment = ScrollAlignment::Nearest);

    // A kept-alive row is not recycled when it leaves the visible range.
    void setKeepAlive(const QString& key, bool keep);
    bool isKeptAlive(const QString& key) const;

    // A solid background the list paints itself, read at each paint; none:
    // the viewport's own. For lists over a plain canvas: an opaque viewport
    // scrolls by moving its pixels, a see-through one repaints every row.
    void setBackgroundFill(std::function<QColor()> fill);

    // Pixels built beyond each edge of the viewport. A wider margin is built at once; a
    // narrower one takes hold at the next layout.
    void setOverscan(int pixels);
    int overscan() const;

    // Empty room scrolled past the last row, so the last row can come clear of a bar that floats
    // over the list's bottom edge. endPadding() is the room it has: at least the bottom band's.
    void setEndPadding(int pixels);
    int endPadding() const;
    // Reads the bottom band (kBottomBarBand, widgets/common/bottom_band.h) it reaches into again,
    // however late it was built: it reads it itself as it shows and resizes, the ancestor asks when
    // the band changes.
    void followBottomBand();

    // The live row of `key`, or nullptr when it has none.
    QWidget* rowForKey(const QString& key) const;
    QString keyForRow(const QWidget* row) const;
    // Keys that have a row widget, in list order.
    QStringList liveKeys() const;
    // The shown live row under a point of the viewport whose key starts with `prefix`, and its
    // box in viewport coordinates; none when no such row is there.
    struct RowHit
    {
        QString key;
        QRect box;
    };
    std::optional<RowHit> liveRowAt(QPoint viewportPos, QStringView prefix = {}) const;
    int liveRowCount() const;
    // Keys whose rows intersect the viewport, in list order.
    QStringList visibleKeys() const;
    // Where the row is (or would be) in viewport coordinates; null if no such key.
    QRect rowRect(const QString& key) const;
    int scrollOffset() const;
    qint64 contentHeight() const;
    // Row widgets the delegate has been asked to create so far.
    int createdRowCount() const;
    // Keys written into the key index so far, for tests that check what a change costs.
    qint64 keysIndexed() const;
    // Makes spare rows of `kind` (hidden, styled) until the pool holds `count`, so the first
    // screenful bound later reuses them; for idle time before a list is first filled.
    void prepareSpareRows(const QString& kind, int count);

Q_SIGNALS:
    void atBottomChanged(bool atBottom);
    // The rows' total height changed (keys, measurements or width), told once
    // per layout pass: for a list that sizes itself to its rows up to a cap.
    void contentHeightChanged(qint64 height);

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The list draws nothing by its focus (a row that shows focus paints it itself), so taking or
    // losing it repaints nothing: a click on a row gives the list focus, and Qt's own handling
    // would repaint every visible row.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeysWith(const QStringList& keys, const QHash<QString, int>* positions);
    struct Impl;
    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
