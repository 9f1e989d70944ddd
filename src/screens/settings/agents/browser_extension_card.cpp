#include "screens/settings/agents/browser_extension_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/browser_extension_pairing.h"
#include "utils/async/spawn.h"
#include "widgets/panels/one_time_secret.h"
#include "widgets/settings/settings_card.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

ThemedLabel* extensionCardText(const QString& text, int weight, double size, std::function<QColor()> color,
                               QWidget* parent)
{
    auto* label = new ThemedLabel(text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
                                  std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QCoro::Task<void> showExtensionSecret(QWidget* context, QString secret)
{
    QList<SecretFieldSpec> fields;
    // Masked, so recordings of the screen do not capture it.
    fields.append(SecretFieldSpec{QStringLiteral("Pairing secret"), std::move(secret), true});
    co_await showOneTimeSecret(context, std::move(fields),
                               QStringLiteral("It will not be shown again. Paste it into the Tolvik browser extension."),
                               QStringLiteral("Copy this secret now"));
}

} // namespace

BrowserExtensionCard::BrowserExtensionCard(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    if (!_options.pairing)
        throw std::invalid_argument("BrowserExtensionCard needs the extension's pairing");
    if (!_options.showSecret)
        _options.showSecret = showExtensionSecret;
    setObjectName(QStringLiteral("browser-extension-card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new QWidget(body);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(extensionCardText(QStringLiteral("Browser extension"), AppleTypography::semibold(), 14,
                                      [] { return currentTokens().color(ColorRole::TextPrimary); }, header),
                    1);
    _button = new AppButton(QString(), header);
    _button->setVariant(AppButtonVariant::secondary);
    _button->setSize(AppButtonSize::sm);
    _button->setObjectName(QStringLiteral("browser-extension-pair"));
    connect(_button, &AppInteraction::tapped, this, [this] { spawn(renew(), "browser extension: pairing secret"); });
    line->addWidget(_button);
    column->addWidget(header);
    _note = extensionCardText(QString(), AppleTypography::regular(), 13, [] { return currentTokens().ink(60); }, body);
    _note->setObjectName(QStringLiteral("browser-extension-note"));
    column->addWidget(_note);
    outer->addWidget(new SettingsCard(body, this));
    render();
    spawn(refresh(), "browser extension: pairing state");
}

BrowserExtensionCard::~BrowserExtensionCard() = default;

void BrowserExtensionCard::render()
{
    const bool paired = _hasSecret.value_or(false);
    _button->setLabel(paired ? QStringLiteral("Reset secret") : QStringLiteral("Pair extension"));
    _button->setInteractionEnabled(!_busy && _hasSecret.has_value());
    QString note = paired ? QStringLiteral("The extension is paired with this app. Resetting the secret disconnects it "
                                           "until you paste the new one.")
                          : QStringLiteral("The extension gets your session only after you paste this app's pairing "
                                           "secret into it.");
    if (!_failure.isEmpty())
        note = _failure;
    _note->setText(note);
}

QCoro::Task<void> BrowserExtensionCard::refresh()
{
    QPointer<BrowserExtensionCard> self(this);
    const std::shared_ptr<BrowserExtensionPairing> pairing = _options.pairing;
    const bool stored = co_await pairing->hasSecret();
    if (!self)
        co_return;
    self->_hasSecret = stored;
    self->render();
}

QCoro::Task<void> BrowserExtensionCard::renew()
{
    if (_busy)
        co_return;
    _busy = true;
    _failure.clear();
    render();
    QPointer<BrowserExtensionCard> self(this);
    const std::shared_ptr<BrowserExtensionPairing> pairing = _options.pairing;
    const std::optional<QString> secret = co_await pairing->renew();
    if (!self)
        co_return;
    self->_busy = false;
    if (!secret) {
        self->_failure = QStringLiteral("Pairing needs the system keychain, and it could not store the secret.");
        self->render();
        co_return;
    }
    self->_hasSecret = true;
    self->render();
    co_await self->_options.showSecret(self, *secret);
}

} // namespace tolvik
