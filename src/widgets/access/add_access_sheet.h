#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AddAccessSheet;
class AddAccessStep;

struct AddAccessSheetConfig
{
    QString subjectName;
    QList<AccessLevelOption> levelOptions;
    QList<AccessRow> rows; // the owner's rows; later ones through setRows
    std::function<QCoro::Task<QList<AccessCandidate>>(QString)> search;
    std::function<QCoro::Task<void>(AccessCandidate, AccessLevel)> add;
    std::function<QCoro::Task<void>(AccessRow, AccessLevel)> setLevel;
    std::function<QCoro::Task<void>(AccessRow)> remove;
    std::function<QWidget*(const QList<AccessCandidate>&)> addControls;
    // Lets the owner keep the rows current (setRows) while the sheet lives.
    std::function<void(AddAccessSheet&)> attach;
};

// The add step in a sheet of its own, for the access card: each pick adds at
// the usual level; the last added one gets a banner with its level and undo.
class AddAccessSheet : public QWidget
{
public:
    explicit AddAccessSheet(AddAccessSheetConfig config, QWidget* parent = nullptr);

    void setRows(QList<AccessRow> rows);
    AddAccessStep* step() const { return _step; }
    const std::optional<AccessCandidate>& lastAdded() const { return _lastAdded; }
    bool isBusy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }

    [[nodiscard]] QCoro::Task<void> changeLevel(AccessLevel level);
    [[nodiscard]] QCoro::Task<void> undo();

private:
    std::optional<AccessRow> addedRow() const;
    void refresh();
    [[nodiscard]] QCoro::Task<void> write(std::function<QCoro::Task<void>()> operation, bool forgetAfter);

    AddAccessSheetConfig _config;
    AddAccessStep* _step = nullptr;
    std::optional<AccessCandidate> _lastAdded;
    bool _lastAddedListed = false; // the owner's rows have held it since it was added
    bool _busy = false;
    std::optional<QString> _error;
};

// Opens the sheet titled "Add people, groups or agents" (bottom sheet on
// narrow windows, side sheet otherwise); completes when it closes.
[[nodiscard]] QCoro::Task<void> showAddAccessSheet(QWidget* context, AddAccessSheetConfig config);

} // namespace tolvik
