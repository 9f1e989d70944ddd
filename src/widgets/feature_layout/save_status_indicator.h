#pragma once

#include "models/common/save_state.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppSpinner;

// The small circular-arrow control of the error form.
class SaveRetryControl : public AppInteraction
{
    Q_OBJECT

public:
    explicit SaveRetryControl(QWidget* parent = nullptr);
    void setRetrying(bool retrying);
    bool retrying() const { return _retrying; }
    // 0..1, eased over 150 ms.
    double visibility() const { return _visible.value(); }
    void setShown(bool shown);
    void jumpShown(bool shown);

Q_SIGNALS:
    void focusChangedTo(bool focused);

protected:
    QSize contentSize() const override { return {16, 16}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool _retrying = false;
    AppTransition _visible;
    AppSpinner* _spinner = nullptr;
};

// Shows whether an editor's latest edit is saving, saved or failed, with an
// inline retry. Idle shows the saved form faded out.
class SaveStatusIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit SaveStatusIndicator(SaveState state = {}, QWidget* parent = nullptr);
    ~SaveStatusIndicator() override;

    void setState(const SaveState& state);
    const SaveState& state() const { return _state; }
    // Offers the retry control in the error form (off by default); a tap on it
    // is told by retryRequested().
    void setRetryable(bool retryable);
    void setRetrying(bool retrying);

    // "Retry — <message>", or "Retry saving" without a message.
    static QString retryLabel(const SaveState& state);
    // The text of a write kept on this device until the backend answers again.
    static constexpr char kWaitingLabel[] = "Waiting to send";

    static QString labelTextFor(SaveStatus status);
    // The status drawn: idle shows as saved.
    SaveStatus shownStatus() const;
    // "Saving...", "Saved", "Error", "Waiting to send"; empty on narrow windows.
    QString labelText() const;
    // The label as drawn: none while the indicator is given less room than the label needs (its
    // tooltip then holds the label).
    QString shownLabel() const { return _labelCut ? QString() : labelText(); }
    // 0..1; idle fades to 0 over 150 ms.
    double contentOpacity() const { return _opacity.value(); }
    // Null unless retryable and in the error form.
    SaveRetryControl* retryControl() const;
    bool retryVisibleTarget() const;

    QSize sizeHint() const override;
    // The glyph (and retry control) alone: a crowded row drops the label first.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    QRectF glyphRect() const;
    double labelWidth() const;
    void updateLabelCut();

    SaveState _state;
    bool _retryable = false;
    bool _retrying = false;
    bool _hovered = false;
    bool _retryFocused = false;
    bool _lastDesktop = true;
    bool _labelCut = false;
    AppTransition _opacity;
    AppSpinner* _spinner = nullptr;
    SaveRetryControl* _retry = nullptr;
};

} // namespace tolvik
