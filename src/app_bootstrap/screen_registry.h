#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace tolvik {

// Named screens that can be built on their own with fixture data, for
// screenshots and for looking at a screen without a backend.
class ScreenRegistry
{
public:
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    // The process-wide registry, with the built-in screens registered. The program adds the
    // galleries and fixture screens (`galleryScreens()`) for --screenshot and --list-screens.
    static ScreenRegistry& instance();

    // Adds or replaces a screen.
    void add(const QString& name, Factory factory);
    bool contains(const QString& name) const;
    // Sorted by name.
    QStringList names() const;
    // A new instance of the screen, or nullptr for an unknown name.
    std::unique_ptr<QWidget> create(const QString& name) const;

private:
    std::map<QString, Factory> _factories;
};

// Registers the app's own windows (the main window and its start-up states).
void registerBuiltInScreens(ScreenRegistry& registry);

} // namespace tolvik
