#include "features/voicemail/domain/VoicemailsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"

#include <QPointer>
#include <QSet>

namespace corvane {

VoicemailsNotifier::VoicemailsNotifier(std::shared_ptr<VoicemailApi> api, QObject *parent)
    : StateNotifier(VoicemailsState{}, parent), m_api(std::move(api)) {}

namespace {
QString describe(std::exception_ptr failure) { return ErrorHandler::handle(failure).toString(); }

// The failure of a task, when there was one. (A task cannot carry an
// exception_ptr as its value, hence the wrapper.)
struct Failure {
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
};

QCoro::Task<Failure> failureOf(QCoro::Task<> task) {
    Failure out;
    try {
        co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

struct PageResult {
    std::optional<VoicemailsResponse> page;
    std::exception_ptr failure;
};

QCoro::Task<PageResult> fetchPage(std::shared_ptr<VoicemailApi> api, int page, VoicemailFilter filter) {
    PageResult out;
    try {
        out.page = co_await api->getVoicemails(page, toString(filter));
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

// A fetched page's position and the server's unread count.
void applyPaging(VoicemailsState &s, const VoicemailsMeta &meta, int page) {
    s.hasMore = meta.currentPage < meta.lastPage;
    s.currentPage = page;
    s.unreadCount = meta.unreadCount;
}

// Back to the first page, before loading it again.
void rewind(VoicemailsState &s) {
    s.hasMore = true;
    s.currentPage = 1;
    s.isLoadingMore = false;
}
} // namespace

QList<Voicemail> appendNewVoicemails(QList<Voicemail> held, const QList<Voicemail> &page) {
    QSet<qint64> ids;
    for (const Voicemail &v : std::as_const(held))
        ids.insert(v.id);
    for (const Voicemail &v : page) {
        if (!ids.contains(v.id)) {
            ids.insert(v.id);
            held.append(v);
        }
    }
    return held;
}

int nextVoicemailPage(qsizetype held, int perPage) {
    if (perPage < 1)
        perPage = VoicemailApi::perPage;
    return int(held / perPage) + 1;
}

QCoro::Task<> VoicemailsNotifier::load() {
    if (state().isLoading && m_loadingGeneration == m_generation)
        co_return;
    const quint64 generation = m_generation;
    m_loadingGeneration = generation;
    update([](VoicemailsState &s) {
        s.isLoading = true;
        s.error.reset();
    });
    QPointer<VoicemailsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_api, 1, state().filter);
    // Gone, or the list started over for another filter meanwhile.
    if (!self || generation != m_generation)
        co_return;
    if (!result.page) {
        qCDebug(lcVoicemail).noquote() << "Failed to load voicemails: " + describe(result.failure);
        update([](VoicemailsState &s) {
            s.isLoading = false;
            s.error = QStringLiteral("Failed to load voicemails");
        });
        co_return;
    }
    if (result.page->meta.perPage > 0)
        m_perPage = result.page->meta.perPage;
    update([&result](VoicemailsState &s) {
        s.voicemails = appendNewVoicemails({}, result.page->data);
        s.isLoading = false;
        applyPaging(s, result.page->meta, 1);
    });
}

QCoro::Task<> VoicemailsNotifier::loadMore() {
    if (state().isLoadingMore || !state().hasMore || state().isLoading)
        co_return;
    update([](VoicemailsState &s) { s.isLoadingMore = true; });
    const quint64 generation = m_generation;
    const VoicemailFilter filter = state().filter;
    QPointer<VoicemailsNotifier> self(this);
    int page = nextVoicemailPage(state().voicemails.size(), m_perPage);
    // New voicemails on top push held rows onto the next page: a page that
    // brings nothing new is followed by the one after it (a few at most).
    for (int attempt = 0; attempt < 5; ++attempt) {
        const PageResult result = co_await fetchPage(m_api, page, filter);
        if (!self || generation != m_generation)
            co_return;
        if (!result.page) {
            qCDebug(lcVoicemail).noquote() << "Failed to load more voicemails: " + describe(result.failure);
            update([](VoicemailsState &s) { s.isLoadingMore = false; });
            co_return;
        }
        if (result.page->meta.perPage > 0)
            m_perPage = result.page->meta.perPage;
        const qsizetype before = state().voicemails.size();
        QList<Voicemail> merged = appendNewVoicemails(state().voicemails, result.page->data);
        const bool grew = merged.size() > before;
        const bool last = result.page->meta.currentPage >= result.page->meta.lastPage || result.page->data.isEmpty();
        if (grew || last || attempt == 4) {
            update([&result, &merged, page](VoicemailsState &s) {
                s.voicemails = std::move(merged);
                s.isLoadingMore = false;
                applyPaging(s, result.page->meta, page);
            });
            co_return;
        }
        ++page;
    }
}

QCoro::Task<> VoicemailsNotifier::refresh() {
    ++m_generation;
    update(rewind);
    co_await load();
}

QCoro::Task<> VoicemailsNotifier::setFilter(VoicemailFilter filter) {
    if (filter == state().filter)
        co_return;
    ++m_generation;
    update([filter](VoicemailsState &s) {
        rewind(s);
        s.filter = filter;
    });
    co_await load();
}

QCoro::Task<> VoicemailsNotifier::markAsRead(qint64 id) {
    QPointer<VoicemailsNotifier> self(this);
    const Failure failure = co_await failureOf(m_api->markAsRead(id));
    if (!self)
        co_return;
    if (failure) {
        qCDebug(lcVoicemail).noquote() << "Failed to mark voicemail as read: " + describe(failure.error);
        co_return;
    }
    update([id](VoicemailsState &s) {
        for (Voicemail &v : s.voicemails) {
            if (v.id == id)
                v.isRead = true;
        }
        s.unreadCount = std::max(0, s.unreadCount - 1);
    });
}

QCoro::Task<> VoicemailsNotifier::markAsUnread(qint64 id) {
    QPointer<VoicemailsNotifier> self(this);
    const Failure failure = co_await failureOf(m_api->markAsUnread(id));
    if (!self)
        co_return;
    if (failure) {
        qCDebug(lcVoicemail).noquote() << "Failed to mark voicemail as unread: " + describe(failure.error);
        co_return;
    }
    update([id](VoicemailsState &s) {
        for (Voicemail &v : s.voicemails) {
            if (v.id == id)
                v.isRead = false;
        }
        s.unreadCount += 1;
    });
}

QCoro::Task<> VoicemailsNotifier::deleteVoicemail(qint64 id) {
    QPointer<VoicemailsNotifier> self(this);
    const Failure failure = co_await failureOf(m_api->deleteVoicemail(id));
    if (failure) {
        const NetworkException error = ErrorHandler::handle(failure.error);
        qCDebug(lcVoicemail).noquote() << "Failed to delete voicemail: " + error.toString();
        throw error;
    }
    if (!self)
        co_return;
    const QList<Voicemail> &held = state().voicemails;
    const auto it = std::find_if(held.cbegin(), held.cend(), [id](const Voicemail &v) { return v.id == id; });
    if (it == held.cend()) {
        const AppException error(QStringLiteral("Voicemail not found"));
        qCDebug(lcVoicemail).noquote() << "Failed to delete voicemail: " + error.toString();
        throw error;
    }
    const bool wasUnread = !it->isRead;
    const qsizetype index = std::distance(held.cbegin(), it);
    update([index, wasUnread](VoicemailsState &s) {
        s.voicemails.removeAt(index);
        if (wasUnread && s.unreadCount > 0)
            s.unreadCount -= 1;
    });
}

QCoro::Task<AudioUrlWithAuth> VoicemailsNotifier::getAudioUrlWithAuth(qint64 id) {
    const auto api = m_api;
    co_return co_await api->getAudioUrlWithAuth(id);
}

} // namespace corvane
