#pragma once

#include <QObject>

#include <memory>

namespace corvane {

/// A shared QObject that is deleted on the event loop (deleteLater), so that
/// releasing the last reference from inside one of its own signals is safe.
template <class T, class... Args>
std::shared_ptr<T> makeQObject(Args &&...args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) { object->deleteLater(); });
}

} // namespace corvane
