#pragma once

#include "models/documents/document_text.h"
#include "providers/agents/configured_agents.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class SettingsFieldNote;
class SettingsText;

// A settings field whose text lives in a document page: a six-line input with
// a length counter, "Save" (when editable) and a line that opens the page.
// Keys: "<prefix>-<id>", "<prefix>-count-<id>", "<prefix>-save-<id>" and
// "<prefix>-open-<document id>".
class DocumentTextSetting : public QWidget
{
    Q_OBJECT

public:
    using SaveAction = std::function<QCoro::Task<BriefSaveResult>(QString text)>;

    struct Options
    {
        QString keyPrefix;
        QString id;
        DocumentText document;
        SaveAction save;
        int limit = 2000;
        QString accessibleLabel;
        QString placeholder;
        QString conflictText;
        QString fallbackTitle;
        bool editable = false;
        // A loaded copy with no page yet may be edited: the first save makes the page.
        bool createsPage = false;
        std::optional<QString> draft;
        // Every edit; none when the text is the document's again.
        std::function<void(const std::optional<QString>&)> onDraft;
        // Why the copy could not be loaded; with no document it stands alone with a retry.
        std::optional<QString> loadError;
        std::function<void()> retry;
    };

    explicit DocumentTextSetting(Options options, QWidget* parent = nullptr);

    // A new copy of the document, which becomes the baseline. With draft tracking the input
    // shows the draft (else the copy); without, it follows the copy only while unedited.
    void setDocument(const DocumentText& document, const std::optional<QString>& draft = std::nullopt);

    QString text() const;
    void setText(const QString& text);
    AppInput* input() const { return _input; }
    AppButton* saveButton() const { return _save; }
    QString counterText() const;
    bool counterOver() const;
    // The note under the field after a refused save (else the load error); empty when none.
    QString noteText() const;
    // Shows a note under the field as a refused save would (a replacement setting
    // carrying its predecessor's); empty hides it.
    void showNote(const QString& text);
    // The line naming the document ("… is in the trash. …", "… can't be opened with your
    // access."); empty without a document.
    QString documentLineText() const;
    // "Open in Library", absent for a trashed document or none.
    AppButton* openButton() const { return _open; }
    bool isSaving() const { return _saving; }

    [[nodiscard]] QCoro::Task<void> submit();

Q_SIGNALS:
    void openRequested(const QString& documentId);

private:
    void refresh();
    QString documentText() const;
    bool unreadable() const;
    bool tracksDraft() const { return bool(_options.onDraft); }

    Options _options;
    AppInput* _input = nullptr;
    SettingsText* _counter = nullptr;
    AppButton* _save = nullptr;
    SettingsFieldNote* _note = nullptr;
    SettingsText* _line = nullptr;
    AppButton* _open = nullptr;
    QString _baseline;
    bool _saving = false;
};

} // namespace tolvik
