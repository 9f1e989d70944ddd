#include "galleries/settings/personal_settings_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/imports/external_import.h"
#include "models/user/user.h"
#include "providers/state/state_container.h"
#include "screens/settings/chat_storage_settings_screen.h"
#include "screens/settings/customize_section.h"
#include "screens/settings/ai/memory_section.h"
#include "screens/settings/phone_numbers_section.h"
#include "widgets/settings/settings_card.h"
#include "screens/settings/source_imports.h"
#include "widgets/ui/text/app_label.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ExternalImport personalSettingsGalleryImport(const char* ref, const char* status, qint64 done, qint64 count,
                                             const char* error = nullptr)
{
    ExternalImport item;
    item.id = QString::fromLatin1(ref);
    item.sourceType = QStringLiteral("gdrive");
    item.sourceRef = QString::fromLatin1(ref);
    item.status = QString::fromLatin1(status);
    item.filesProcessed = done;
    item.fileCount = count;
    if (error)
        item.errorMessage = QString::fromLatin1(error);
    return item;
}

} // namespace

PersonalSettingsGallery::PersonalSettingsGallery(QString shows, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("personalSettingsGallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    setPalette(palette);
    resize(720, 900);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    if (shows == u"customize") {
        page->addWidget(new CustomizeSection(*_state, this), 1);
    } else if (shows == u"phone_numbers") {
        PhoneNumbersSection::Options options;
        options.currentUser = [] {
            User user;
            user.id = QStringLiteral("u-ana");
            user.displayName = QStringLiteral("Ana Lee");
            user.phoneNumbers = QStringList{QStringLiteral("+91 9876543210"), QStringLiteral("+1-684 1234567"),
                                            QStringLiteral("+44 7700900123"), QStringLiteral("0049 30 1234")};
            return std::optional<User>(user);
        };
        options.replaceUser = [](const User&) {};
        page->addWidget(new PhoneNumbersSection(*_state, std::move(options), this), 1);
    } else if (shows == u"add_phone") {
        resize(520, 420);
        page->setContentsMargins(40, 40, 40, 40);
        auto* dialog = new PhoneNumberDialog(this);
        page->addWidget(dialog);
        page->addStretch(1);
    } else if (shows == u"memory") {
        page->addWidget(new MemorySection(*_state, [](const QString&) {}, this), 1);
    } else if (shows == u"chat_storage") {
        ChatStorageSettingsScreen::Options options;
        options.showAppBar = true;
        options.back = [] {};
        page->addWidget(new ChatStorageSettingsScreen(*_state, std::move(options), this), 1);
    } else if (shows == u"imports") {
        resize(560, 420);
        page->setContentsMargins(24, 24, 24, 24);
        page->setSpacing(8);
        page->addWidget(new SectionLabel(QStringLiteral("GOOGLE DRIVE"), SectionLabelDensity::panel, std::nullopt, this));
        page->addWidget(new ImportProgressRow(personalSettingsGalleryImport("ana@example.com", "in_progress", 3, 10), this));
        page->addWidget(new ImportProgressRow(personalSettingsGalleryImport("team@example.com", "pending", 0, 0), this));
        page->addWidget(new ImportProgressRow(personalSettingsGalleryImport("notes@example.com", "completed", 12, 12), this));
        page->addWidget(new ImportProgressRow(
            personalSettingsGalleryImport("old@example.com", "failed", 2, 9, "Drive access was revoked"), this));
        page->addStretch(1);
    }
}

PersonalSettingsGallery::~PersonalSettingsGallery() = default;

} // namespace tolvik
