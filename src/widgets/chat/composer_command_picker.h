#pragma once

#include "models/chat/composer_command.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class ComposerCommandsNotifier;
class StateContainer;
struct ComposerCommandsState;

// One command: "/" and its name, the summary under it in at most two lines.
class ComposerCommandRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ComposerCommandRow(ComposerCommand command, QWidget* parent = nullptr);

    const ComposerCommand& command() const { return _command; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The summary as drawn in `width`: none, one line or two, the second elided.
    QStringList summaryLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ComposerCommand _command;
    bool _hovered = false;
};

// The "Commands" picker: a filter field and the list of the user's commands.
class ComposerCommandPicker : public QWidget
{
    Q_OBJECT

public:
    ComposerCommandPicker(ComposerCommandsNotifier& commands, const QString& initialFilter,
                          QWidget* parent = nullptr);

    AppInput* filterField() const { return _filter; }
    // Rows now listed, in order.
    QList<ComposerCommandRow*> rows() const;
    QWidget* spinner() const { return _spinner; }
    AppButton* retryButton() const { return _retry; }
    QWidget* emptyText() const { return _empty; }

Q_SIGNALS:
    void chosen(const QString& name);

private:
    void render();

    ComposerCommandsNotifier& _commands;
    AppInput* _filter = nullptr;
    QStackedLayout* _region = nullptr;
    QWidget* _spinner = nullptr;
    AppButton* _retry = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _listPage = nullptr;
    QVBoxLayout* _list = nullptr;
};

// Opens the picker (a sheet on narrow windows, a 420-point dialog on wide
// ones) over the signed-in user's commands; the chosen name, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> showComposerCommandPicker(QWidget* context, StateContainer& state,
                                                                           QString initialFilter);

} // namespace tolvik
