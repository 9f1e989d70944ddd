#pragma once

#include "models/computers/terminal_upload.h"
#include "models/computers/terminal_workspace.h"
#include "models/computers/this_computer.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class AppIconButton;
class TerminalElidedText;
class WrapRow;

// One upload's chip: its state's icon, the name (with the failure), and for a failed upload
// "Retry" (when retrying may help, enabled only while this user holds the keyboard) and dismiss.
class TerminalUploadChip : public QWidget
{
    Q_OBJECT

public:
    TerminalUploadChip(const TerminalUpload& upload, bool controlling, QWidget* parent = nullptr);

    int uploadId() const { return _id; }
    QString text() const;
    AppButton* retryButton() const { return _retry; }
    AppIconButton* dismissButton() const { return _dismiss; }

Q_SIGNALS:
    void retryRequested(int id);
    void dismissRequested(int id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _id = 0;
    TerminalElidedText* _text = nullptr;
    AppButton* _retry = nullptr;
    AppIconButton* _dismiss = nullptr;
};

// The chips of the uploads under the terminal, in queue order.
class TerminalUploadChips : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalUploadChips(QWidget* parent = nullptr);

    void setUploads(QList<TerminalUpload> uploads, bool controlling);
    QList<TerminalUploadChip*> chips() const { return _chips; }

Q_SIGNALS:
    void retryRequested(int id);
    void dismissRequested(int id);

private:
    QList<TerminalUploadChip*> _chips;
};

// The listening ports of a session's computer. On this very machine each is a link that opens it
// in the browser; elsewhere a note of where it runs. Follows `ThisComputer`, so a computer marked
// as this machine turns its ports into links in place.
class PortLinks : public QWidget
{
    Q_OBJECT

public:
    explicit PortLinks(ThisComputer thisComputer, QWidget* parent = nullptr);
    ~PortLinks() override;

    void setPorts(QList<ListeningPort> ports, QString computerId, std::optional<QString> location);
    // Opens an address; the system's browser unless a test gives its own.
    void setOpener(std::function<void(const QUrl&)> opener) { _opener = std::move(opener); }

    bool here() const;
    // The port labels in order.
    QList<QWidget*> links() const { return _links; }
    static QString tooltipFor(const ListeningPort& port, bool here, const std::optional<QString>& location);

private:
    void rebuild();

    ThisComputer _thisComputer;
    std::function<void()> _stopListening;
    std::function<void(const QUrl&)> _opener;
    QList<ListeningPort> _ports;
    QString _computerId;
    std::optional<QString> _location;
    WrapRow* _row = nullptr;
    QList<QWidget*> _links;
};

} // namespace tolvik
