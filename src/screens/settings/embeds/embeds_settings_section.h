#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class EmbedRoomTable;
class EmbedsNotifier;
class EmbedsSection;
class StateContainer;
struct EmbedCardActivity;
struct EmbedPeopleListView;
struct EmbedPeopleState;
struct EmbedTableSaveRefusal;
struct EmbedsScope;
struct EmbedsSectionView;
struct EmbedsState;
enum class EmbedAction;

// The card's busy rule and loading marks: any action but an edit or a picture
// upload makes the card busy.
EmbedCardActivity embedCardActivity(const QList<EmbedAction>& pending);
// The section's view of a state: nothing of a state that belongs to another scope.
EmbedsSectionView embedsSectionView(const EmbedsState& state, const EmbedsScope& scope, bool featureAllowed,
                                    const QString& workspaceName);
EmbedPeopleListView embedPeopleListView(const EmbedPeopleState& state);
// Saves an edited room table; refused, the holder's failure text (else a
// fallback) moves from the card to the editor, marked unseated when the
// backend has not seated the conversations yet.
[[nodiscard]] QCoro::Task<std::optional<EmbedTableSaveRefusal>> saveEmbedRoomTable(QPointer<EmbedsNotifier> holder,
                                                                                   QString embedId, EmbedRoomTable table);
// Sends a picked picture file as the embed's assistant picture; false when it
// cannot be read or the holder refused it (the card's note tells why).
[[nodiscard]] QCoro::Task<bool> sendEmbedAvatarFile(QPointer<EmbedsNotifier> holder, QString embedId, QString path);
// "1 session ended", "0 sessions ended".
QString embedSessionsEndedText(qint64 count);

// The website embeds settings bound to the window's embeds holder: hydrated
// when first shown, failure notes cleared when it goes, every card following
// its own embed.
EmbedsSection* embedsSettingsSection(StateContainer& state, QWidget* parent = nullptr);

} // namespace tolvik
