#include "features/voicemail/domain/VoicemailsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"

#include <QPointer>

namespace corvane {

VoicemailsState VoicemailsState::copyWith(Changes changes) const {
    VoicemailsState next = *this;
    if (changes.voicemails)
        next.voicemails = std::move(*changes.voicemails);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isLoadingMore)
        next.isLoadingMore = *changes.isLoadingMore;
    if (changes.hasMore)
        next.hasMore = *changes.hasMore;
    if (changes.currentPage)
        next.currentPage = *changes.currentPage;
    if (changes.unreadCount)
        next.unreadCount = *changes.unreadCount;
    if (changes.filter)
        next.filter = *changes.filter;
    if (changes.clearError)
        next.error.reset();
    if (changes.error)
        next.error = std::move(changes.error);
    return next;
}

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
} // namespace

QCoro::Task<> VoicemailsNotifier::load() {
    if (state().isLoading)
        co_return;
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    QPointer<VoicemailsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_api, 1, state().filter);
    if (!self)
        co_return;
    if (!result.page) {
        qCDebug(lcVoicemail).noquote() << "Failed to load voicemails: " + describe(result.failure);
        setState(state().copyWith({.isLoading = false, .error = QStringLiteral("Failed to load voicemails")}));
        co_return;
    }
    const VoicemailsMeta &meta = result.page->meta;
    setState(state().copyWith({.voicemails = result.page->data,
                               .isLoading = false,
                               .hasMore = meta.currentPage < meta.lastPage,
                               .currentPage = 1,
                               .unreadCount = meta.unreadCount}));
}

QCoro::Task<> VoicemailsNotifier::loadMore() {
    if (state().isLoadingMore || !state().hasMore)
        co_return;
    setState(state().copyWith({.isLoadingMore = true}));
    const int page = state().currentPage + 1;
    QPointer<VoicemailsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_api, page, state().filter);
    if (!self)
        co_return;
    if (!result.page) {
        qCDebug(lcVoicemail).noquote() << "Failed to load more voicemails: " + describe(result.failure);
        setState(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    const VoicemailsMeta &meta = result.page->meta;
    setState(state().copyWith({.voicemails = state().voicemails + result.page->data,
                               .isLoadingMore = false,
                               .hasMore = meta.currentPage < meta.lastPage,
                               .currentPage = page,
                               .unreadCount = meta.unreadCount}));
}

QCoro::Task<> VoicemailsNotifier::refresh() {
    setState(state().copyWith({.hasMore = true, .currentPage = 1}));
    co_await load();
}

QCoro::Task<> VoicemailsNotifier::setFilter(VoicemailFilter filter) {
    if (filter == state().filter)
        co_return;
    setState(state().copyWith({.hasMore = true, .currentPage = 1, .filter = filter}));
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
    QList<Voicemail> list = state().voicemails;
    for (Voicemail &v : list) {
        if (v.id == id && !v.isRead)
            v = v.copyWith({.isRead = true});
    }
    setState(state().copyWith({.voicemails = list, .unreadCount = std::max(0, state().unreadCount - 1)}));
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
    QList<Voicemail> list = state().voicemails;
    for (Voicemail &v : list) {
        if (v.id == id && v.isRead)
            v = v.copyWith({.isRead = false});
    }
    setState(state().copyWith({.voicemails = list, .unreadCount = state().unreadCount + 1}));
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
    QList<Voicemail> list = held;
    list.removeAt(std::distance(held.cbegin(), it));
    const int count = state().unreadCount;
    setState(state().copyWith({.voicemails = list, .unreadCount = wasUnread && count > 0 ? count - 1 : count}));
}

QCoro::Task<AudioUrlWithAuth> VoicemailsNotifier::getAudioUrlWithAuth(qint64 id) {
    const auto api = m_api;
    co_return co_await api->getAudioUrlWithAuth(id);
}

} // namespace corvane
