/*
 * Runs the settings requests through SettingsApi and publishes their outcome as observable state.
 * SettingsController turns a failed request or an unreadable body into a false result or an empty
 * optional, and follows an accepted preferences change or session removal with a fresh load
 * instead of editing its state locally. DndNotifier keeps its own loading, value or error state,
 * and its setDnd() does let a failure out. Coroutines that touch their object after an await take
 * a QPointer beforehand, because the object can be destroyed while the request is pending.
 */
#include "features/settings/data/SettingsController.h"

#include "core/error/ErrorHandler.h"

#include "core/network/HttpTypes.h"

#include <QJsonArray>
#include <QPointer>

namespace corvane {

namespace {
// Awaits a task and tells whether it succeeded; failures are dropped here
// because the controller reports them only as results and flags.
template <class T>
QCoro::Task<std::optional<T>> settled(QCoro::Task<T> task) {
    try {
        // The await has to stay inside the try: a failure of the task is rethrown at this point,
        // not when the task is created.
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> succeeded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Reads a body inside the same failure rule as the request.
template <class T, class F>
std::optional<T> readOrNone(const std::optional<QJsonObject> &body, F read) {
    if (!body)
        return std::nullopt;
    try {
        return read(QJsonValue(*body));
    } catch (...) {
        return std::nullopt;
    }
}

// Adapts a task with a result to the plain task succeeded() takes. A failure still passes through
// the await, so succeeded() sees it.
QCoro::Task<> discarded(QCoro::Task<QJsonValue> task) { co_await std::move(task); }

// The first reason per field of a refusal's {"errors": {"field": ["reason", ...]}}.
QMap<QString, QString> fieldErrorsOf(std::exception_ptr error) {
    QMap<QString, QString> fields;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        // Without a response, or with a status other than 422, the map stays empty and the caller
        // learns only that the save failed.
        if (!e.response() || e.response()->statusCode != 422)
            return fields;
        const QJsonObject errors = e.response()->body.toObject().value(QStringLiteral("errors")).toObject();
        for (auto it = errors.begin(); it != errors.end(); ++it) {
            const QJsonValue reasons = it.value();
            // Both {"email": ["Taken", "Too long"]} and {"email": "Taken"} give "Taken". An empty
            // array has an undefined first element, which reads as "" and is skipped below.
            const QString first = reasons.isArray() ? reasons.toArray().first().toString() : reasons.toString();
            if (!first.isEmpty())
                fields.insert(it.key(), first);
        }
    } catch (...) {
    }
    return fields;
}
} // namespace

SettingsController::SettingsController(std::shared_ptr<SettingsApi> api, QObject *parent)
    : StateNotifier(SettingsState{}, parent), m_api(std::move(api)) {}

void SettingsController::setLoading(bool loading) {
    update([loading](SettingsState &s) { s.isLoading = loading; });
}

QCoro::Task<> SettingsController::loadPreferences() {
    setLoading(true);
    QPointer<SettingsController> self(this);
    const auto body = co_await settled(m_api->getPreferences());
    if (!self)
        co_return;
    const auto preferences = readOrNone<UserPreferences>(body, &UserPreferences::fromResponse);
    // A failed request and an unreadable body both end here; preferences loaded earlier stay in
    // the state.
    if (!preferences) {
        setLoading(false);
        co_return;
    }
    update([&preferences](SettingsState &s) {
        s.isLoading = false;
        s.preferences = preferences;
    });
}

QCoro::Task<bool> SettingsController::updatePreferences(QJsonObject changes) {
    setLoading(true);
    QPointer<SettingsController> self(this);
    const bool ok = co_await succeeded(discarded(m_api->updatePreferences(std::move(changes))));
    if (!self)
        co_return ok;
    if (!ok) {
        setLoading(false);
        co_return false;
    }
    // isLoading is still true here and loadPreferences() clears it. The result stays true even if
    // this read-back fails, since it tells only whether the server took the change.
    co_await loadPreferences();
    co_return true;
}

QCoro::Task<bool> SettingsController::updateProfile(QString email, QString firstName, QString lastName, QString phone) {
    const ProfileSaveResult result = co_await saveProfile(email, firstName, lastName, phone);
    co_return result.ok;
}

QCoro::Task<ProfileSaveResult> SettingsController::saveProfile(QString email, QString firstName, QString lastName,
                                                               QString phone) {
    setLoading(true);
    QPointer<SettingsController> self(this);
    ProfileSaveResult result;
    // Does not go through succeeded(), which would drop the exception that fieldErrorsOf() needs.
    try {
        co_await m_api->updateProfile(email, firstName, lastName, phone);
        result.ok = true;
    } catch (...) {
        result.fieldErrors = fieldErrorsOf(std::current_exception());
    }
    // Only the flag depends on the controller; the result is returned even when the controller is
    // gone.
    if (self)
        setLoading(false);
    co_return result;
}

QCoro::Task<bool> SettingsController::updatePassword(QString current, QString password, QString confirmation) {
    setLoading(true);
    QPointer<SettingsController> self(this);
    const bool ok = co_await succeeded(m_api->updatePassword(current, password, confirmation));
    if (self)
        setLoading(false);
    co_return ok;
}

QCoro::Task<> SettingsController::loadSessions() {
    // Sessions have a flag of their own, so loading them does not disturb isLoading of the
    // preferences, profile and password operations.
    update([](SettingsState &s) { s.isLoadingSessions = true; });
    QPointer<SettingsController> self(this);
    const auto body = co_await settled(m_api->getSessions());
    if (!self)
        co_return;
    const auto sessions = readOrNone<QList<Session>>(body, &Session::listFromResponse);
    if (!sessions) {
        update([](SettingsState &s) { s.isLoadingSessions = false; });
        co_return;
    }
    update([&sessions](SettingsState &s) {
        s.sessions = *sessions;
        s.isLoadingSessions = false;
    });
}

QCoro::Task<bool> SettingsController::revokeSession(qint64 id) {
    QPointer<SettingsController> self(this);
    const bool ok = co_await succeeded(m_api->revokeSession(id));
    // A refused removal leaves the list untouched. After a successful one the list is read again,
    // and the result is true whatever that reload gives.
    if (!self || !ok)
        co_return ok;
    co_await loadSessions();
    co_return true;
}

DndNotifier::DndNotifier(std::shared_ptr<SettingsApi> api, QObject *parent)
    : StateNotifier(AsyncValue<bool>::loading(), parent), m_api(std::move(api)) {
    // The returned task is dropped: QCoro tasks start at once and run on without their handle, so
    // the first read begins during construction.
    build();
}

QCoro::Task<> DndNotifier::build() {
    QPointer<DndNotifier> self(this);
    std::optional<bool> dnd;
    QString error;
    try {
        const QJsonObject presence = co_await m_api->getPresence();
        const QJsonValue status = presence.value(QStringLiteral("status"));
        // A missing status, or one that is not a text, counts as off and not as an error.
        dnd = status.isString() && status.toString() == QLatin1String("dnd");
    } catch (...) {
        error = ErrorHandler::handle(std::current_exception()).toString();
    }
    if (!self)
        co_return;
    // dnd is empty only if the request failed, so error is filled whenever it is used here.
    setState(dnd ? AsyncValue<bool>::data(*dnd) : AsyncValue<bool>::failure(error));
}

QCoro::Task<> DndNotifier::setDnd(bool enabled) {
    QPointer<DndNotifier> self(this);
    // The local copy keeps the API object alive across the await even if the notifier, and with it
    // m_api, goes away.
    const auto api = m_api;
    std::exception_ptr failure;
    try {
        if (enabled)
            co_await api->enableDnd();
        else
            co_await api->disableDnd();
    } catch (...) {
        failure = std::current_exception();
    }
    // Thrown before the check of self, so the caller hears of a failed switch even when the
    // notifier no longer exists. No state has been set by then.
    if (failure)
        throw ErrorHandler::handle(failure);
    if (!self)
        co_return;
    // Discard the value and read it again from the server.
    setState(AsyncValue<bool>::loading(state().value));
    // A failed read-back is caught in build() and becomes the error state, so it is not reported
    // as a failed switch.
    co_await build();
}

} // namespace corvane
