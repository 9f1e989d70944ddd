#pragma once

#include "providers/linked_work/beside_chat.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// What a hosting page's linked column holds: the subject it serves, the
// user's show/hide choice (unset: the page's width decides) and the one item
// shown instead of the list. A page state keeps one for its life, so the
// choice and the item survive rebuilds of the page.
class LinkedColumnController final : public QObject
{
    Q_OBJECT

public:
    explicit LinkedColumnController(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& subjectKey() const { return _subjectKey; }
    std::optional<bool> visible() const { return _visible; }
    const std::optional<LinkedColumnItem>& item() const { return _item; }

    // Shows the item (the column opens with it).
    void open(LinkedColumnItem item);
    // Opens the column; tells only when it was not already chosen open.
    void show();
    // Hides the column and forgets the item.
    void close();
    // Back to the list; the show/hide choice stays. Nothing without an item.
    void back();
    // Serves `subjectKey`: another subject than the last starts unset and
    // empty; a pending item then shows at once. Never tells: it runs while the
    // page is being built.
    void visit(const QString& subjectKey, std::optional<LinkedColumnItem> pending = std::nullopt);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _subjectKey;
    std::optional<bool> _visible;
    std::optional<LinkedColumnItem> _item;
};

// The width an inline linked column takes at the window's right edge, and the
// page that put it there; the main layout keeps the assistant bar clear of it.
struct LinkedColumnInset
{
    const void* owner = nullptr;
    double width = 0;
    bool operator==(const LinkedColumnInset&) const = default;
};

extern const Provider<ValueNotifier<std::optional<LinkedColumnInset>>> linkedColumnInsetProvider;

} // namespace tolvik
