#pragma once

#include "models/library/library_doc_node.h"
#include "models/library/library_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class AppSpinner;
class LibraryChip;
class WrapRow;

// What the kind and label panel shows: the page as now known, whether a classification runs,
// the labels it may suggest and the last failure.
struct LibraryKindLabelInputs
{
    LibraryDocNode node;
    bool busy = false;
    QStringList suggestions; // every label to offer, before filtering by the typed text
    std::optional<QString> error;
};

// The body of the kind and label panel: kind chips (Page, Process, Collection), lifecycle chips,
// the label field with its clear button and suggestions, the failure text and "Done". Each choice
// is told at once as a classification; the label is committed when the field loses focus or is
// submitted, cleaned and in a suggestion's spelling, and only when it changes the page's label.
class LibraryKindLabelPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLabelMaxLength = 60;

    explicit LibraryKindLabelPanel(QWidget* parent = nullptr);
    ~LibraryKindLabelPanel() override;

    // The field starts with the first page's label and keeps what is typed afterwards.
    void setInputs(LibraryKindLabelInputs inputs);
    const LibraryKindLabelInputs& inputs() const { return _inputs; }

    // "What is <title>?"
    QString titleText() const;
    // Empty when the kind can be chosen here.
    QString kindNote() const;
    QString lifecycleNote() const;
    const QList<LibraryChip*>& kindChips() const { return _kindChips; }
    const QList<LibraryChip*>& lifecycleChips() const { return _lifecycleChips; }
    const QList<LibraryChip*>& suggestionChips() const { return _suggestionChips; }
    AppInput* labelField() const { return _field; }
    // None until the page has had a label.
    AppIconButton* clearButton() const;
    AppButton* doneButton() const { return _done; }
    QString errorText() const;
    bool showsSpinner() const;

    // Commits the field's text as leaving it does.
    void commitLabel();

Q_SIGNALS:
    void classifyRequested(const tolvik::DocumentClassification& classification);
    void doneRequested();

private:
    void rebuildChoices();
    void rebuildSuggestions();
    void commit(const QString& text);

    LibraryKindLabelInputs _inputs;
    bool _hasInputs = false;
    // The label the page has as far as this panel knows, its own commits included.
    std::optional<QString> _knownLabel;
    QLabel* _title = nullptr;
    AppSpinner* _spinner = nullptr;
    QWidget* _kindBox = nullptr;
    QWidget* _lifecycleBox = nullptr;
    QLabel* _kindNote = nullptr;
    QLabel* _lifecycleNote = nullptr;
    QLabel* _lifecycleDescription = nullptr;
    WrapRow* _kindRow = nullptr;
    WrapRow* _lifecycleRow = nullptr;
    WrapRow* _suggestionRow = nullptr;
    AppInput* _field = nullptr;
    QPointer<AppIconButton> _clear;
    QLabel* _error = nullptr;
    AppButton* _done = nullptr;
    QList<LibraryChip*> _kindChips;
    QList<LibraryChip*> _lifecycleChips;
    QList<LibraryChip*> _suggestionChips;
};

} // namespace tolvik
