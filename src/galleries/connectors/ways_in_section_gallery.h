#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QTemporaryDir;

namespace tolvik {

class Preferences;
class StateContainer;
class WaysInService;

// The "Ways in" section of a room, open, over an in-memory service, for
// screenshots. Looks: "webhooks" (a new webhook with its secret URL),
// "forms" and "intake" (the address picker).
class WaysInSectionGallery : public QWidget
{
public:
    explicit WaysInSectionGallery(QString look, QWidget* parent = nullptr);
    ~WaysInSectionGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _started = false;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<WaysInService> _service;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
