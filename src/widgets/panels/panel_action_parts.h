#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AdaptivePanel;
class AppButton;

// The title and the "Cancel"/confirm pair of a panel that is shown through an
// AdaptivePanel. They live outside the panel's own layout: until an adaptive
// panel takes them over they belong to the panel that made them, and are
// deleted with it.
class PanelActionParts
{
public:
    // Buttons named "<prefix>-cancel" and "<prefix>-confirm"; the confirm button's label is set later.
    PanelActionParts(QObject* context, const QString& namePrefix, std::function<void()> onCancel,
                     std::function<void()> onConfirm);
    ~PanelActionParts();
    PanelActionParts(const PanelActionParts&) = delete;
    PanelActionParts& operator=(const PanelActionParts&) = delete;

    void setTitle(QWidget* title) { _title = title; }
    QWidget* title() const { return _title.data(); }
    AppButton* cancelButton() const;
    AppButton* confirmButton() const;

    // `body` in an adaptive panel 360 wide with a handle, the title above and the buttons below.
    AdaptivePanel* intoAdaptivePanel(QWidget* body, const QString& objectName);

private:
    QPointer<QWidget> _title;
    QPointer<QWidget> _cancel; // AppButtons
    QPointer<QWidget> _confirm;
};

// Finishes the route `inside` is shown in, if it is still open.
void dismissPanelRouteOf(const QWidget* inside);

} // namespace tolvik
