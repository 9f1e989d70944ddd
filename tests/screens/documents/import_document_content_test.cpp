#include "screens/documents/import_document_content.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "models/chat/composer/composer_attachment_ui.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "services/auth/process_sign_in.h"
#include "utils/time/clock.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The import screen over the stand-in, with a scripted file picker.
class ImportDocumentContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        mia = backend.createAccount(QStringLiteral("mia@example.com"), QStringLiteral("Mia"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), mia.userId);
        token = mia.accessToken;
        test::showProcessTokens([this]() -> std::optional<QString> { return token; });
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(team)),
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&service); }),
                      allDocumentsProvider.inScope(), documentCreationStateProvider.inScope(),
                      openDocumentsProvider.inScope()});
        window = std::make_unique<QWidget>();
        window->resize(800, 900);
        snacks = new SnackBarHost(new OverlayHost(window.get()));
        ImportDocumentContent::Options options;
        options.onDone = [this] { ++done; };
        options.pickFile = [this](QPointer<QWidget>) -> QCoro::Task<std::optional<QUrl>> {
            if (!pickerPresent)
                throw FilePickerUnavailableError();
            co_return picked;
        };
        screen = new ImportDocumentContent(*state, std::move(options), window.get());
        screen->resize(800, 900);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        state.reset();
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QString file(const QString& name, qint64 bytes = 1536)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(bytes, 'x'));
        return path;
    }
    void pick(const QString& path)
    {
        picked = QUrl::fromLocalFile(path);
        test::waitForTask(screen->pickFile());
    }
    // The earlier message gives way first.
    bool told(const QString& text)
    {
        return test::pumpUntil([&] { return snacks->currentText() == text; });
    }
    QString error(AppInput* field) const
    {
        auto* line = field->errorLine() ? field->errorLine()->findChild<QLabel*>() : nullptr;
        if (auto* label = qobject_cast<QLabel*>(field->errorLine()))
            return label->isVisibleTo(field) ? label->text() : QString();
        return line && line->isVisibleTo(field) ? line->text() : QString();
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount mia;
    QString team;
    std::optional<QString> token;
    DocumentService service{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<QWidget> window;
    SnackBarHost* snacks = nullptr;
    ImportDocumentContent* screen = nullptr;
    QTemporaryDir dir;
    std::optional<QUrl> picked;
    bool pickerPresent = true;
    int done = 0;
};

TEST_F(ImportDocumentContentTest, ASchemelessAddressIsMarkedAndRefused)
{
    screen->urlField()->setText(QStringLiteral("example.com/a"));
    EXPECT_EQ(screen->urlError(), QStringLiteral("Invalid URL"));
    EXPECT_FALSE(screen->previewCard()->isVisibleTo(screen));
    screen->linkTitleField()->setText(QStringLiteral("A"));
    test::waitForTask(screen->importLinkedDocument());
    EXPECT_EQ(error(screen->urlField()), QStringLiteral("Please enter a valid URL"));
    EXPECT_EQ(done, 0);

    screen->urlField()->setText(QString());
    EXPECT_EQ(screen->urlError(), std::nullopt);
    EXPECT_FALSE(screen->previewCard()->isVisibleTo(screen));
}

TEST_F(ImportDocumentContentTest, AKnownSiteFillsOnlyAnEmptyTitleAndImportsTheLink)
{
    screen->urlField()->setText(QStringLiteral("https://www.figma.com/file/abc"));
    EXPECT_EQ(screen->urlError(), std::nullopt);
    EXPECT_TRUE(screen->previewCard()->isVisibleTo(screen));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Figma Design"));
    // The title is one across both tabs.
    EXPECT_EQ(screen->uploadTitleField()->text(), QStringLiteral("Figma Design"));

    screen->uploadTitleField()->setText(QStringLiteral("Our plan"));
    screen->urlField()->setText(QStringLiteral("https://www.notion.so/page"));
    EXPECT_EQ(screen->linkTitleField()->text(), QStringLiteral("Our plan"));

    test::waitForTask(screen->importLinkedDocument());
    EXPECT_EQ(done, 1);
    const std::optional<Document> made = state->read(documentCreationStateProvider).state().createdDocument;
    ASSERT_TRUE(made.has_value());
    // What opens next is the new document, not the one open before the import.
    const std::optional<OpenDocument> primary = state->read(openDocumentsProvider).state().primary;
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->document.id, made->id);
    EXPECT_EQ(made->title, QStringLiteral("Our plan"));
    EXPECT_EQ(made->type, DocumentType::linked);
}

