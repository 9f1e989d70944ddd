#include "widgets/common/snack_notice.h"

#include "widgets/common/snack_bar_host.h"

namespace tolvik {

void showSnackNotice(const QWidget* where, const NoticeSink& notice, const QString& text, int ms, SnackBarTone tone,
                     bool replaceShown)
{
    if (notice) {
        notice(text, ms);
        return;
    }
    SnackBarHost* host = where ? SnackBarHost::forWidget(where) : nullptr;
    if (!host)
        return;
    if (replaceShown)
        host->clear();
    SnackBarRequest request;
    request.text = text;
    request.durationMs = ms;
    request.tone = tone;
    host->show(std::move(request));
}

} // namespace tolvik
