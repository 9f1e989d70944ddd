#pragma once

#include "dev_backend.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/document_editor/document_editor_pane.h"
#include "services/documents/document_service.h"
#include "store.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/fakes/fake_untrusted_web_engine.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/web/web_editor_hosting.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik::test {

// A signed-in window over the stand-in, a scope whose connectivity the test sets, a shown host
// widget with a snack-bar host, and a fake engine for untrusted pages.
class DocumentViewersFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        process.context().webEditors = &hosting;
        hosting.setUntrustedEngine(&engine);
        window.signIn(ada);
        const QString token = ada.account().accessToken;
        showProcessTokens([token]() -> std::optional<QString> { return token; });
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{connectivityProvider.overrideWith([this](StateContainer&) {
                connectivity = new FakeConnectivitySource;
                return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
            })});
        scope->read(connectivityProvider);
        installDocumentPageViews(window.state());
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        snacks = new SnackBarHost(new OverlayHost(host.get()));
    }
    void TearDown() override
    {
        host.reset();
        drainEvents();
        scope.reset();
        hideProcessTokens();
        process.context().webEditors = nullptr;
    }

    void setOnline(bool online)
    {
        connectivity->change({online ? ConnectivityResult::wifi : ConnectivityResult::none});
        ASSERT_TRUE(pumpUntil([&] { return scope->read(connectivityProvider).state() == online; }, 2000));
    }

    // An imported file held by the stand-in: a stored object, or an outside address as given.
    Document imported(const QString& fileName, const QByteArray& bytes = "file", std::optional<QString> address = {})
    {
        const QString path = QStringLiteral("documents/imports/") + fileName;
        if (!address)
            process.backend()->store().putObject(QStringLiteral("documents"), path,
                                                 devbackend::StoredObject{ada.account().userId,
                                                                          QStringLiteral("application/octet-stream"),
                                                                          bytes, 0});
        ImportedFileRegistration file;
        file.fileName = fileName;
        file.fileUrl = address.value_or(path);
        file.fileSize = bytes.size();
        file.mimeType = QStringLiteral("application/octet-stream");
        file.teamId = team;
        return waitForTask(scope->read(documentServiceProvider).service().registerImportedFile(file));
    }

    Document linked(std::optional<QString> url)
    {
        Document document;
        document.id = QStringLiteral("linked-1");
        document.title = QStringLiteral("Outside page");
        document.type = DocumentType::linked;
        document.createdBy = ada.account().userId;
        document.externalUrl = std::move(url);
        return document;
    }

    int requestsTo(const QString& suffix)
    {
        int count = 0;
        for (const auto& request : process.backend()->requestLog())
            if (request.path.endsWith(suffix))
                ++count;
        return count;
    }

    WebEditorAllowed allowed;
    TestProcessContext process;
    FakeUntrustedWebEngine engine;
    WebEditorHosting hosting{process.clock(), nullptr};
    TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TestWindow window{process};
    QString team;
    std::unique_ptr<StateContainer> scope;
    FakeConnectivitySource* connectivity = nullptr;
    std::unique_ptr<QWidget> host;
    SnackBarHost* snacks = nullptr;
};

} // namespace tolvik::test
