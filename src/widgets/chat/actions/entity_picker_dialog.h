#pragma once

#include "models/work/entity.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppInput;
class FilterPillRow;

// The items the picker lists, in their order: exactly the chosen kind when a
// chip is chosen, else the given kinds (all when none); then, when the search
// trimmed is not empty, those whose title or searchable text holds it in any case.
QList<Entity> entityPickerShownItems(const QList<Entity>& items, const QList<EntityType>& kinds,
                                     std::optional<EntityType> chosenKind, const QString& search);

// The sheet from which one task or document is picked to share into a room:
// a title and search hint by its single kind, kind chips when it has none,
// and the room's mentionable items. A failed load keeps what was shown and
// offers "Retry" instead of passing for an empty list.
class EntityPickerDialog : public QWidget
{
    Q_OBJECT

public:
    // Loads a room's mentionable items of the given kinds; throws on failure.
    using Loader = std::function<QCoro::Task<QList<Entity>>(QString roomId, QList<EntityType> kinds)>;

    // Without initial items the room's items are loaded through `loader` (none: the load fails and says so).
    EntityPickerDialog(QString roomId, QList<EntityType> kinds, QList<Entity> initialItems, Loader loader = {},
                       QWidget* parent = nullptr);
    ~EntityPickerDialog() override;

    // Opens the picker over the window of `context` (a sheet when narrow, a
    // dialog when desktop-wide); the tapped item, or none when it was dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<Entity>> show(QWidget* context, QString roomId,
                                                                 QList<EntityType> kinds, QList<Entity> initialItems,
                                                                 Loader loader = {});

    QString title() const;
    QString searchHint() const;
    bool hasSingleKind() const { return _kinds.size() == 1; }
    bool isLoading() const { return _loading; }
    // The last load's failure, until a load succeeds.
    std::optional<QString> loadError() const { return _error; }
    const QList<Entity>& items() const { return _items; }
    QList<Entity> shownItems() const;
    // "loading", "error", "empty" or "list": what the body shows.
    QString bodyShowing() const;
    // The empty state's title and help for this picker's kinds.
    QString emptyTitle() const;
    QString emptyHelp() const;

    void setSearch(const QString& text);
    // None: "All".
    void chooseKind(std::optional<EntityType> kind);
    AppInput* searchField() const { return _search; }
    FilterPillRow* kindChips() const { return _chips; }
    // Loads again (the "Retry" action).
    void reload();
    // Taps the shown row of this item id; false when it is not shown.
    bool tapItem(const QString& id);

    // Dark #FF9500 / light #9A3700 for task kinds, #34C759 / #006700 for document kinds.
    static QColor kindColor(EntityType type, bool dark);

Q_SIGNALS:
    void picked(const Entity& entity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> fetch();
    void rebuild();
    QWidget* makeRow(const Entity& entity);

    QString _roomId;
    QList<EntityType> _kinds;
    Loader _loader;
    QList<Entity> _items;
    bool _loading = false;
    std::optional<QString> _error;
    std::optional<EntityType> _chosenKind;
    QString _searchText;
    AliveToken _alive;

    QLabel* _title = nullptr;
    AppInput* _search = nullptr;
    FilterPillRow* _chips = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QString _showing;
};

} // namespace tolvik
