#pragma once
// The voicemail list: pages for the current filter, the unread count (the
// server's, adjusted locally by marks and deletes), read marks and deletes.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"
#include "features/voicemail/data/VoicemailApi.h"

#include <QCoroTask>

namespace corvane {

struct VoicemailsState {
    QList<Voicemail> voicemails;
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasMore = true;
    int currentPage = 1;
    int unreadCount = 0;
    VoicemailFilter filter = VoicemailFilter::all;
    std::optional<QString> error;

    bool operator==(const VoicemailsState &) const = default;
};

class VoicemailsNotifier : public StateNotifier<VoicemailsState> {
    Q_OBJECT
public:
    explicit VoicemailsNotifier(std::shared_ptr<VoicemailApi> api, QObject *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    QCoro::Task<> refresh();
    QCoro::Task<> setFilter(VoicemailFilter filter);
    QCoro::Task<> markAsRead(qint64 id);
    QCoro::Task<> markAsUnread(qint64 id);
    /// Raises the failure (AppException) when the server refuses, and
    /// "Voicemail not found" when the list does not hold the id.
    QCoro::Task<> deleteVoicemail(qint64 id);
    QCoro::Task<AudioUrlWithAuth> getAudioUrlWithAuth(qint64 id);

private:
    std::shared_ptr<VoicemailApi> m_api;
    /// Bumped when the list starts over (another filter, a refresh): a page
    /// answered for an earlier one is dropped.
    quint64 m_generation = 0;
    quint64 m_loadingGeneration = 0;
    int m_perPage = VoicemailApi::perPage;
};

/// `held` with the rows of `page` it lacks appended, in the page's order: a
/// row the server moved to the next page (a new voicemail on top) is not
/// shown twice.
QList<Voicemail> appendNewVoicemails(QList<Voicemail> held, const QList<Voicemail> &page);

/// The page whose rows follow the `held` rows the list shows, when the
/// server lists `perPage` a page. A deleted row moves every later row one
/// place up, so the next page is found by how many rows are held, not by
/// counting pages.
int nextVoicemailPage(qsizetype held, int perPage);

inline const Provider<VoicemailsNotifier> voicemailsProvider{
    QStringLiteral("voicemailsProvider"),
    [](Ref &ref) { return makeQObject<VoicemailsNotifier>(ref.watch(voicemailApiProvider)); }, PerUser{3}};

} // namespace corvane
