#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class StateContainer;
class TranscriptWordsNotifier;

// One word of the editor, with its remove button (busy while the word is being added or removed)
// and the failure of its removal under it.
class TranscriptWordRow final : public QWidget
{
    Q_OBJECT
public:
    TranscriptWordRow(const QString& word, bool busy, const std::optional<QString>& removeError,
                      QWidget* parent = nullptr);
    AppIconButton* removeButton() const { return _remove; }

Q_SIGNALS:
    void removeRequested(const QString& word);
    void removeErrorDismissed(const QString& word);

private:
    AppIconButton* _remove;
};

// The words of one workspace: an input with "Add", the words, and the automatic words folded
// away. It reads the list when it starts.
class TranscriptWordsEditor final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxInput = 50;

    TranscriptWordsEditor(StateContainer& state, QString workspaceId, QWidget* parent = nullptr);
    AppInput* input() const { return _input; }
    AppButton* addButton() const { return _add; }
    // What the Add button and the done key do.
    void submit();

private:
    void rebuild();

    QPointer<TranscriptWordsNotifier> _words;
    QVBoxLayout* _column;
    QWidget* _loadPart = nullptr;
    QWidget* _card = nullptr;
    QWidget* _listPart = nullptr;
    QWidget* _automaticPart = nullptr;
    AppInput* _input = nullptr;
    AppButton* _add = nullptr;
    bool _automaticOpen = false;
};

// The settings section "Transcript words": the active workspace's words, started afresh whenever
// the active workspace changes.
class TranscriptWordsSection final : public QWidget
{
    Q_OBJECT
public:
    explicit TranscriptWordsSection(StateContainer& state, QWidget* parent = nullptr);
    TranscriptWordsEditor* editor() const { return _editor; }

private:
    void build();

    StateContainer* _state;
    QVBoxLayout* _body;
    QWidget* _header = nullptr;
    QPointer<TranscriptWordsEditor> _editor;
    QWidget* _noWorkspace = nullptr;
    std::optional<QString> _shownWorkspace;
    bool _built = false;
};

} // namespace tolvik
