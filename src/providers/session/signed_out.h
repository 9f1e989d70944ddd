#pragma once

namespace tolvik {

// Fails a window's call made once its account (or the window) is gone: NotSignedInException,
// the failure every holder's call gives signed out.
[[noreturn]] void throwNotSignedIn();

} // namespace tolvik
