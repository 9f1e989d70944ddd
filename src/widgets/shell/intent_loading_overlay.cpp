#include "widgets/shell/intent_loading_overlay.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tolvik {
namespace {

// The dimmed cover with the card in its middle.
class IntentLoadingCover final : public QWidget
{
public:
    explicit IntentLoadingCover(const QString& text)
    {
        setObjectName(QStringLiteral("intentLoadingOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        _card = new QWidget(this);
        _card->setObjectName(QStringLiteral("intentLoadingCard"));
        auto* inner = new QVBoxLayout(_card);
        inner->setContentsMargins(24, 24, 24, 24);
        inner->setSpacing(16);
        auto* spinner = new AppSpinner(AppSpinnerSize::md, _card);
        inner->addWidget(spinner, 0, Qt::AlignHCenter);
        _label = new QLabel(_card);
        _label->setObjectName(QStringLiteral("intentLoadingText"));
        _label->setTextFormat(Qt::PlainText);
        _label->setText(text);
        QFont font = currentTokens().bodyFont;
        font.setPointSizeF(AppFontSizes::heading());
        font.setWeight(QFont::Medium);
        _label->setFont(font);
        QPalette palette = _label->palette();
        palette.setColor(QPalette::WindowText, currentTokens().colors.label);
        _label->setPalette(palette);
        inner->addWidget(_label, 0, Qt::AlignHCenter);
        outer->addWidget(_card);
    }

    QString text() const { return _label->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0, 0, 0, int(0.6 * 255)));
        QPainterPath card;
        card.addRoundedRect(QRectF(_card->geometry()), 12, 12);
        painter.fillPath(card, currentTokens().colors.popover);
    }

private:
    QWidget* _card = nullptr;
    QLabel* _label = nullptr;
};

std::unique_ptr<IntentLoadingOverlay>& intentOverlaySlot()
{
    static std::unique_ptr<IntentLoadingOverlay> slot;
    return slot;
}

} // namespace

IntentLoadingOverlay& IntentLoadingOverlay::instance()
{
    auto& slot = intentOverlaySlot();
    if (!slot)
        slot.reset(new IntentLoadingOverlay());
    return *slot;
}

void IntentLoadingOverlay::resetForTesting()
{
    auto& slot = intentOverlaySlot();
    if (slot)
        slot->hide();
    slot.reset();
}

void IntentLoadingOverlay::setRootWindow(QWidget* window)
{
    _root = window;
}

QString IntentLoadingOverlay::shownText() const
{
    if (auto* cover = dynamic_cast<IntentLoadingCover*>(_entry.data()))
        return cover->text();
    return {};
}

QString IntentLoadingOverlay::failureSnackText(const QString& errorText)
{
    QString text = errorText;
    if (text.size() > kMaxErrorChars)
        text = text.left(kMaxErrorChars) + QStringLiteral("...");
    return QStringLiteral("Failed to complete operation: ") + text;
}

void IntentLoadingOverlay::show(const QString& text)
{
    if (_entry || !_root)
        return;
    OverlayHost* host = OverlayHost::forWidget(_root);
    if (!host)
        return;
    try {
        auto* cover = new IntentLoadingCover(text);
        _entry = cover;
        OverlayOptions options;
        options.fillWindow = true;
        options.blocksInput = true;
        host->addOverlay(cover, OverlayLayer::Gates, options);
        cover->show();
        cover->raise();
    } catch (...) {
        // Without the overlay the action still runs.
        delete _entry.data();
        _entry = nullptr;
    }
}

void IntentLoadingOverlay::hide()
{
    if (!_entry)
        return;
    QWidget* entry = _entry.data();
    _entry = nullptr;
    entry->hide();
    entry->deleteLater();
}

void IntentLoadingOverlay::showSnack(const QString& text)
{
    if (!_root)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(_root))
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

QCoro::Task<void> IntentLoadingOverlay::run(std::function<QCoro::Task<void>()> action, QString loadingText,
                                            QString failureText)
{
    show(loadingText);
    std::exception_ptr snackError;
    try {
        try {
            auto task = withTimeout(action(), kTimeoutMs);
            co_await std::move(task);
        } catch (const TimeoutError&) {
            showSnack(failureText);
        } catch (const std::exception& error) {
            showSnack(failureSnackText(QString::fromUtf8(error.what())));
        } catch (...) {
            showSnack(failureSnackText(QStringLiteral("Unknown error")));
        }
    } catch (...) {
        snackError = std::current_exception();
    }
    hide();
    if (snackError)
        std::rethrow_exception(snackError);
}

} // namespace tolvik
