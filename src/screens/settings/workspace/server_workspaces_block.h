#pragma once

#include "models/teams/workspace_settings_records.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppSearchField;
class SettingsText;
class StateContainer;
class ServerWorkspaceRow;

// "₹1,234 of ₹5,000 spent this month - AI paused", or without a cap "₹5.50 spent this month".
QString workspaceSpendLine(const WorkspaceAiLimit& workspace);

// The Server page's workspaces: a search (300 ms after the last key), one
// row per workspace with its spend and monthly AI ceiling, and paging.
class ServerWorkspacesBlock : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kSearchDelayMs = 300;

    ServerWorkspacesBlock(StateContainer& state, QWidget* parent = nullptr);
    ~ServerWorkspacesBlock() override;

    AppSearchField* searchField() const { return _search; }
    ServerWorkspaceRow* row(const QString& workspaceId) const;

private:
    void onSearch(const QString& text);
    void render();

    QPointer<StateContainer> _state;
    AppSearchField* _search = nullptr;
    QVBoxLayout* _list = nullptr;
    QMap<QString, QPointer<ServerWorkspaceRow>> _rows;
    TimerHandle _debounce;
};

// One workspace: its name, spend line, the ceiling field and "Save". Typing
// is never overwritten by a refresh; a save that lowered the admins' own
// limit says so.
class ServerWorkspaceRow : public QWidget
{
    Q_OBJECT

public:
    ServerWorkspaceRow(StateContainer& state, WorkspaceAiLimit workspace, QWidget* parent = nullptr);
    ~ServerWorkspaceRow() override;

    void setWorkspace(const WorkspaceAiLimit& workspace);
    const WorkspaceAiLimit& workspace() const { return _workspace; }

    QLineEdit* ceilingEdit() const;
    AppButton* saveButton() const { return _saveButton; }
    bool canSave() const;
    bool isEdited() const { return _edited; }
    std::optional<QString> error() const { return _error; }
    std::optional<double> lowered() const { return _lowered; }
    QString spendText() const;
    QString loweredText() const;
    // Saves when saving is possible (the button and Return do this).
    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString stored() const;
    std::optional<double> amount() const;
    bool valid() const;
    void refresh();
    void layoutForWidth();
    [[nodiscard]] QCoro::Task<void> saveNow();

    QPointer<StateContainer> _state;
    WorkspaceAiLimit _workspace;
    bool _edited = false;
    bool _saving = false;
    std::optional<QString> _error;
    std::optional<double> _lowered;
    QBoxLayout* _line = nullptr;
    SettingsText* _name = nullptr;
    SettingsText* _spend = nullptr;
    SettingsText* _loweredLabel = nullptr;
    SettingsText* _errorLabel = nullptr;
    AppInput* _ceiling = nullptr;
    AppButton* _saveButton = nullptr;
};

} // namespace tolvik
