#include "widgets/chat/composer/composer_stop_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QPointer>

namespace tolvik {
namespace {

constexpr char32_t kComposerStopGlyph = 0xE167; // square
constexpr qint64 kComposerStopSpinnerMs = 15'000;

QString composerStopSubject(const ComposerStopConfig& config)
{
    return config.roomId ? QStringLiteral("all agents") : config.label;
}

} // namespace

ComposerStopButton::ComposerStopButton(ComposerStopConfig config, QWidget* parent)
    : ComposerKey(QStringLiteral("Stop ") + composerStopSubject(config), kComposerStopGlyph, ComposerKeyTone::filled,
                  parent),
      _config(std::move(config))
{
    setObjectName(_config.roomId ? QStringLiteral("composer_stop_all_") + *_config.roomId
                                 : QStringLiteral("composer_stop_") + _config.runId.value_or(QString()));
    setAction([this] { spawn(stop(), "stop agent runs"); });
}

ComposerStopButton::~ComposerStopButton()
{
    _reset.cancel();
}

QString ComposerStopButton::subject() const
{
    return composerStopSubject(_config);
}

QString ComposerStopButton::failureText(const ComposerStopConfig& config)
{
    return QStringLiteral("Couldn't stop ") + composerStopSubject(config) + QStringLiteral(". Try again.");
}

void ComposerStopButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    if (!busy) {
        setCustomContent(nullptr);
        setAction([this] { spawn(stop(), "stop agent runs"); });
        return;
    }
    setAction({});
    auto* spinner = new AppSpinner(AppSpinnerSize::md);
    spinner->setObjectName(QStringLiteral("composerStopSpinner"));
    spinner->setColor(currentTokens().ink(50));
    setCustomContent(spinner);
}

QCoro::Task<void> ComposerStopButton::stop()
{
    if (_busy)
        co_return;
    setBusy(true);
    QPointer<ComposerStopButton> self(this);
    const ComposerStopConfig config = _config;
    bool stopped = false;
    try {
        if (config.roomId) {
            if (config.roomStopper) {
                co_await config.roomStopper(*config.roomId);
                stopped = true;
            }
        } else if (config.runId && config.runStopper) {
            stopped = co_await config.runStopper(*config.runId);
        }
    } catch (const std::exception&) {
        stopped = false;
    }
    if (!self)
        co_return;
    if (!stopped) {
        setBusy(false);
        SnackBarRequest request;
        request.text = failureText(config);
        request.tone = SnackBarTone::failure;
        if (SnackBarHost* host = SnackBarHost::forWidget(this))
            host->show(std::move(request));
        co_return;
    }
    _reset.cancel();
    _reset = Scheduler::instance().singleShot(kComposerStopSpinnerMs, [self] {
        if (self)
            self->setBusy(false);
    });
    if (config.stopped) {
        try {
            co_await config.stopped();
        } catch (const std::exception&) {
            // The refresh is a courtesy; the stop itself went through.
        }
    }
}

} // namespace tolvik
