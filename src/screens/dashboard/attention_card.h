#pragma once

#include "models/dashboard/attention_answers.h"
#include "models/dashboard/needs_you_sections.h"
#include "widgets/ui/controls/app_tag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tolvik {

class AppButton;
class AppInput;
class AttentionConversation;
class StateContainer;
class ThemedLabel;
struct TextStyle;
class WendoStrip;

// A wrapping label of text from outside (titles, summaries, names, messages): never rich text.
ThemedLabel* attentionText(const QString& text, const TextStyle& style, std::function<QColor()> color, bool wrap = true);
// The theme's ink at a step, read at each paint.
std::function<QColor()> attentionInk(int step);

// The kind of an item in capitals, tinted by kind.
class AttentionKindLabel : public TagPill
{
public:
    explicit AttentionKindLabel(AttentionKind kind, QWidget* parent = nullptr);
    static QColor tintOf(AttentionKind kind);
};

// "What happened", "Where it stands", "What it needs from you"; compact cuts each after 3 lines.
class AttentionSummaryBlock : public QWidget
{
public:
    AttentionSummaryBlock(const AttentionItem& item, bool compact, QWidget* parent = nullptr);
};

// The item's runnable commands, a note box for those that take text, and the last failure with "Retry".
class AttentionActionBar : public QWidget
{
    Q_OBJECT

public:
    AttentionActionBar(StateContainer& state, AttentionItem item, QWidget* parent = nullptr);

    // The button of an action, by its id.
    AppButton* buttonFor(const QString& actionId) const;
    AppButton* confirmButton() const { return _confirm; }
    AppButton* retryButton() const { return _retry; }
    AppInput* noteField() const { return _note; }
    std::optional<QString> openNote() const { return _noteAction; }
    // The card settled: the bar is on its way out and follows the holder no more.
    void retire();

private:
    void rebuild();
    void press(const AttentionAction& action);
    void runNoted(const AttentionAction& action);

    StateContainer* _state;
    AttentionItem _item;
    std::optional<QString> _noteAction;
    QString _noteText; // kept when the box closes or the bar rebuilds
    QWidget* _body = nullptr;
    AppInput* _note = nullptr;
    AppButton* _confirm = nullptr;
    AppButton* _retry = nullptr;
    bool _retired = false;
};

// Opens a project or goal from a card or a group header.
void openPlanning(QWidget* context, const AttentionPlanningRef& ref);

// One item of the "Needs you" list opened: what it says, its commands, and what became of it,
// above the assistant strip at its foot.
class AttentionCard : public QWidget
{
    Q_OBJECT

public:
    AttentionCard(StateContainer& state, AttentionItem item, QWidget* parent = nullptr, QWidget* trailing = nullptr);

    const AttentionItem& item() const { return _item; }
    WendoStrip* strip() const { return _strip; }
    // The scrolling column above the strip.
    QScrollArea* scrollArea() const { return _scroll; }
    AttentionActionBar* actionBar() const { return _bar; }
    // The item's home conversation with its reply box (none on a settled card), when it has a home.
    AttentionConversation* conversation() const { return _conversation; }
    // "Bring back now" or "Undo", when shown.
    AppButton* noticeButton() const { return _noticeButton; }
    // The put-off or done sentence, when shown.
    QString noticeText() const { return _noticeText; }

private:
    void rebuildStatus();

    StateContainer* _state;
    AttentionItem _item;
    QWidget* _status = nullptr;
    AttentionActionBar* _bar = nullptr;
    QWidget* _conversationSlot = nullptr;
    AttentionConversation* _conversation = nullptr;
    AppButton* _noticeButton = nullptr;
    QString _noticeText;
    WendoStrip* _strip = nullptr;
    QScrollArea* _scroll = nullptr;
};

} // namespace tolvik