TEST_F(ImportDocumentContentTest, PickingAFileNamesTheTitleShowsItsCardAndKind)
{
    pick(file(QStringLiteral("Q3 report.final.pdf")));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Q3 report.final"));
    EXPECT_TRUE(!screen->fileCard()->isHidden());
    EXPECT_EQ(screen->selectedFileName(), QStringLiteral("Q3 report.final.pdf"));
    EXPECT_EQ(screen->selectedFileSizeText(), QStringLiteral("1.5 KB"));
    EXPECT_TRUE(screen->uploadButton()->interactionEnabled());

    // A typed title stays; the new pick replaces the old one.
    pick(file(QStringLiteral("backup.tar.gz")));
    EXPECT_EQ(screen->titleText(), QStringLiteral("Q3 report.final"));
    EXPECT_EQ(screen->selectedFileKind(), ImportFileKind::generic);
    pick(file(QStringLiteral("PHOTO.JPG")));
    EXPECT_EQ(screen->selectedFileKind(), ImportFileKind::image);

    screen->fileCardClose()->activate();
    EXPECT_FALSE(!screen->fileCard()->isHidden());
    EXPECT_FALSE(screen->uploadButton()->interactionEnabled());
}

TEST_F(ImportDocumentContentTest, PickerTroubleIsToldAndSelectsNothing)
{
    picked = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf")));
    test::waitForTask(screen->pickFile());
    EXPECT_TRUE(told(QStringLiteral("Selected file no longer exists. Please try again.")));
    picked = QUrl(QStringLiteral("https://example.com/remote.pdf"));
    test::waitForTask(screen->pickFile());
    EXPECT_TRUE(told(QStringLiteral("Unable to access selected file. Please try again.")));
    pickerPresent = false;
    test::waitForTask(screen->pickFile());
    EXPECT_TRUE(told(QStringLiteral("File picker is not available. Please restart the app to enable file selection.")));
    EXPECT_EQ(screen->selectedFile(), std::nullopt);
    EXPECT_EQ(screen->titleText(), QString());
}

TEST_F(ImportDocumentContentTest, AnUploadWithoutTitleAsksForOneAndSendsNothing)
{
    const QString path = file(QStringLiteral("notes.md"));
    pick(path);
    screen->uploadTitleField()->setText(QString());
    EXPECT_TRUE(screen->uploadButton()->interactionEnabled());
    test::waitForTask(screen->uploadDocument());
    EXPECT_EQ(error(screen->uploadTitleField()), QStringLiteral("Please enter a title"));
    EXPECT_EQ(state->read(documentCreationStateProvider).state().createdDocument, std::nullopt);
    EXPECT_EQ(done, 0);
}

TEST_F(ImportDocumentContentTest, ARefusedUploadKeepsTitleAndFileAndShowsTheError)
{
    const QString path = file(QStringLiteral("budget.xlsx"));
    pick(path);
    screen->uploadTitleField()->setText(QStringLiteral("Budget"));
    token = QStringLiteral("not-a-session");
    test::waitForTask(screen->uploadDocument());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(screen->selectedFile(), path);
    EXPECT_EQ(screen->titleText(), QStringLiteral("Budget"));
    const std::optional<QString> failure = state->read(documentCreationStateProvider).state().error;
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(!screen->uploadErrorBox()->isHidden());
    EXPECT_EQ(screen->uploadErrorBox()->text(), *failure);
    EXPECT_EQ(screen->linkErrorBox()->text(), *failure);

    EXPECT_FALSE(state->read(openDocumentsProvider).state().primary.has_value());

    // With the session back the same form uploads, and the uploaded file opens.
    token = mia.accessToken;
    test::waitForTask(screen->uploadDocument());
    EXPECT_EQ(done, 1);
    const std::optional<Document> uploaded = state->read(documentCreationStateProvider).state().createdDocument;
    ASSERT_TRUE(uploaded.has_value());
    const std::optional<OpenDocument> primary = state->read(openDocumentsProvider).state().primary;
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->document.id, uploaded->id);
    EXPECT_EQ(primary->document.title, QStringLiteral("Budget"));
    EXPECT_FALSE(!screen->uploadErrorBox()->isHidden());
}

} // namespace
} // namespace tolvik
