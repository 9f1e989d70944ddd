#pragma once

#include "widgets/common/snack_bar_host.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tolvik {

// The words of a notice that a change of the user's did not land and offers its text.
inline constexpr char kKeptTextCopyLabel[] = "Copy my version";
inline constexpr char kKeptTextCopied[] = "Your version is on the clipboard";
inline constexpr char kKeptTextCopyFailed[] = "Could not copy \u2014 select the text in the editor";

// Puts `text` on the clipboard; whether the clipboard holds it now.
bool copyKeptTextToClipboard(const QString& text);

// The notice of a change that did not land, with "Copy my version" putting `kept` on the
// clipboard; `told` then hears whether it did (the notice's owner says so its own way).
SnackBarRequest keptTextSnackRequest(const QString& message, const QString& kept, qint64 durationMs,
                                     std::function<void(bool copied)> told);

// Shows that notice in `host`; the copy is told in the same host. Gives the bar's id; 0 without a host.
quint64 showKeptTextSnackBar(SnackBarHost* host, const QString& message, const QString& kept, qint64 durationMs);

} // namespace tolvik
