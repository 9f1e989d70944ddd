#pragma once

#include "models/teams/team_writes.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace tolvik {

class AppInput;
class AppMenuField;
struct Team;

// "fra" reads "fra - Frankfurt, DE"; an unknown code is shown as it is.
QString workspaceServerRegionLabel(const QString& code);
// Twenty asterisks and the last four characters (the whole token when it is that short).
QString workspaceServerMaskedToken(const QString& token);
// "online" and "configured" count as running.
bool workspaceServerRunning(const QString& status);
// "anthropic / default": the provider choice, then the model name.
QString workspaceServerModelLine(const Team& team);

// What the credit bar shows for a number of server credits.
struct WorkspaceServerCredits
{
    double fraction = 0; // of 1000, clamped to 0..1
    bool depleted = false;
    bool low = false;
};
WorkspaceServerCredits workspaceServerCredits(qint64 credits);

// The changes the two dialogs send: blanks are left out.
ServerConfigChanges workspaceServerModelChanges(const QString& provider, const QString& name);
ServerConfigChanges workspaceServerCharacterChanges(const QString& name, const QString& prompt);

// A label with its value, and copy or edit actions. Side by side from 380
// points, else the label above the value.
class WorkspaceServerConfigRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 380;

    struct Options
    {
        QString label;
        QString value;
        std::optional<QString> copyValue; // none: the shown value
        bool copyable = false;
        std::function<void()> onEdit;
    };

    explicit WorkspaceServerConfigRow(Options options, QWidget* parent = nullptr);

    bool isStacked() const { return _stacked; }
    // Puts the copy value on the clipboard and says "Copied".
    void copy();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);

    Options _options;
    QBoxLayout* _layout;
    QWidget* _label;
    QWidget* _value;
    QWidget* _actions = nullptr;
    bool _stacked = false;
};

// The credits as a number, an icon, "DEPLETED" when none are left, and a thin bar.
class WorkspaceServerCreditBar : public QWidget
{
public:
    explicit WorkspaceServerCreditBar(qint64 credits, QWidget* parent = nullptr);
    const WorkspaceServerCredits& level() const { return _level; }
    QColor color() const;

private:
    WorkspaceServerCredits _level;
};

// "AI Model": the provider and an optional model name.
class WorkspaceServerModelDialog : public QDialog
{
public:
    WorkspaceServerModelDialog(const Team& team, QWidget* parent = nullptr);
    AppMenuField* provider() const { return _provider; }
    AppInput* name() const { return _name; }
    ServerConfigChanges changes() const;

private:
    AppMenuField* _provider;
    AppInput* _name;
};

// "AI Character": a name and a system prompt.
class WorkspaceServerCharacterDialog : public QDialog
{
public:
    WorkspaceServerCharacterDialog(const Team& team, QWidget* parent = nullptr);
    AppInput* name() const { return _name; }
    AppInput* prompt() const { return _prompt; }
    ServerConfigChanges changes() const;

private:
    AppInput* _name;
    AppInput* _prompt;
};

// What the server page needs from the settings section that holds its state.
struct WorkspaceServerPageInputs
{
    bool provisioning = false;
    QString provisioningStatus;
    bool busy = false;
    bool isOwner = false;
    std::optional<QString> token;
    std::function<void()> provision;
    std::function<void(bool running)> startOrStop;
    std::function<void()> editCharacter;
    std::function<void()> editModel;
    std::function<void()> destroy;
};

// The provisioning card without a server address, else the server card.
QWidget* buildWorkspaceServerPage(const Team& team, const WorkspaceServerPageInputs& inputs, QWidget* parent);

} // namespace tolvik
