#pragma once

#include <QString>

namespace tolvik {

// The release the shipped update feed describes.
struct AppcastVersionInfo
{
    QString version;
    QString build;
    QString description;

    bool operator==(const AppcastVersionInfo&) const = default;
};

} // namespace tolvik
