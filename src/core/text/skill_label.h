#pragma once

#include <QString>

namespace tolvik {

// A skill key as people read it: split at "_", each word with its first letter in upper case.
QString skillTagLabel(const QString& skillKey);

} // namespace tolvik
