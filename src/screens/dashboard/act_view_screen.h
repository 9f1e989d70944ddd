#pragma once

#include "models/dashboard/review_items.h"
#include "widgets/common/snack_notice.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppInput;
class Clock;
class KeyedList;
class ReviewCard;
class StateContainer;

// The editor sheet of a review card: title, description, the four actions and "Save".
class ReviewTaskEditor final : public QWidget
{
    Q_OBJECT

public:
    ReviewTaskEditor(const Task& task, QWidget* parent = nullptr);

    AppInput* titleField() const { return _title; }
    AppInput* descriptionField() const { return _description; }
    AppButton* dueButton() const { return _due; }
    AppButton* missionButton() const { return _mission; }
    AppButton* currencyButton() const { return _currency; }
    AppButton* openButton() const { return _open; }
    AppButton* saveButton() const { return _save; }

private:
    AppInput* _title;
    AppInput* _description;
    AppButton* _due;
    AppButton* _mission;
    AppButton* _currency;
    AppButton* _open;
    AppButton* _save;
};

// The "Edit Currency" dialog's two fields.
class ReviewCurrencyEditor final : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewCurrencyEditor(const Task& task, QWidget* parent = nullptr);

    AppInput* knowledgeField() const { return _knowledge; }
    AppInput* ratingField() const { return _rating; }

private:
    AppInput* _knowledge;
    AppInput* _rating;
};

// The review page: every task of the store, newest first under a header per local day, as cards
// that open an editor, are kept by a swipe right or deleted by a swipe left after a question.
// Every write goes through the task store, which rolls back and words its own failures.
class ActViewScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kKeptMs = 1000;
    static constexpr int kNoticeMs = 4000;

    struct Hooks
    {
        // Pushes a location over the current one; none: the router above the screen.
        std::function<void(const QString& location)> push;
        // Shows a short message; none: the window's snack bar.
        NoticeSink notice;
    };

    explicit ActViewScreen(StateContainer& state, QWidget* parent = nullptr);
    ActViewScreen(StateContainer& state, Hooks hooks, QWidget* parent = nullptr);
    ~ActViewScreen() override;

    KeyedList* list() const { return _list; }
    bool showsEmpty() const;
    QList<ReviewItem> items() const { return _items; }
    // The list's keys: "day:<yyyy-MM-dd>" before each day, "task:<id>" per card.
    QStringList rowKeys() const { return _keys; }
    static QString taskKey(const QString& taskId) { return QStringLiteral("task:") + taskId; }
    // The header text of a day's key, "Today" and so on.
    QString headerText(const QString& key) const;
    // The live card of a task (built when on screen), or nullptr.
    ReviewCard* cardFor(const QString& taskId) const;
    // Whether a confirmed delete hides the task's card.
    bool isRemoved(const QString& taskId) const { return _removed.contains(taskId); }

    // The card's actions, as its gestures and menu ask for them.
    void openEditor(const QString& taskId);
    void keep(const QString& taskId);
    [[nodiscard]] QCoro::Task<void> confirmDelete(QString taskId);
    // The editor sheet, the currency dialog and the mission picker while open.
    ReviewTaskEditor* editor() const { return _editor; }
    ReviewCurrencyEditor* currencyEditor() const { return _currencyEditor; }
    QWidget* missionPicker() const { return _missionPicker; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    void apply(const QList<ReviewItem>& items);
    void bindCard(ReviewCard* card, const QString& taskId);
    std::optional<Task> heldTask(const QString& taskId) const;
    void notify(const QString& text, int ms = kNoticeMs);
    void setRemoved(const QString& taskId, bool removed);
    // The sheet's actions: each saves what was typed first, then does its own step.
    [[nodiscard]] QCoro::Task<void> saveEditor(QString taskId, QString title, QString description);
    [[nodiscard]] QCoro::Task<void> pickDueDate(QString taskId, std::optional<TaskPatchMap> typed);
    [[nodiscard]] QCoro::Task<void> editCurrency(QString taskId, std::optional<TaskPatchMap> typed);
    [[nodiscard]] QCoro::Task<void> pickMission(QString taskId, std::optional<TaskPatchMap> typed);
    [[nodiscard]] QCoro::Task<void> deleteItem(QString taskId);
    // Writes a patch; the confirmation shows only when the store applied it.
    [[nodiscard]] QCoro::Task<bool> writePatch(QString taskId, TaskPatchMap patch, QString confirmation);

    StateContainer* _state;
    Hooks _hooks;
    Clock& _clock;
    QStackedLayout* _stack = nullptr;
    AppEmptyState* _empty = nullptr;
    KeyedList* _list = nullptr;
    QList<ReviewItem> _items;
    QList<ReviewRow> _rows;
    QStringList _keys;
    QHash<QString, qsizetype> _itemOfKey; // a key to its item (a header: its day's first)
    QHash<QString, QString> _titles;      // every held task's title, for mission chips
    QSet<QString> _removed;
    QPointer<ReviewTaskEditor> _editor;
    QPointer<ReviewCurrencyEditor> _currencyEditor;
    QPointer<QWidget> _missionPicker;
};

} // namespace tolvik
