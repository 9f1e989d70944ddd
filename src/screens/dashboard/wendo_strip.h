#pragma once

#include "models/dashboard/attention_answers.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
class WrapRow;

// Gives an answer for the active workspace and opens the thread the result
// names while `context` is shown. True when the notifier gave a result.
[[nodiscard]] QCoro::Task<bool> giveAnswer(QPointer<QWidget> context, StateContainer& state, AttentionItem item,
                                           AnswerId answer, std::optional<QString> actorId = std::nullopt,
                                           std::optional<QString> text = std::nullopt,
                                           std::optional<Instant> until = std::nullopt);

// One option of the strip's "More" menu: an answer, or `later` with a snooze choice.
struct WendoStripOption
{
    QString label;
    AnswerId answer = AnswerId::ask;
    std::optional<int> snooze; // index into snoozeChoices()
    bool operator==(const WendoStripOption&) const = default;
};
QList<WendoStripOption> wendoStripMoreOptions(const AttentionItem& item);

// The foot of an attention card: its quick answers, putting it off, the
// assistant, and what the last answer did with its undo.
class WendoStrip : public QWidget
{
public:
    WendoStrip(StateContainer& state, AttentionItem item, bool done, QWidget* parent = nullptr);

    const AttentionItem& item() const { return _item; }
    // The controls' object names in order, for checks.
    QStringList controlKeys() const;
    bool isBusy() const { return _busyKey.has_value(); }

    // The roads from a control to an answer.
    void choose(AnswerId answer);
    void later(int snoozeChoice);
    void askPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    [[nodiscard]] QCoro::Task<void> runChoose(AnswerId answer);

    StateContainer* _state;
    AttentionItem _item;
    bool _done;
    std::optional<QString> _busyKey;
    QVBoxLayout* _column = nullptr;
    QList<QWidget*> _controls;
};

} // namespace tolvik
