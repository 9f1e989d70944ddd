#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_upload.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tolvik {

// A file offered for attaching: picked, dropped or pasted.
struct TerminalFileOffer
{
    QString name;
    std::function<QCoro::Task<QByteArray>()> read;
    qint64 size = 0;
};

// Reading an offered file from disk failed (gone, no access).
class TerminalFileReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a file from disk when run; throws TerminalFileReadError.
std::function<QCoro::Task<QByteArray>()> terminalFileReader(const QString& path);
// The offers for these paths: regular files only (links followed), in order.
QList<TerminalFileOffer> terminalFileOffers(const QStringList& paths);
// A server's text to put at the prompt, without ESC and the C0 controls but tab, so a path can
// never carry a line break or an escape that runs something.
QString terminalSafeInsertText(const QString& text);

// The viewer's files on their way into its session, sent one at a time in order. Each sent file's
// path is pasted at the prompt while the user holds the keyboard (else told where it was saved).
// A failed file holds back those behind it until retried or dismissed; a file over 10 MB is refused
// before queueing. Bytes are read once, so a retry sends what was read.
class TerminalUploadQueue final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 10'485'760;
    static constexpr const char* kReadFailed = "Couldn't read that file.";
    static constexpr const char* kNeedKeyboard = "Take the keyboard to attach files.";

    struct Config
    {
        // Sends to the session shown now.
        std::function<QCoro::Task<TerminalAttachment>(QByteArray bytes, QString name)> send;
        std::function<bool()> controlling;
        std::function<void(const QString&)> paste; // into the emulator
        std::function<void(const QString&)> tell;  // a snack bar
    };

    explicit TerminalUploadQueue(Config config, QObject* parent = nullptr);
    ~TerminalUploadQueue() override;

    // Queues the files (refusing all without the keyboard, and each too large one) and waits for
    // the run it starts.
    [[nodiscard]] QCoro::Task<void> attachAll(QList<TerminalFileOffer> files);
    void retry(int id);
    void dismiss(int id);
    // Another execution: the queue empties and a run under way stops after its send.
    void reset();

    const QList<TerminalUpload>& uploads() const { return _uploads; }
    bool pumping() const { return _pumping; }

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QCoro::Task<void> pump();
    void replace(const TerminalUpload& upload);
    void startPump();

    Config _config;
    QList<TerminalUpload> _uploads;
    int _nextId = 0;
    bool _pumping = false;
    quint64 _generation = 0;
};

} // namespace tolvik
