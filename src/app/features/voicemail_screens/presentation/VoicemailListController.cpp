#include "features/voicemail_screens/presentation/VoicemailListController.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Clock.h"



namespace corvane {

using namespace VoicemailListRules;

VoicemailListController::VoicemailListController(Container &container, PlayerFactory players, QObject *parent)
    : QObject(parent), m_container(container), m_players(std::move(players)),
      m_voicemails(container.read(voicemailsProvider)), m_model(new VoicemailListModel(this)) {
    m_subscription = m_container.listen(voicemailsProvider, [this](const auto &) {
        m_voicemails = m_container.read(voicemailsProvider);
        update();
    });
    update();
}

VoicemailListController::~VoicemailListController() {
    m_subscription.reset();
    closePlayer();
}

QString VoicemailListController::listView() const {
    return toString(chooseListView(m_voicemails->state(), int(m_shown.voicemails.size())));
}

QString VoicemailListController::filter() const { return corvane::toString(m_voicemails->state().filter); }

QString VoicemailListController::emptyTitle() const { return emptyTexts(m_voicemails->state().filter).title; }

QString VoicemailListController::emptyText() const { return emptyTexts(m_voicemails->state().filter).text; }

bool VoicemailListController::loading() const { return m_voicemails->state().isLoading; }

bool VoicemailListController::loadingMore() const { return m_voicemails->state().isLoadingMore; }

void VoicemailListController::setCallBackEnabled(bool enabled) {
    if (enabled == m_callBackEnabled)
        return;
    m_callBackEnabled = enabled;
    Q_EMIT changed();
}

void VoicemailListController::setMessageBar(MessageBarController *messages) {
    if (messages == m_messages)
        return;
    m_messages = messages;
    Q_EMIT messageBarChanged();
}

void VoicemailListController::update() {
    m_shown = applyPending(m_voicemails->state(), m_pending);
    // The opened voicemail closes when it leaves the list (deleted, or the
    // filter changed).
    if (m_openedId && !shownVoicemail(*m_openedId)) {
        m_openedId.reset();
        closePlayer();
    }
    m_model->setRows(m_shown.voicemails, openedId(), m_container.read(clockProvider)->now());
    Q_EMIT changed();
}

std::optional<Voicemail> VoicemailListController::shownVoicemail(qint64 id) const {
    for (const Voicemail &v : m_shown.voicemails) {
        if (v.id == id)
            return v;
    }
    return std::nullopt;
}

void VoicemailListController::closePlayer() {
    if (m_player) {
        VoicemailPlayerController *player = m_player;
        m_player = nullptr;
        player->deleteLater();
        player->pause();
    }
}

void VoicemailListController::show(const QString &text, bool isError) {
    if (m_messages)
        m_messages->show(text, isError);
}

void VoicemailListController::start() {
    auto task = m_voicemails->load();
    Q_UNUSED(task);
}

void VoicemailListController::refresh() {
    auto task = m_voicemails->refresh();
    Q_UNUSED(task);
}

void VoicemailListController::setFilter(const QString &value) {
    for (VoicemailFilter f : {VoicemailFilter::all, VoicemailFilter::unread}) {
        if (corvane::toString(f) == value) {
            auto task = m_voicemails->setFilter(f);
            Q_UNUSED(task);
            return;
        }
    }
}

void VoicemailListController::scrolled(double contentY, double viewportHeight, double contentHeight) {
    if (!shouldLoadMore(m_voicemails->state(), contentY, viewportHeight, contentHeight))
        return;
    auto task = m_voicemails->loadMore();
    Q_UNUSED(task);
}

void VoicemailListController::open(qint64 id) {
    const auto voicemail = shownVoicemail(id);
    if (!voicemail)
        return;
    closePlayer();
    if (m_openedId == id) {
        m_openedId.reset();
        update();
        return;
    }
    m_openedId = id;
    if (m_players) {
        m_player = m_players(*voicemail, this);
        if (m_player)
            m_player->start();
    }
    if (!voicemail->isRead) {
        auto task = markRead(id, true);
        Q_UNUSED(task);
    }
    update();
}

void VoicemailListController::trigger(qint64 id, const QString &action) {
    const auto voicemail = shownVoicemail(id);
    const auto chosen = tileActionFromString(action);
    if (!voicemail || !chosen)
        return;
    switch (*chosen) {
    case TileAction::callBack:
        if (voicemail->callerNumber && m_callBackEnabled)
            Q_EMIT callBackRequested(*voicemail->callerNumber);
        return;
    case TileAction::markAsRead:
    case TileAction::markAsUnread: {
        const bool read = *chosen == TileAction::markAsRead;
        if (voicemail->isRead == read)
            return;
        auto task = markRead(id, read);
        Q_UNUSED(task);
        return;
    }
    case TileAction::remove: {
        auto task = remove(id);
        Q_UNUSED(task);
        return;
    }
    }
}

QCoro::Task<> VoicemailListController::markRead(qint64 id, bool read) {
    QPointer<VoicemailListController> self(this);
    std::shared_ptr<VoicemailsNotifier> voicemails = m_voicemails;
    m_pending.readMarks.insert(id, read);
    update();
    if (read)
        co_await voicemails->markAsRead(id);
    else
        co_await voicemails->markAsUnread(id);
    if (!self)
        co_return;
    m_pending.readMarks.remove(id);
    update();
    // The holder keeps the old mark when the server refused; the row is back
    // as it was.
    const auto now = shownVoicemail(id);
    if (now && now->isRead != read)
        show(read ? tr("Could not mark the voicemail as read") : tr("Could not mark the voicemail as unread"), true);
}

QCoro::Task<bool> VoicemailListController::remove(qint64 id) {
    QPointer<VoicemailListController> self(this);
    std::shared_ptr<VoicemailsNotifier> voicemails = m_voicemails;
    m_pending.deletes.insert(id);
    update();
    QString failure;
    try {
        co_await voicemails->deleteVoicemail(id);
    } catch (...) {
        failure = ErrorHandler::message(std::current_exception());
    }
    if (!self)
        co_return failure.isEmpty();
    // Nothing disappears that the server still holds: a refused delete
    // brings the row back.
    m_pending.deletes.remove(id);
    update();
    if (failure.isEmpty())
        show(tr("Voicemail deleted"), false);
    else
        show(tr("Failed to delete: %1").arg(failure), true);
    co_return failure.isEmpty();
}

} // namespace corvane
