#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class SettingsScreen;

// The settings screen on fixture data (a signed-in user, canned preferences
// and sharing summary, Privacy open), for screenshots; nothing goes remote.
class SettingsFixture : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsFixture(bool narrow, QWidget* parent = nullptr);
    ~SettingsFixture() override;

    SettingsScreen* screen() const { return _screen; }

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    SettingsScreen* _screen = nullptr;
};

} // namespace tolvik
