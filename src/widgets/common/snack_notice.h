#pragma once

#include "widgets/common/snack_bar.h"

#include <functional>

class QString;
class QWidget;

namespace tolvik {

// How a screen shows a short notice: through the `notice` its host or test
// injected, else in the snack bar nearest to `where`. `replaceShown` drops what
// the bar shows and has queued first.
using NoticeSink = std::function<void(const QString& text, int ms)>;
void showSnackNotice(const QWidget* where, const NoticeSink& notice, const QString& text, int ms,
                     SnackBarTone tone = SnackBarTone::plain, bool replaceShown = false);

} // namespace tolvik
