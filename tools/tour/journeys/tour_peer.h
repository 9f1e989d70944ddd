// The second client of a journey: this program again in its peer mode (`tolvik-tour --peer`),
// signed in with the context's password as another person, its output kept in a file, lines
// from it read as they come and lines to it written to its input. Killed when the journey ends
// before it does.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

struct TourContext;

struct TourPeer
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QFile output;
    QByteArray partial;
    QStringList lines; // every whole line it printed, trimmed
    bool ready = false;

    TourPeer() = default;
    TourPeer(const TourPeer&) = delete;
    TourPeer& operator=(const TourPeer&) = delete;
    ~TourPeer();

    // Starts it signed in as `email` with `arguments` after the common ones; its files under
    // <outDir>/<dirName>. False, having said why under `journey`, when its output cannot be kept.
    bool start(TourContext& context, const QString& journey, const QString& dirName, const QString& email,
               const QStringList& arguments);
    void take();
    bool said(const QString& line) const { return lines.contains(line); }
    // A line to its input.
    void tell(const QString& line);
    bool running() const { return process->state() != QProcess::NotRunning; }
    QString tail() const;
};

// What the peer reads from its input in the peer mode: whole lines, as they come.
class TourPeerInput
{
public:
    TourPeerInput();
    ~TourPeerInput();
    TourPeerInput(const TourPeerInput&) = delete;
    TourPeerInput& operator=(const TourPeerInput&) = delete;
    // The lines read so far, trimmed; `closed` once the driver's end went.
    const QStringList& lines() const { return _lines; }
    bool closed() const { return _closed; }
    // Reads at once what the driver has written so far, before judging what happened since.
    void poll();

private:
    void readAvailable();
    struct Reader;
    std::unique_ptr<Reader> _reader;
    QStringList _lines;
    QByteArray _partial;
    bool _closed = false;
};
