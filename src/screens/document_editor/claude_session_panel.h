#pragma once

#include "models/documents/document.h"
#include "providers/documents/document_reads.h"
#include "models/common/saved_file.h"

#include <qcoro/qcorotask.h>

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class StateContainer;
enum class SnackBarTone;

// "Raw session transcript", else the client with " · tool calls" or " session".
QString claudeSessionHeading(const Document& document);
// What a tool-call log says it lacks.
QString claudeSessionToolLogNote(const Document& document);

// What the strip asks of the window; forWindow reads its account, tests hand in their own.
struct ClaudeSessionCalls
{
    // Opens the document's discussion, where the turns are; throws when it cannot.
    std::function<QCoro::Task<void>(QPointer<QWidget> context, QString documentId)> openTurns;
    std::function<QCoro::Task<RawTranscript>(QString documentId)> downloadRawTranscript;
    // Throws when nothing could be written.
    std::function<SavedFile(const QByteArray& bytes, const QString& fileName)> save;
    // A snack bar of the screen around `context`.
    std::function<void(QWidget* context, const QString& text, SnackBarTone tone)> notify;
    // None: the window's feature policy decides.
    std::optional<bool> featureShown;

    static ClaudeSessionCalls forWindow(StateContainer& state);
};

// The strip on a coding agent's session document: its heading with the alpha pill, "Open turns"
// for a summary that recorded the conversation, "Raw transcript" to save the transcript as a file,
// and the note of a tool-call log. On other documents, or with the feature off, it takes no space.
class ClaudeSessionPanel : public QWidget
{
    Q_OBJECT

public:
    ClaudeSessionPanel(StateContainer& state, Document document, QMargins insets, ClaudeSessionCalls calls,
                       QWidget* parent = nullptr);
    ClaudeSessionPanel(StateContainer& state, Document document, QMargins insets, QWidget* parent = nullptr);
    ~ClaudeSessionPanel() override;

    void setDocument(Document document);
    bool showsStrip() const { return _strip != nullptr; }
    QString headingText() const;
    QString noteText() const;
    AppButton* openTurnsButton() const { return _openTurns; }
    AppButton* rawTranscriptButton() const { return _download; }
    bool opening() const { return _opening; }
    bool downloading() const { return _downloading; }

    void openTurns();
    void downloadTranscript();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    [[nodiscard]] static QCoro::Task<void> runOpen(QPointer<ClaudeSessionPanel> self);
    [[nodiscard]] static QCoro::Task<void> runDownload(QPointer<ClaudeSessionPanel> self);
    bool featureShown() const;
    void rebuild();
    void refreshBusy();

    QPointer<StateContainer> _state;
    Document _document;
    QMargins _insets;
    ClaudeSessionCalls _calls;
    QWidget* _strip = nullptr;
    AppButton* _openTurns = nullptr;
    AppButton* _download = nullptr;
    QString _heading;
    QString _note;
    bool _opening = false;
    bool _downloading = false;
};

} // namespace tolvik
