#pragma once

#include "models/common/access_preview.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class StateContainer;
struct ChatParticipant;
struct UserCacheState;

// What the host of the access preview gives it.
struct AccessPreviewPanelInputs
{
    std::optional<AccessPreview> preview;   // absent until an answer arrived
    bool loading = false;                   // a preview request is under way
    QString subjectLabel;                   // "these messages", "this thread", ...
    std::optional<QString> audienceName;    // the room or group concerned
    bool directGrant = false;               // people gain access one by one: never name the audience
    std::optional<QString> gainNote;        // shown only when somebody gains access
    std::optional<QString> errorText;       // the last request's failure
};

// One run of a sentence; emphasised runs are the counts.
struct AccessPreviewSpan
{
    QString text;
    bool emphasised = false;
};
using AccessPreviewLine = QList<AccessPreviewSpan>;

// Actor id -> display name from every known roster (first room naming an
// actor wins; agents by their roster name, people by their cached name).
QHash<QString, QString> accessPreviewNameLookup(const QMap<QString, QList<ChatParticipant>>& rosters,
                                                const UserCacheState& users);
// Up to three names, then " and N more" for the rest (unnamed ids included);
// none when no id has a name.
std::optional<QString> accessPreviewNamesOf(const QStringList& ids, const QHash<QString, QString>& names);
// The worded preview, one entry per line; empty without a preview.
QList<AccessPreviewLine> accessPreviewLines(const AccessPreviewPanelInputs& inputs,
                                            const QHash<QString, QString>& names);
QString accessPreviewLineText(const AccessPreviewLine& line);

// The passive view of who would gain or lose access: the worded preview in
// a tinted box, a progress row while the question is out, a red box on error.
class AccessPreviewPanel : public QWidget
{
public:
    enum class Shown { error, loading, nothing, sentences };

    // `state`: the window's state, for names (may be null: no names).
    explicit AccessPreviewPanel(StateContainer* state, QWidget* parent = nullptr);
    // Names given once instead of watched (fixture screens).
    explicit AccessPreviewPanel(QHash<QString, QString> names, QWidget* parent = nullptr);

    void setInputs(AccessPreviewPanelInputs inputs);
    const AccessPreviewPanelInputs& inputs() const { return _inputs; }

    Shown shown() const { return _shown; }
    // The lines on screen as plain text (the error text alone on error).
    QStringList shownTexts() const { return _shownTexts; }

private:
    void rebuild();
    QHash<QString, QString> currentNames() const;

    void setUp();

    StateContainer* _state = nullptr;
    std::optional<QHash<QString, QString>> _fixedNames;
    AccessPreviewPanelInputs _inputs;
    Shown _shown = Shown::nothing;
    QStringList _shownTexts;
    QWidget* _content = nullptr;
};

} // namespace tolvik
