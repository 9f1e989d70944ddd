#pragma once

#include "providers/linked_work/beside_chat.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// Wraps the window's primary view so a task, goal or document shown in a
// linked column can become the primary page in place, and go back to the
// column it came from when that page is left. Descendants reach it through
// `maybeOf` without subscribing.
class HostedPrimary : public QWidget
{
public:
    // Builds the primary page of a promoted item; `leave` returns from it. Null keeps the wrapped view.
    using HostedView = std::function<QWidget*(const LinkedColumnItem& item, std::function<void()> leave)>;
    // Shows a left item again in the side column of the room it came from.
    using BackToRoom = std::function<void(const QString& roomId, const LinkedColumnItem& item)>;

    HostedPrimary(QString hostKey, QWidget* child, HostedView hostedView, BackToRoom backToRoom,
                  QWidget* parent = nullptr);
    ~HostedPrimary() override;

    // Another wrapped view under another key forgets every promoted page and pending item.
    void setChild(QString hostKey, QWidget* child);
    const QString& hostKey() const { return _hostKey; }
    QWidget* child() const { return _child; }

    // Promotes `item` (left from the column of `from`); `pending` waits for the new page's column.
    // False, changing nothing, for an item that is never a page.
    bool host(const QString& from, const LinkedColumnItem& item, std::optional<LinkedColumnItem> pending = std::nullopt);
    // Removes and answers the item waiting for the page of `key`.
    std::optional<LinkedColumnItem> takePending(const QString& key);
    // Leaves the newest promoted page; its item waits in the column it came from.
    void leave();

    int depth() const { return static_cast<int>(_stack.size()); }
    // The promoted page shown, or null while the wrapped view shows.
    QWidget* hostedView() const { return _hosted; }

    static HostedPrimary* maybeOf(const QWidget* context);

private:
    struct Entry
    {
        QString from;
        LinkedColumnItem item;
    };

    void rebuild();

    QString _hostKey;
    QPointer<QWidget> _child;
    HostedView _hostedView;
    BackToRoom _backToRoom;
    QList<Entry> _stack;
    QHash<QString, LinkedColumnItem> _pending;
    QPointer<QWidget> _hosted;
};

// The scope the column items look up: the wrapper itself.
using HostedPrimaryScope = HostedPrimary;

} // namespace tolvik
