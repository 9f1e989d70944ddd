#pragma once

#include "models/user/user.h"
#include "screens/settings/account_parts.h"
#include "models/release/appcast_version_info.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class SettingsText;
class StateContainer;

// The settings page of who the user is: photo, display name, skills, status,
// e-mail, the cards other features host here, and the app's version.
class AccountSection : public QWidget
{
public:
    static constexpr int kMaxSkills = 20;

    struct Options : AccountPageServices
    {
        // Screenshots: this user and these skills, with nothing loaded or followed.
        std::optional<User> previewUser;
        QStringList previewSkills;
    };

    explicit AccountSection(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~AccountSection() override;

    // The suggested skills, in the order they are offered.
    static const QStringList& suggestedSkills();
    // "product_manager" reads "Product Manager".
    static QString formatSkill(const QString& skill);

    void saveDisplayName();
    void pickImage();
    void addSkill(const QString& text);
    void removeSkill(const QString& skill);
    void saveSkills();
    void loadSkills();

    QStringList skills() const { return _skills; }
    bool skillsLoaded() const { return _skillsLoaded; }
    QString shownAvatarUrl() const { return _shownAvatarUrl; }
    std::optional<QString> pickedImage() const { return _pickedImage; }
    bool uploading() const { return _uploading; }
    std::optional<AppcastVersionInfo> versionInfo() const { return _version; }
    bool versionLoading() const { return _versionLoading; }

private:
    struct Run;

    void build();
    QWidget* buildProfileCard();
    QWidget* buildDisplayNameCard();
    QWidget* buildVersionCard();
    QWidget* buildSkillsCard();
    void addGroup(const QString& heading, QWidget* content);
    void followStoredIdentity();
    void renderAvatar();
    void renderSkills();
    void renderVersion();
    void loadVersionInfo();
    void note(const QString& text, bool error = false);
    std::optional<User> signedInUser() const;

    StateContainer& _state;
    Options _options;
    QVBoxLayout* _column = nullptr;
    QWidget* _avatarBox = nullptr;
    SettingsText* _profileName = nullptr;
    SettingsText* _profileEmail = nullptr;
    QWidget* _content = nullptr;
    AppInput* _nameField = nullptr;
    QPointer<AppButton> _nameSave;
    QWidget* _skillsSpinner = nullptr;
    QWidget* _skillsBody = nullptr;
    QVBoxLayout* _chipsSlot = nullptr;
    QVBoxLayout* _suggestSlot = nullptr;
    QWidget* _skillsFailure = nullptr;
    QLabel* _skillsFailureText = nullptr;
    AppButton* _skillsSave = nullptr;
    QWidget* _versionBox = nullptr;
    AppInput* _customSkill = nullptr;

    QString _shownAvatarUrl;
    std::optional<QString> _pickedImage;
    bool _savingName = false;
    bool _uploading = false;
    bool _versionLoading = false;
    std::optional<AppcastVersionInfo> _version;
    QStringList _skills;
    bool _skillsLoading = true;
    bool _skillsLoaded = false;
    std::optional<QString> _skillsError;
    bool _savingSkills = false;
    // What the stored identity was at the last look, for following remote changes.
    std::optional<QString> _lastStoredName;
    std::optional<QString> _lastStoredAvatar;
};

} // namespace tolvik
