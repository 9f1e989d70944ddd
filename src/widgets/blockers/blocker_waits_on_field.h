#pragma once

#include "models/work/work_ref.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppInput;
class SectionFlowLayout;

// The inline field that reads a typed contact, message link or web address into a reference.
// Stays open with a caption while the text does not read; Escape or "Cancel" gives up.
class BlockerTypedRefField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLinkMaxLength = 4000;
    static constexpr int kTextMaxLength = 600;

    // `kind`: contact, message or link.
    explicit BlockerTypedRefField(WorkRefKind kind, QWidget* parent = nullptr);

    WorkRefKind kind() const { return _kind; }
    AppInput* input() const { return _input; }
    AppButton* addButton() const { return _add; }
    bool isInvalid() const { return _invalid; }
    // The caption shown while invalid; empty otherwise.
    QString invalidText() const;
    // What "Add" and Enter do.
    void add();

    // The reader of the kind.
    static std::optional<WorkRef> read(WorkRefKind kind, const QString& text);

Q_SIGNALS:
    void referenced(const tolvik::WorkRef& ref);
    void gaveUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setInvalid(bool invalid);

    WorkRefKind _kind;
    AppInput* _input = nullptr;
    AppButton* _add = nullptr;
    QLabel* _caption = nullptr;
    bool _invalid = false;
    bool _focusAsked = false;
};

// What a new blocker waits on: the kind buttons while nothing is chosen, the chosen reference as
// a chip with "Wait on nothing" once something is. Tasks, people and documents come from pickers
// the owner opens (pickRequested); contacts, messages and links are typed here.
class BlockerWaitsOnField : public QWidget
{
    Q_OBJECT

public:
    // The kinds offered, in order (never a room).
    static const QList<WorkRefKind>& offeredKinds();
    // "Task", "Person", "Contact", "Document", "Message", "Link".
    static QString kindLabel(WorkRefKind kind);

    explicit BlockerWaitsOnField(std::optional<WorkRef> current = std::nullopt, QWidget* parent = nullptr);

    void setCurrent(std::optional<WorkRef> current);
    const std::optional<WorkRef>& current() const { return _current; }
    // The kind being typed; none when no typing is under way.
    std::optional<WorkRefKind> typingKind() const { return _typing; }
    BlockerTypedRefField* typedField() const { return _typed; }
    // What a kind button does.
    void chooseKind(WorkRefKind kind);

Q_SIGNALS:
    // A reference, or none when the choice was cleared.
    void changed(const std::optional<tolvik::WorkRef>& ref);
    // Task, actor or document: the owner opens its picker.
    void pickRequested(tolvik::WorkRefKind kind);

private:
    void rebuild();

    std::optional<WorkRef> _current;
    std::optional<WorkRefKind> _typing;
    QPointer<BlockerTypedRefField> _typed;
};

} // namespace tolvik
