#pragma once
// Runs a coroutine to completion in a nested event loop and returns its value
// or rethrows its exception. (QCoro::waitFor of QCoro 0.8 never returns when
// the awaited task throws, so tests use this instead.)

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace corvane::test {

template <class T>
T awaitSync(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = [&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = [&]() -> QCoro::Task<> {
            try {
                result.emplace(co_await task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace corvane::test
