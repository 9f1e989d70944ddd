#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class ThemePack;

// Knows the theme packs by id and holds the current one. Every accessor of
// the design system resolves the current pack through it at call time.
// UI thread only. The registry notifies nobody: the theme state does.
class ThemePackRegistry
{
public:
    ThemePackRegistry();
    ~ThemePackRegistry();
    ThemePackRegistry(const ThemePackRegistry&) = delete;
    ThemePackRegistry& operator=(const ThemePackRegistry&) = delete;

    // The process-wide registry.
    static ThemePackRegistry& instance();

    // Stores the pack under its id; a pack registered again under the same id
    // replaces the stored one in its old place.
    void registerPack(std::unique_ptr<ThemePack> pack);
    // Modern, Game of Life and Degen, in that order.
    void registerBuiltIns();

    // Makes the pack with that id current; false (and nothing changes) when
    // no such pack is registered.
    bool setCurrent(const QString& id);
    // The current pack. Before any selection this is "modern", registered on
    // the spot when missing, so every accessor works before the theme state runs.
    const ThemePack& current();

    QStringList registeredIds() const;
    const ThemePack* find(const QString& id) const;
    int count() const { return static_cast<int>(_packs.size()); }

    // Forgets every pack and the selection.
    void resetForTesting();

private:
    std::optional<std::size_t> indexOf(const QString& id) const;

    std::vector<std::unique_ptr<ThemePack>> _packs;
    std::optional<std::size_t> _current;
};

} // namespace tolvik
