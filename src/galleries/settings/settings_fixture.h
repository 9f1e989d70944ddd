#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class SettingsScreen;
struct SettingsRegistryInputs;

// The settings screen on fixture data (a signed-in user, canned preferences
// and sharing summary, Privacy open), for screenshots; nothing goes remote.
// The wide form shows the section sidebar beside the screen.
class SettingsFixture : public QWidget
{
public:
    explicit SettingsFixture(bool narrow, QWidget* parent = nullptr);
    ~SettingsFixture() override;

    SettingsScreen* screen() const { return _screen; }
    QWidget* sidebar() const { return _sidebar; }

private:
    void showSidebar(const QString& subFeature);

    struct Parts;
    std::unique_ptr<Parts> _parts;
    std::unique_ptr<SettingsRegistryInputs> _registry;
    SettingsScreen* _screen = nullptr;
    QWidget* _sidebarSlot = nullptr;
    QWidget* _sidebar = nullptr;
};

} // namespace tolvik
