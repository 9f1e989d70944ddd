#pragma once

#include "models/chat/composer/composer_command.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class AppButton;
class AppInput;
class KeyedList;

// One command: "/" and its name, the summary under it in at most two lines.
class ComposerCommandRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ComposerCommandRow(ComposerCommand command, QWidget* parent = nullptr);

    const ComposerCommand& command() const { return _command; }
    // A recycled row shows another command.
    void setCommand(ComposerCommand command);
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

// The "Commands" picker: a filter field and the list of the user's commands
// it is given, a virtual list with rows only for the commands on screen.
class ComposerCommandPicker : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerCommandPicker(const QString& initialFilter, QWidget* parent = nullptr);

    // The commands as loaded now (a spinner while loading, a retry after a failure).
    void setCommands(ComposerCommandsState commands);
    const ComposerCommandsState& commands() const { return _state; }
    ~ComposerCommandPicker() override;

    AppInput* filterField() const { return _filter; }
    // Rows now built (those on screen), in order.
    QList<ComposerCommandRow*> rows() const;
    KeyedList* list() const { return _list; }
    // Rows bound so far (tests: what a change rebinds).
    int bindCount() const { return _binds; }
    QWidget* spinner() const { return _spinner; }
    AppButton* retryButton() const { return _retry; }
    QWidget* emptyText() const { return _empty; }

Q_SIGNALS:
    void chosen(const QString& name);
    // The retry after a failed load.
    void retryRequested();

private:
    class Rows;

    void render();

    ComposerCommandsState _state;
    AppInput* _filter = nullptr;
    QStackedLayout* _region = nullptr;
    QWidget* _spinner = nullptr;
    AppButton* _retry = nullptr;
    QWidget* _empty = nullptr;
    KeyedList* _list = nullptr;
    QList<ComposerCommand> _shown;
    QHash<QString, qsizetype> _shownAt;
    int _binds = 0;
};

// Opens the picker (a sheet on narrow windows, a 420-point dialog on wide
// ones); `bind` gives it its commands as it is made. The chosen name, or none.
[[nodiscard]] QCoro::Task<std::optional<QString>>
showComposerCommandPicker(QWidget* context, QString initialFilter, std::function<void(ComposerCommandPicker&)> bind);

} // namespace tolvik
