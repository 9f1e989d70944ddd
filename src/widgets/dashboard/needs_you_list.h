#pragma once

#include "models/dashboard/needs_you_sections.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QSet>
#include <QWidget>

namespace tolvik {

class KeyedList;

// The tint of an item's kind: decide in the accent blue, unblock red, answer orange, review green,
// look neutral, start purple.
QColor attentionKindTint(AttentionKind kind);

// The rows of the "Needs you" list in a virtualised list: group heads, section captions and items
// (done ones dimmed) with their second line, and under a row its failure with "Retry", "Bring back
// now" for a put-off item, or "Undo" for an undoable done one. Tells presses by item id.
class NeedsYouList : public QWidget
{
    Q_OBJECT

public:
    explicit NeedsYouList(QWidget* parent = nullptr);
    ~NeedsYouList() override;

    // Rows whose content is unchanged keep their widgets; only changed keys bind again.
    void setRows(const QList<NeedsYouRow>& rows);
    void setSelectedId(const QString& itemId);
    // Item ids with an operation on the way: their buttons wait.
    void setBusyIds(const QSet<QString>& ids);
    // Item id -> the sentence of its last failed operation.
    void setFailures(const QHash<QString, QString>& failures);
    // Inside another scroll view: as tall as its rows, building them all, scrolling not by itself.
    void setEmbedded(bool embedded);
    // The time the second lines are worded against.
    void setNow(Instant now) { _now = now; }
    // While a further page loads: a spinner row at the end.
    void setLoadingMore(bool loading);
    static constexpr int kNearEndPixels = 400;
    static QString loadingMoreKey() { return QStringLiteral("loading:more"); }

    KeyedList* list() const { return _list; }
    const NeedsYouRow* rowFor(const QString& key) const;
    const QString& selectedId() const { return _selected; }
    // The second line of an item row, and its action button's label ("" for none), when built.
    QString metaOf(const QString& key) const;
    QWidget* actionButtonOf(const QString& key) const;

Q_SIGNALS:
    void itemPressed(const QString& itemId);
    void bringBackPressed(const QString& itemId);
    void undoPressed(const QString& itemId);
    void retryPressed(const QString& itemId);
    // Scrolled to within kNearEndPixels of the end: time for the next page.
    void scrolledNearEnd();
    // Once the rows are handed in and laid out, the last one is built (or there are none).
    void builtToEnd();

private:
    class Rows;
    friend class Rows;
    QStringList changedItemKeys(const QSet<QString>& ids) const;
    void tellIfBuiltToEnd();

    QList<NeedsYouRow> _rows;
    QHash<QString, qsizetype> _at;
    QString _selected;
    QSet<QString> _busy;
    QHash<QString, QString> _failures;
    bool _grouped = false;
    bool _embedded = false;
    bool _loadingMore = false;
    bool _endCheckQueued = false;
    Instant _now;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
