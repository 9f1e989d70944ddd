#pragma once

#include "models/sharing/share.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace tolvik {

class AppButton;
class ClampedText;
class StateContainer;

// The button that asks a locked item's owners for access, and the line that
// replaces it once they were asked. Every copy of one item shows one state.
class AskForAccess : public QWidget
{
public:
    AskForAccess(StateContainer& container, ResourceType resourceType, QString resourceId, QWidget* parent = nullptr);

    AppButton* button() const { return _button; }
    // "Asked Ana and Bo", "You can open it now"; empty while the button shows.
    QString askedText() const;
    bool showsFailure() const { return _failure != nullptr; }

    [[nodiscard]] QCoro::Task<void> ask();

private:
    void render();

    QPointer<StateContainer> _container;
    ResourceType _resourceType;
    QString _resourceId;
    QString _key;
    AppButton* _button = nullptr;
    ClampedText* _asked = nullptr;
    ClampedText* _failure = nullptr;
    QHBoxLayout* _row = nullptr;
};

// "Task · you can't open this yet" with the ask-for-access button under it.
class LockedThingRow : public QWidget
{
public:
    LockedThingRow(StateContainer& container, ResourceType resourceType, QString resourceId, QWidget* parent = nullptr);

    AskForAccess* ask() const { return _ask; }

private:
    AskForAccess* _ask = nullptr;
};

// The locked line of one item in a small panel (bottom sheet on narrow
// windows, dialog otherwise), asking through the window's `container`.
// Completes when the panel closes.
[[nodiscard]] QCoro::Task<void> showLockedThing(QWidget* context, StateContainer& container, QString resourceId,
                                                ResourceType resourceType);

} // namespace tolvik
