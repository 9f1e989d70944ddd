// The second client of a journey: this program again in its peer mode (`tolvik-tour --peer`),
// signed in with the context's password as another person, its output kept in a file and its
// lines read as they come. Killed when the journey ends before it does.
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
    bool running() const { return process->state() != QProcess::NotRunning; }
    QString tail() const;
};
