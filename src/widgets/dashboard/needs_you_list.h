#pragma once

#include "models/dashboard/needs_you_sections.h"

#include <QHash>
#include <QSet>
#include <QWidget>

namespace tolvik {

class KeyedList;

// The rows of the "Needs you" list in a virtualised list: group heads, section captions and items
// (done ones dimmed). Tells a pressed item by its id.
class NeedsYouList : public QWidget
{
    Q_OBJECT

public:
    explicit NeedsYouList(QWidget* parent = nullptr);
    ~NeedsYouList() override;

    // Rows whose content is unchanged keep their widgets; only changed keys bind again.
    void setRows(const QList<NeedsYouRow>& rows);
    void setSelectedId(const QString& itemId);
    // Item ids with an operation on the way, drawn busy.
    void setBusyIds(const QSet<QString>& ids);

    KeyedList* list() const { return _list; }
    const NeedsYouRow* rowFor(const QString& key) const;
    const QString& selectedId() const { return _selected; }

Q_SIGNALS:
    void itemPressed(const QString& itemId);

private:
    class Rows;
    friend class Rows;
    QList<NeedsYouRow> _rows;
    QHash<QString, qsizetype> _at;
    QString _selected;
    QSet<QString> _busy;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
