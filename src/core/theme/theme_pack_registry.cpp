#include "core/theme/theme_pack_registry.h"

#include "core/theme/built_in_theme_packs.h"

namespace tolvik {

ThemePackRegistry::ThemePackRegistry() = default;
ThemePackRegistry::~ThemePackRegistry() = default;

ThemePackRegistry& ThemePackRegistry::instance()
{
    static ThemePackRegistry registry;
    return registry;
}

std::optional<std::size_t> ThemePackRegistry::indexOf(const QString& id) const
{
    for (std::size_t i = 0; i < _packs.size(); ++i) {
        if (_packs[i]->id() == id)
            return i;
    }
    return std::nullopt;
}

void ThemePackRegistry::registerPack(std::unique_ptr<ThemePack> pack)
{
    if (!pack)
        return;
    if (const auto index = indexOf(pack->id()))
        _packs[*index] = std::move(pack); // the current index, if it was this one, now names the new pack
    else
        _packs.push_back(std::move(pack));
}

void ThemePackRegistry::registerBuiltIns()
{
    registerPack(std::make_unique<ModernThemePack>());
    registerPack(std::make_unique<GameOfLifeThemePack>());
    registerPack(std::make_unique<DegenThemePack>());
}

bool ThemePackRegistry::setCurrent(const QString& id)
{
    const auto index = indexOf(id);
    if (!index)
        return false;
    _current = index;
    return true;
}

const ThemePack& ThemePackRegistry::current()
{
    if (_current)
        return *_packs[*_current];
    const QString modern = QStringLiteral("modern");
    if (!indexOf(modern))
        registerPack(std::make_unique<ModernThemePack>());
    _current = indexOf(modern);
    return *_packs[*_current];
}

QStringList ThemePackRegistry::registeredIds() const
{
    QStringList ids;
    for (const auto& pack : _packs)
        ids.append(pack->id());
    return ids;
}

const ThemePack* ThemePackRegistry::find(const QString& id) const
{
    const auto index = indexOf(id);
    return index ? _packs[*index].get() : nullptr;
}

void ThemePackRegistry::resetForTesting()
{
    _current.reset();
    _packs.clear();
}

} // namespace tolvik
