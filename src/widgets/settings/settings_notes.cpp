#include "widgets/settings/settings_notes.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {
constexpr char32_t kSettingsNotesCloseGlyph = 0xE1B2;
} // namespace

SettingsFieldLabel::SettingsFieldLabel(const QString& text, QWidget* parent)
    : SettingsText(text, Role::caption, [](const AppTokens& tokens) { return tokens.ink(50); }, parent)
{
    setObjectName(QStringLiteral("settings-field-label"));
}

SettingsFieldNote::SettingsFieldNote(const QString& text, bool error, QWidget* parent)
    : SettingsText(text, Role::caption,
                   [error](const AppTokens& tokens) { return error ? tokens.colors.destructive : tokens.ink(40); }, parent),
      _error(error)
{
    setObjectName(QStringLiteral("settings-field-note"));
}

SettingsLoadFailure::SettingsLoadFailure(const QString& message, bool busy, bool retryable, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-load-failure"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    _note = new SettingsFieldNote(message, true, this);
    line->addWidget(_note, 1);
    if (retryable) {
        _retry = new AppButton(QStringLiteral("Retry"), this);
        _retry->setObjectName(QStringLiteral("settings-load-failure-retry"));
        _retry->setVariant(AppButtonVariant::outline);
        _retry->setSize(AppButtonSize::xs);
        _retry->setLoading(busy);
        connect(_retry, &AppInteraction::tapped, this, &SettingsLoadFailure::retryRequested);
        line->addWidget(_retry, 0, Qt::AlignVCenter);
    }
    setAccessibleName(message);
    repaintOnThemeChange(this);
    // A live region: its appearance is announced.
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

void SettingsLoadFailure::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = tokens.colors.destructive;
    tint.setAlphaF(0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tint);
}

SettingsFailureNote::SettingsFailureNote(const QString& message, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-failure-note"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    _note = new SettingsFieldNote(QString::fromUtf8(kLeadIn) + message, true, this);
    line->addWidget(_note, 1);
    _dismiss = new AppIconButton(kSettingsNotesCloseGlyph, QStringLiteral("Dismiss"), this);
    _dismiss->setObjectName(QStringLiteral("settings-failure-note-dismiss"));
    _dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    connect(_dismiss, &AppInteraction::tapped, this, &SettingsFailureNote::dismissed);
    line->addWidget(_dismiss, 0, Qt::AlignVCenter);
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

} // namespace tolvik
