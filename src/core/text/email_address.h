#pragma once

#include <QString>

namespace tolvik {

// The one test of whether typed text is an e-mail address: the whole text is
// "x@y.z" where no part holds an "@" or white space (Unicode white space, so
// U+00A0 counts). Not trimmed here: callers trim and lower-case as they need.
bool isEmailAddress(const QString& text);

} // namespace tolvik
