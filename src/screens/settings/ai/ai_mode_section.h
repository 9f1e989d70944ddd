#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AiModeNotifier;
class AppSpinner;

// The AI usage card's choice of provider and tier for the assistant: provider
// chips, three tier cards with each tier's model and price, and a ring while a
// choice is being sent. It keeps no state of its own.
class AiModeSection : public QWidget
{
public:
    explicit AiModeSection(AiModeNotifier& notifier, QWidget* parent = nullptr);

    // What a tap does (also what the controls call).
    void chooseProvider(const QString& provider);
    void chooseTier(const QString& tier);

    bool showsSavingRing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    QPointer<AiModeNotifier> _notifier;
    AppSpinner* _ring = nullptr;
    QVBoxLayout* _body = nullptr;
    QWidget* _choices = nullptr;
};

} // namespace tolvik
