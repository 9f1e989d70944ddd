#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;
class WhatsAppApiService;

// The WhatsApp pairing sheet over a page, played with fixture events.
// Looks: "waiting" (no code yet), "code" (a QR image), "connected".
class WhatsAppPairingGallery : public QWidget
{
public:
    explicit WhatsAppPairingGallery(QString look, QWidget* parent = nullptr);
    ~WhatsAppPairingGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _opened = false;
    std::unique_ptr<WhatsAppApiService> _link;
};

// The chat sync section with fixture chats ("rows": synced, pending and
// unsynced chats and groups), none ("empty"), or the rows with the sync
// confirmation open ("confirm").
class WhatsAppSyncGallery : public QWidget
{
public:
    explicit WhatsAppSyncGallery(QString look, QWidget* parent = nullptr);
    ~WhatsAppSyncGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _opened = false;
    std::unique_ptr<WhatsAppApiService> _link;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
