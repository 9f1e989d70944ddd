#include "widgets/documents/analysis_progress_dialog.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/time/clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kSelfCloseMs = 3000;
const char* const kCoverName = "analysisProgressDialog";

// The dimmed cover with the card in its middle; it keeps the keyboard so Escape goes nowhere.
class AnalysisProgressCover final : public QWidget
{
public:
    AnalysisProgressCover()
    {
        setObjectName(QString::fromLatin1(kCoverName));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        _card = new QWidget(this);
        auto* inner = new QVBoxLayout(_card);
        inner->setContentsMargins(28, 24, 28, 24);
        inner->setSpacing(12);
        inner->addWidget(new AppSpinner(AppSpinnerSize::md, _card), 0, Qt::AlignHCenter);
        auto* title = new ThemedLabel(
            QStringLiteral("Call Analysis in Progress"),
            [] { return AppleTypography::role(AppleTypography::bold(), 18).toFont(); },
            [] { return currentTokens().color(ColorRole::TextPrimary); }, _card);
        title->setObjectName(QStringLiteral("analysisProgressTitle"));
        title->setAlignment(Qt::AlignCenter);
        auto* text = new ThemedLabel(
            QStringLiteral("Analyzing call recording...\nThis may take a few moments."),
            [] { return AppleTypography::role(AppleTypography::regular(), 14).toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, _card);
        text->setObjectName(QStringLiteral("analysisProgressText"));
        text->setAlignment(Qt::AlignCenter);
        for (ThemedLabel* label : {title, text})
            label->setTextFormat(Qt::PlainText);
        inner->addWidget(title);
        inner->addWidget(text);
        outer->addWidget(_card);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
        QPainterPath card;
        card.addRoundedRect(QRectF(_card->geometry()), 14, 14);
        painter.fillPath(card, currentTokens().colors.popover);
    }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }

private:
    QWidget* _card = nullptr;
};

} // namespace

QWidget* shownAnalysisProgressDialog(const QWidget* window)
{
    OverlayHost* host = window ? OverlayHost::forWidget(window) : nullptr;
    return host ? host->findChild<QWidget*>(QString::fromLatin1(kCoverName)) : nullptr;
}

void showAnalysisProgressDialog(QWidget* window, Scheduler* scheduler)
{
    if (!window)
        return;
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, window, [guard, scheduler] {
        OverlayHost* host = guard ? OverlayHost::forWidget(guard) : nullptr;
        if (!host || shownAnalysisProgressDialog(guard))
            return;
        auto* cover = new AnalysisProgressCover();
        OverlayOptions options;
        options.fillWindow = true;
        options.blocksInput = true;
        host->addOverlay(cover, OverlayLayer::Sheets, options);
        cover->show();
        cover->raise();
        cover->setFocus();
        // Only this card: a later one has its own time.
        QPointer<QWidget> shown(cover);
        const auto expire = [shown] {
            if (shown && shown->objectName() == QLatin1String(kCoverName))
                closeAnalysisProgressDialog(shown->window());
        };
        if (scheduler)
            scheduler->singleShot(kSelfCloseMs, expire);
        else
            QTimer::singleShot(kSelfCloseMs, cover, expire);
    });
}

void closeAnalysisProgressDialog(QWidget* window)
{
    if (QWidget* shown = shownAnalysisProgressDialog(window)) {
        shown->hide();
        shown->deleteLater();
        // Named no more, so a new one may show before this one is deleted.
        shown->setObjectName(QString());
    }
}

} // namespace tolvik
