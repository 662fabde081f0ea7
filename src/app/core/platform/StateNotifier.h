#pragma once
// The shape every state holder follows: it owns one immutable state record and
// publishes a new record through one change signal, only when the new value
// differs from the current one (records compare field by field). A holder
// changes its record in one way: update() edits a copy of it, and the copy
// replaces the record when it differs.

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace corvane {

/// Non-template base so that the change signal is visible to moc, QML and the
/// dependency container.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    /// Emitted after the state record was replaced by a different value.
    void stateChanged();
};

template <class State>
class StateNotifier : public StateNotifierBase {
public:
    using StateType = State;

    const State &state() const { return m_state; }

protected:
    explicit StateNotifier(State initial, QObject *parent = nullptr)
        : StateNotifierBase(parent), m_state(std::move(initial)) {}

    /// Edits a copy of the state with `edit(State &)` and publishes the copy
    /// when it differs from the current state. Returns whether it did.
    template <class Edit>
    bool update(Edit &&edit) {
        State next = m_state;
        std::forward<Edit>(edit)(next);
        return setState(std::move(next));
    }

    /// Replaces the whole state (for holders whose state is one value rather
    /// than a record); notifies only when the value changed.
    bool setState(State next) {
        if (next == m_state)
            return false;
        m_state = std::move(next);
        Q_EMIT stateChanged();
        return true;
    }

private:
    State m_state;
};

/// A value that is being loaded, has loaded, or failed to load.
template <class T>
struct AsyncValue {
    enum class Kind { loading, data, error };

    Kind kind = Kind::loading;
    std::optional<T> value;  ///< the data; kept while reloading or after an error when known
    QString error;

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return {Kind::loading, std::move(previous), {}};
    }
    static AsyncValue data(T v) { return {Kind::data, std::move(v), {}}; }
    static AsyncValue failure(QString message, std::optional<T> previous = std::nullopt) {
        return {Kind::error, std::move(previous), std::move(message)};
    }

    bool isLoading() const { return kind == Kind::loading; }
    bool hasError() const { return kind == Kind::error; }
    bool hasValue() const { return value.has_value(); }
    T valueOr(T fallback) const { return value.value_or(std::move(fallback)); }

    bool operator==(const AsyncValue &) const = default;
};

} // namespace corvane
