#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class ComputerCommands;
class ComputerCard;
class ComputersNotifier;
class StateContainer;

// "Your computers": the machines the user enrolled, one card each, "Connect" to enrol another,
// a pull at the top to refresh, and the enrolment panel opened by an "?enroll=" link.
class ComputersSection : public QWidget
{
    Q_OBJECT

public:
    // `go` moves the window's router (the link's parameter is taken off the location).
    ComputersSection(StateContainer& state, std::function<void(const QString&)> go, QWidget* parent = nullptr);
    ~ComputersSection() override;

    AppButton* connectButton() const { return _connect; }
    QList<ComputerCard*> cards() const;
    // The enrolment code ids this page opened the panel for.
    const QSet<QString>& openedCodes() const { return _opened; }
    void refresh();
    // Opens the enrolment panel (for a link's code id, or for the personal team).
    void openEnrollment(std::optional<QString> codeId);

    // The location without its "enroll" parameter, the others kept in their order.
    static QString withoutEnrollParameter(const QString& location);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void bindStore();
    void userMayHaveChanged();
    void redraw();
    void openEnrollmentLink();
    std::optional<QString> personalTeam() const;

    StateContainer* _state;
    std::function<void(const QString&)> _go;
    QPointer<ComputersNotifier> _store;
    std::unique_ptr<ComputerCommands> _commands; // the cards' view of the store
    QMetaObject::Connection _storeConnection;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    AppButton* _connect = nullptr;
    QHash<QString, QPointer<ComputerCard>> _cards;
    QStringList _order;
    QSet<QString> _opened;
    std::optional<QString> _lastUser;
    bool _started = false;
    int _pull = 0;
};

} // namespace tolvik
