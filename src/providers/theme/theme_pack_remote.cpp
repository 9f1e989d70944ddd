#include "providers/theme/theme_pack_remote.h"

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

namespace tolvik {
namespace {

std::shared_ptr<ThemePackRemote>& themePackRemoteSlot()
{
    static std::shared_ptr<ThemePackRemote> remote;
    return remote;
}

} // namespace

ThemePackRemote::~ThemePackRemote() = default;

Json ThemePackRemote::body(const QString& id)
{
    Json out = Json::object();
    out["theme_pack"] = id;
    return out;
}

std::shared_ptr<ThemePackRemote> installedThemePackRemote()
{
    return themePackRemoteSlot();
}

void installThemePackRemote(std::shared_ptr<ThemePackRemote> remote)
{
    themePackRemoteSlot() = std::move(remote);
}

} // namespace tolvik
