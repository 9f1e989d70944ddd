#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class ClientUpdateNotifier;
class UpdateRequiredScreen;

// Shows the application's content, and while this build is below the floor
// lays the "Update required" page over all of it: the content then takes no
// input and no keyboard focus. The page goes as soon as the floor drops.
class ClientUpdateGate : public QWidget
{
public:
    // Takes ownership of `content`.
    ClientUpdateGate(QWidget* content, ClientUpdateNotifier& notifier, QWidget* parent = nullptr);
    ~ClientUpdateGate() override;

    QWidget* content() const { return _content; }
    // Null until an update was first required.
    UpdateRequiredScreen* screen() const { return _screen; }
    bool isBlocking() const;

private:
    void showBlocking(bool required);

    QWidget* _content;
    UpdateRequiredScreen* _screen = nullptr;
    std::optional<QString> _updateUrl;
    QPointer<ClientUpdateNotifier> _notifier;
};

} // namespace tolvik
