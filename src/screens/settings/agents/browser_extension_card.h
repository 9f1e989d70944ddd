#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class BrowserExtensionPairing;
class ThemedLabel;

// The browser extension's pairing: its secret is made here, shown once
// (masked) and can be reset, which also drops the extension connected now.
class BrowserExtensionCard : public QWidget
{
public:
    struct Options
    {
        // Required (std::invalid_argument otherwise): BrowserExtensionPairing::onThisComputer in the app.
        std::shared_ptr<BrowserExtensionPairing> pairing;
        // None: the one-time secret panel.
        std::function<QCoro::Task<void>(QWidget* context, QString secret)> showSecret;
    };

    explicit BrowserExtensionCard(Options options, QWidget* parent = nullptr);
    ~BrowserExtensionCard() override;

    AppButton* pairButton() const { return _button; }
    // Reads whether a secret is stored, for the button's label.
    [[nodiscard]] QCoro::Task<void> refresh();
    // A new secret, the current socket dropped, the secret shown once.
    [[nodiscard]] QCoro::Task<void> renew();

private:
    void render();

    Options _options;
    AppButton* _button = nullptr;
    ThemedLabel* _note = nullptr;
    std::optional<bool> _hasSecret;
    bool _busy = false;
    QString _failure;
};

} // namespace tolvik
