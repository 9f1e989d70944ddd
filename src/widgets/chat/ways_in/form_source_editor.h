#pragma once

#include "core/chat/ways_in_rules.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class PanelRoute;
class ThemedLabel;

// Saves the cleaned form; true when it was saved.
using FormSaveAction = std::function<QCoro::Task<bool>(SourceFormSettings form)>;
// The current error of the form's source, if any.
using FormErrorReader = std::function<std::optional<QString>()>;

// The body of the "Edit form" panel: the title and the fields (label, type,
// required) of a form source, in order. Edits live only while it is shown.
class FormSourceEditor : public QWidget
{
public:
    FormSourceEditor(SourceFormSettings form, FormSaveAction save, FormErrorReader errorReader, PanelRoute* route,
                     QWidget* parent = nullptr);

    // The edited form cleaned as it would be saved; none while not valid.
    std::optional<SourceFormSettings> draft() const;
    int fieldCount() const { return int(_drafts.size()); }
    bool isSaving() const { return _saving; }

    void addField();
    void removeField(int index);
    [[nodiscard]] QCoro::Task<void> save();

    AppButton* cancelButton() const { return _cancel; }
    AppButton* saveButton() const { return _saveButton; }

private:
    struct Draft
    {
        SourceFormField field; // key, type and required; the label lives in `label`
        QString label;
    };

    void rebuildFields();
    QWidget* buildFieldBox(int index);
    void refresh();
    void setError(const std::optional<QString>& error);

    SourceFormSettings _form;
    FormSaveAction _saveAction;
    FormErrorReader _errorReader;
    QPointer<PanelRoute> _route;
    QList<Draft> _drafts;
    bool _saving = false;

    AppInput* _title = nullptr;
    QWidget* _fieldsHolder = nullptr;
    QVBoxLayout* _fieldsColumn = nullptr;
    QList<AppIconButton*> _removeButtons;
    ThemedLabel* _errorLabel = nullptr;
    ThemedLabel* _invalidNote = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _saveButton = nullptr;
};

// "Remove <label>", or "Remove field <position>" while the label is empty.
QString formFieldRemoveLabel(const QString& label, int position);

// The panel around a FormSourceEditor for `route` (about 420 wide on wide windows).
QWidget* buildFormSourceEditorPanel(PanelRoute& route, const FormErrorReader& errorReader,
                                    const SourceFormSettings& form, const FormSaveAction& save);

// Opens the editor and ends when its panel closes.
QCoro::Task<void> showFormSourceEditor(QWidget* context, FormErrorReader errorReader, SourceFormSettings form,
                                       FormSaveAction save);

} // namespace tolvik
