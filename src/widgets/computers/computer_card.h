#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class ComputerCommands;

// The repositories registered on a computer, with their add form for an administrator.
class ComputerRepositorySection : public QWidget
{
    Q_OBJECT

public:
    ComputerRepositorySection(Json entry, bool administers, ComputerCommands& commands, QWidget* parent = nullptr);

    void setEntry(Json entry, bool administers);
    bool formOpen() const { return _formOpen; }
    bool isBusy() const { return _busy; }
    QString pathText() const { return _path; }
    QString nameText() const { return _name; }
    void setFormOpen(bool open);

private:
    void rebuild();
    void run(std::function<QCoro::Task<void>()> change);
    [[nodiscard]] static QCoro::Task<void> runChange(QPointer<ComputerRepositorySection> self,
                                                     std::function<QCoro::Task<void>()> change);
    void updateAddButton();

    Json _entry;
    bool _administers;
    ComputerCommands* _commands;
    bool _formOpen = false;
    bool _busy = false;
    QString _path;
    QString _name;
    QVBoxLayout* _column;
    AppButton* _addButton = nullptr;
};

// One of the user's own computers: whether it is connected, what it can do, what needs fixing,
// a waiting host update, and for its administrator rename, update, rotation, shell access,
// revoking and repositories. Every change goes through the commands; the card rebuilds from the
// entry it is given next.
class ComputerCard : public QWidget
{
    Q_OBJECT

public:
    ComputerCard(Json entry, ComputerCommands& commands, QWidget* parent = nullptr);

    void setEntry(Json entry);
    const Json& entry() const { return _entry; }
    QString computerId() const;
    bool isExpanded() const { return _expanded; }
    bool isBusy() const { return _busy; }
    bool isEditingName() const { return _editingName; }
    void setExpanded(bool expanded);
    void startEditingName();
    ComputerRepositorySection* repositories() const { return _repositories; }

    // The texts of the confirmations, as asked.
    static QString updateConfirmText(const Json& update);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString displayName() const;
    void rebuild();
    QWidget* buildDetails();
    void rename();
    void act(std::function<QCoro::Task<void>()> change, std::optional<QString> success);
    [[nodiscard]] static QCoro::Task<void> runAct(QPointer<ComputerCard> self, std::function<QCoro::Task<void>()> change,
                                                  std::optional<QString> success);
    [[nodiscard]] static QCoro::Task<void> confirmUpdate(QPointer<ComputerCard> self, Json update);
    [[nodiscard]] static QCoro::Task<void> confirmRevoke(QPointer<ComputerCard> self);

    Json _entry;
    ComputerCommands* _commands;
    bool _expanded = false;
    bool _busy = false;
    bool _editingName = false;
    std::optional<QString> _nameText;
    QVBoxLayout* _column;
    ComputerRepositorySection* _repositories = nullptr;
    AppInput* _renameField = nullptr;
};

} // namespace tolvik
