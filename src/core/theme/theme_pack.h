#pragma once

#include "core/theme/brightness.h"
#include "core/theme/theme_pack_colors.h"
#include "core/theme/theme_pack_records.h"

#include <QString>

namespace tolvik {

// The words for one navigation section.
struct NavLabel
{
    QString singular; // one item
    QString plural;   // the section title and the navigation caption

    bool operator==(const NavLabel&) const = default;
};

struct NavLabels
{
    NavLabel dashboard;
    NavLabel tasks;     // route "/tasks"
    NavLabel chats;     // "/chats"
    NavLabel library;   // "/documents"
    NavLabel community; // "/team"
    NavLabel store;
    NavLabel wallet;    // "/wallet"
    NavLabel teams;

    bool operator==(const NavLabels&) const = default;
};

// A named, complete set of design values. Every member is constant per pack.
class ThemePack
{
public:
    virtual ~ThemePack();

    // The key used by the registry, the preferences and the backend.
    virtual QString id() const = 0;
    // What a pack picker shows.
    virtual QString name() const = 0;
    virtual const NavLabels& navLabels() const = 0;
    virtual const ThemePackColors& colors(Brightness brightness) const = 0;
    virtual const ThemePackSpacing& spacing() const = 0;
    virtual const ThemePackTypography& typography() const = 0;
    virtual const ThemePackGlass& glass() const = 0;

protected:
    ThemePack() = default;
};

} // namespace tolvik
