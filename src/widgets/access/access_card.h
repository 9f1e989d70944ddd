#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QStringList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace tolvik {

class AddAccessSheet;
class AnchoredMenuController;
class KeyedList;
class UserStatuses;

// Sections with labels under a header, or one flat list cut to 8 rows.
enum class AccessCardLayout { Card, Roster };
// "AccessCardLayout.card", "AccessCardLayout.roster".
QString accessCardLayoutText(AccessCardLayout layout);

struct AccessCardConfig
{
    using MenuExtras = std::function<QList<QWidget*>(AnchoredMenuController&)>;
    using Builder = std::function<QWidget*()>; // a fresh control on every redraw

    QString subjectName;
    QList<AccessSection> sections;
    QList<AccessLevelOption> levelOptions;
    std::function<QCoro::Task<QList<AccessCandidate>>(QString)> search;
    std::function<QCoro::Task<void>(AccessCandidate, AccessLevel)> add;
    std::function<QCoro::Task<void>(AccessRow, AccessLevel)> setLevel;
    std::function<QCoro::Task<void>(AccessRow)> remove;
    std::optional<QString> subtitle;
    bool canAdd = false;
    // A text: removing asks first with it.
    std::function<std::optional<QString>(const AccessRow&)> removeConfirmation;
    std::function<QWidget*(const QList<AccessCandidate>&)> addControls;
    std::function<QWidget*(const AccessRow&)> trailingFor;
    std::function<MenuExtras(const AccessRow&)> menuExtrasFor;
    Builder emptyView;
    Builder suggested;
    QString title;
    QString addLabel;
    Builder tableHeader; // present: table mode
    std::function<QWidget*(const AccessRow&)> cellsFor;
    std::function<std::optional<QString>(const AccessRow&)> captionFor;
    AccessCardLayout layout = AccessCardLayout::Card;
    // The rows' presence as the window's holders tell it; none: no presence.
    UserStatuses* presence = nullptr;
    // Ids of rows whose trailing, cells, caption or menu may differ from the previous
    // configuration's while their AccessRow did not; none: any row's may. A row whose
    // AccessRow changed is drawn again either way.
    std::optional<QSet<QString>> extrasChanged;
    // The rows stand in a list as high as they are up to this, past which it scrolls within.
    int listMaxHeight = 560;
};

// Points a card's search, add, level and remove operations at the owner's
// `candidates`, `add`, `setLevel` and `remove`, for as long as the owner lives.
template <typename Owner>
void bindAccessCardOperations(AccessCardConfig& config, QPointer<Owner> owner)
{
    config.search = [owner](QString query) -> QCoro::Task<QList<AccessCandidate>> {
        if (!owner)
            co_return QList<AccessCandidate>{};
        co_return co_await owner->candidates(std::move(query));
    };
    config.add = [owner](AccessCandidate candidate, AccessLevel level) -> QCoro::Task<void> {
        if (owner)
            co_await owner->add(std::move(candidate), level);
    };
    config.setLevel = [owner](AccessRow row, AccessLevel level) -> QCoro::Task<void> {
        if (owner)
            co_await owner->setLevel(std::move(row), level);
    };
    config.remove = [owner](AccessRow row) -> QCoro::Task<void> {
        if (owner)
            co_await owner->remove(std::move(row));
    };
}

// Who has access to something, grouped in sections; runs its owner's
// operations per row with a busy state and a failure text, and opens the
// add sheet. Knows nothing of grants, rooms or groups. Only the rows in view
// are built; a change draws again only the rows it touched.
class AccessCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRosterCut = 8;

    explicit AccessCard(AccessCardConfig config, QWidget* parent = nullptr);

    // A rebuilt configuration; the add sheet sees its rows one turn later.
    void setConfig(AccessCardConfig config);
    const AccessCardConfig& config() const { return _config; }
    // What the add sheet watches.
    const QList<AccessRow>& rows() const { return _rows; }
    bool isBusy(const QString& rowId) const { return _busy.contains(rowId); }
    std::optional<QString> error(const QString& rowId) const;
    bool showsAll() const { return _showAll; }
    void showAll();

    void openAddSheet();
    [[nodiscard]] QCoro::Task<void> setLevel(AccessRow row, AccessLevel level);
    // Asks first when the owner gives a confirmation text.
    [[nodiscard]] QCoro::Task<void> removeRow(AccessRow row);

    // The list the rows and section labels stand in.
    KeyedList* list() const { return _list; }
    // The list's key of a row in a section.
    static QString rowKey(const QString& sectionKey, const QString& rowId);

Q_SIGNALS:
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;
    // One line of the list: a section's label (row -1) or one of its rows.
    struct Entry
    {
        qsizetype section = 0;
        qsizetype row = -1;
    };

    QList<AccessRow> configRows() const;
    [[nodiscard]] QCoro::Task<void> runUnder(QString rowId, std::function<QCoro::Task<void>()> operation);
    // Draws the card around the rows again and gives the list its keys; `previous` is the
    // configuration the live rows were drawn from (none: draw every live row again).
    void render(const AccessCardConfig* previous = nullptr);
    void redrawRow(const QString& rowId);
    QWidget* buildHeader();
    QWidget* buildSectionLabel(const AccessSection& section);
    QWidget* buildTile(const QString& sectionKey, const AccessRow& row);
    QWidget* contentFor(const QString& key);

    AccessCardConfig _config;
    QList<AccessRow> _rows;
    QSet<QString> _busy;
    QMap<QString, QString> _errors;
    bool _showAll = false;
    bool _desktop = true;
    QVBoxLayout* _outer = nullptr;
    QWidget* _body = nullptr;
    // The parts around the list, made again on each render.
    QVBoxLayout* _above = nullptr;
    QVBoxLayout* _below = nullptr;
    QVBoxLayout* _lead = nullptr;
    std::optional<AccessCardLayout> _bodyLayout;
    KeyedList* _list = nullptr;
    std::vector<Entry> _entries;
    QHash<QString, int> _entryAt;
    QStringList _keys;
    QList<QPointer<AddAccessSheet>> _sheets;
};

} // namespace tolvik
