#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// What the page can do with a link: ask the backend, or say why it cannot.
enum class ShareLinkGate { resolve, signIn, offline };

// The sign-in test comes first: without a saved user the link cannot open, online or not.
ShareLinkGate shareLinkGate(bool hasSavedUser, bool online);

struct ShareLinkDeps
{
    // None: linkedShare (the window's account's share service).
    std::function<QCoro::Task<Json>(QString)> resolve;
    // None: whether SessionManager keeps a user on this device.
    std::function<bool()> hasSavedUser;
};

// The page behind a share link ("/share/:token"), also for someone signed out:
// resolves the token once, then opens the document in the documents area or
// the task on its route, replacing this page; otherwise one sentence and a way home.
class ShareDeepLinkScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kResolveTimeoutMs = 10'000;

    // `replace` swaps the current location for another (the router's go).
    ShareDeepLinkScreen(StateContainer& state, QString token, std::function<void(const QString&)> replace,
                        ShareLinkDeps deps = {}, QWidget* parent = nullptr);
    ~ShareDeepLinkScreen() override;

    QString errorText() const { return _error; }
    bool started() const { return _started; }
    // For galleries: shows a failure without asking anything.
    void showError(const QString& sentence);

    [[nodiscard]] QCoro::Task<void> resolve();

private:
    void openSharedDocument(const Json& resource);
    void leaveFor(const QString& location);
    void rebuild();

    StateContainer* _state;
    QString _token;
    std::function<void(const QString&)> _replace;
    ShareLinkDeps _deps;
    QString _error;
    bool _started = false;
    QVBoxLayout* _page;
    QWidget* _content = nullptr;
};

} // namespace tolvik
