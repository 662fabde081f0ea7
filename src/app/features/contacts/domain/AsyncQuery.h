#pragma once
// A cached query: fetches once when built, then holds loading, data or error.
// The container shares one query between everything that watches the same
// entry, discards it when nothing watches it any more (auto-disposal) and
// builds a new one, which fetches again, when it is invalidated while watched.

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/platform/StateNotifier.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

namespace corvane {

template <class T>
class AsyncQuery : public StateNotifier<AsyncValue<T>> {
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    explicit AsyncQuery(Fetch fetch, QObject *parent = nullptr)
        : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading(), parent), m_fetch(std::move(fetch)) {
        run();
    }

private:
    QCoro::Task<> run() {
        QPointer<AsyncQuery> self(this);
        std::optional<T> value;
        QString error;
        try {
            value = co_await m_fetch();
        } catch (const AppException &e) {
            error = e.toString();
        } catch (...) {
            error = ErrorHandler::handle(std::current_exception()).toString();
        }
        // The query may have been discarded while the request ran.
        if (!self)
            co_return;
        this->setState(value ? AsyncValue<T>::data(std::move(*value)) : AsyncValue<T>::failure(error));
    }

    Fetch m_fetch;
};

} // namespace corvane
