#include "widgets/settings/import_trail.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kImportTrailSyncGlyph = 0xE145; // refresh-cw

// The thin bar under the caption: 224 by 2, filled to the import's share.
class ImportTrailBar final : public QWidget
{
public:
    ImportTrailBar(double fill, bool failed, QWidget* parent) : QWidget(parent), _fill(fill), _failed(failed)
    {
        setFixedSize(224, 2);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const QColor fill = tokens.color(_failed ? ColorRole::Error : ColorRole::Accent);
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        painter.fillRect(rect(), tokens.ink(InkStep::ink08));
        painter.fillRect(QRectF(0, 0, width() * std::clamp(_fill, 0.0, 1.0), height()), fill);
    }

private:
    double _fill;
    bool _failed;
};

} // namespace

ImportTrail::ImportTrail(QString sourceName, std::optional<ExternalImport> import, bool busy, bool disabled,
                         std::function<void()> onSync, QWidget* parent)
    : QWidget(parent), _sourceName(std::move(sourceName)), _import(std::move(import))
{
    setObjectName(QStringLiteral("importTrail"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    const bool failed = _import && _import->isFailed();
    const bool running = _import && _import->isRunning();
    const auto captionFont = [] { return AppleTypography::captionStyle().toFont(); };
    const auto muted = [] { return currentTokens().color(ColorRole::TextSecondary); };

    if (running || failed) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        const QString caption = (failed ? QStringLiteral("Stopped ") : QStringLiteral("Importing ")) +
                                QString::number(_import->filesProcessed) + QStringLiteral(" / ") +
                                QString::number(_import->fileCount);
        _progressCaption = new ThemedLabel(caption, captionFont, failed ? std::function<QColor()>([] {
            return currentTokens().color(ColorRole::Error);
        })
                                                                        : std::function<QColor()>(muted));
        _progressCaption->setObjectName(QStringLiteral("importTrailProgress"));
        column->addWidget(_progressCaption);
        _bar = new ImportTrailBar(_import->progress().value_or(0.0), failed, this);
        _bar->setObjectName(QStringLiteral("importTrailBar"));
        _bar->setAccessibleName(_sourceName + QStringLiteral(" import"));
        column->addWidget(_bar);
        row->addLayout(column);
    }
    if (_import && _import->isCompleted() && _import->lastSyncedAt) {
        _syncedCaption =
            new ThemedLabel(QStringLiteral("Synced ") + formatRelativeTime(*_import->lastSyncedAt, Clock::instance().now()), captionFont, muted);
        _syncedCaption->setObjectName(QStringLiteral("importTrailSynced"));
        row->addWidget(_syncedCaption);
    }

    _button = new AppButton(failed ? QStringLiteral("Retry") : QStringLiteral("Sync"));
    _button->setObjectName(QStringLiteral("importTrailSync"));
    _button->setVariant(AppButtonVariant::outline);
    _button->setSize(AppButtonSize::sm);
    _button->setIcon(kImportTrailSyncGlyph);
    const QString tip = failed ? QStringLiteral("Retry ") + _sourceName + QStringLiteral(" import")
                               : QStringLiteral("Sync ") + _sourceName + QStringLiteral(" now");
    _button->setTooltip(tip);
    _button->setAccessibleName(tip);
    _button->setLoading(busy);
    const bool canSync = !disabled && !running;
    _button->setInteractionEnabled(canSync);
    if (canSync && onSync)
        connect(_button, &AppInteraction::tapped, this, [onSync] { onSync(); });
    row->addWidget(_button);
}

QString ImportTrail::progressCaption() const
{
    return _progressCaption ? _progressCaption->text() : QString();
}

QString ImportTrail::syncedCaption() const
{
    return _syncedCaption ? _syncedCaption->text() : QString();
}

std::optional<double> ImportTrail::barFill() const
{
    if (!_bar)
        return std::nullopt;
    return _import->progress().value_or(0.0);
}

} // namespace tolvik
