#pragma once
// The dependency container: one registry of process-wide entries, each built
// lazily on first read, exactly once, from a factory that reads or watches the
// entries it depends on.
//
//  - read(p)      builds p on first use and returns it.
//  - watch(p)     (inside a factory) reads p and records the dependency: when p
//                 is rebuilt, or (for state holders) publishes a different state,
//                 the watching entry is discarded and rebuilt.
//  - listen(p,f)  keeps p alive and calls f whenever p is rebuilt or its state
//                 changes; the returned Subscription ends the listening.
//  - invalidate   discards an entry (or every entry of a family); its disposal
//                 steps run, its watchers are discarded too, and entries that
//                 are listened to are rebuilt at once.
//  - auto-disposing entries are discarded once nothing listens to or watches
//                 them any more (checked on the next event-loop turn).

#include "core/platform/StateNotifier.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace corvane {

Q_DECLARE_LOGGING_CATEGORY(lcContainer)

class Container;
class Ref;

enum class Disposal { keepAlive, autoDispose };

/// Marks an entry that holds the signed-in user's data: sign-out discards
/// every such entry that is built, lowest `signOutOrder` first.
struct PerUser {
    int signOutOrder = 0;
};

/// A named, typed entry of the container. Providers are plain values, usually
/// declared once as `inline const` globals beside the class they build.
template <class T>
class Provider {
public:
    using Factory = std::function<std::shared_ptr<T>(Ref &)>;

    Provider(QString name, Factory factory, Disposal disposal = Disposal::keepAlive, QString family = {},
             std::optional<PerUser> perUser = {})
        : m_name(std::move(name)), m_factory(std::move(factory)), m_disposal(disposal), m_family(std::move(family)),
          m_perUser(perUser) {}
    Provider(QString name, Factory factory, PerUser perUser, Disposal disposal = Disposal::keepAlive)
        : Provider(std::move(name), std::move(factory), disposal, {}, perUser) {}

    const QString &name() const { return m_name; }
    const QString &family() const { return m_family; }
    const Factory &factory() const { return m_factory; }
    Disposal disposal() const { return m_disposal; }
    const std::optional<PerUser> &perUser() const { return m_perUser; }

private:
    QString m_name;
    Factory m_factory;
    Disposal m_disposal;
    QString m_family;
    std::optional<PerUser> m_perUser;
};

/// Text key of a family argument.
inline QString familyKey(const QString &arg) { return arg; }
template <std::integral I>
QString familyKey(I arg) { return QString::number(arg); }
template <class A>
    requires requires(const A &a) { { a.familyKey() } -> std::convertible_to<QString>; }
QString familyKey(const A &arg) { return arg.familyKey(); }

/// One entry per argument value; `family(arg)` gives the provider of that value.
template <class T, class Arg>
class Family {
public:
    using Factory = std::function<std::shared_ptr<T>(Ref &, const Arg &)>;

    Family(QString name, Factory factory, Disposal disposal = Disposal::keepAlive)
        : m_name(std::move(name)), m_factory(std::move(factory)), m_disposal(disposal) {}
    Family(QString name, Factory factory, PerUser perUser, Disposal disposal = Disposal::keepAlive)
        : m_name(std::move(name)), m_factory(std::move(factory)), m_disposal(disposal), m_perUser(perUser) {}

    Provider<T> operator()(const Arg &arg) const {
        auto factory = m_factory;
        return Provider<T>(m_name + QLatin1Char('(') + familyKey(arg) + QLatin1Char(')'),
                           [factory, arg](Ref &ref) { return factory(ref, arg); }, m_disposal, m_name, m_perUser);
    }
    const QString &name() const { return m_name; }
    const std::optional<PerUser> &perUser() const { return m_perUser; }

private:
    QString m_name;
    Factory m_factory;
    Disposal m_disposal;
    std::optional<PerUser> m_perUser;
};

/// Ends a listen() when destroyed (or reset()).
class Subscription {
public:
    Subscription() = default;
    Subscription(Container *container, QString entry, quint64 id);
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void reset();
    bool isActive() const { return !m_container.isNull(); }

private:
    QPointer<Container> m_container;
    QString m_entry;
    quint64 m_id = 0;
};

/// Handed to factories while their entry is being built.
class Ref {
public:
    template <class T>
    std::shared_ptr<T> read(const Provider<T> &p);
    template <class T>
    std::shared_ptr<T> watch(const Provider<T> &p);
    /// A step run when the entry is discarded (invalidated, auto-disposed, or
    /// the container destroyed). Steps run in reverse order of registration.
    void onDispose(std::function<void()> step);
    Container &container() { return m_container; }

private:
    friend class Container;
    Ref(Container &container, QString entry) : m_container(container), m_entry(std::move(entry)) {}
    Container &m_container;
    QString m_entry;
};

class Container : public QObject {
    Q_OBJECT
public:
    explicit Container(QObject *parent = nullptr);
    ~Container() override;

    template <class T>
    std::shared_ptr<T> read(const Provider<T> &p) {
        return std::static_pointer_cast<T>(ensure(p.name(), erase(p), p.disposal(), p.family(), p.perUser()));
    }

    /// Calls `onChange(value)` after each rebuild or state change of the entry.
    template <class T, class F>
        requires std::invocable<F, const std::shared_ptr<T> &>
    [[nodiscard]] Subscription listen(const Provider<T> &p, F onChange) {
        read(p);
        auto id = addListener(p.name(), [onChange = std::move(onChange), name = p.name(), this] {
            onChange(std::static_pointer_cast<T>(valueOf(name)));
        });
        return Subscription(this, p.name(), id);
    }

    template <class T>
    void invalidate(const Provider<T> &p) { invalidateEntry(p.name()); }
    template <class T, class Arg>
    void invalidate(const Family<T, Arg> &f) { invalidateFamily(f.name()); }

    /// Invalidates by name: an entry's name, or a family's name (every entry of
    /// it). Unknown or unbuilt names are ignored. Lets a caller discard entries
    /// of features it does not link against.
    void invalidateNamed(const QString &name);

    /// Discards every built entry marked PerUser, in their sign-out order
    /// (the entries of one family together).
    void discardPerUserEntries();

    /// Replaces an entry's factory before its first read (tests, start-up values).
    template <class T>
    void overrideProvider(const Provider<T> &p, typename Provider<T>::Factory factory) {
        m_overrides[p.name()] = erase(Provider<T>(p.name(), std::move(factory)));
    }
    template <class T>
    void overrideValue(const Provider<T> &p, std::shared_ptr<T> value) {
        overrideProvider(p, [value](Ref &) { return value; });
    }

    /// Whether the entry currently holds a built value.
    bool exists(const QString &name) const;
    template <class T>
    bool exists(const Provider<T> &p) const { return exists(p.name()); }
    int listenerCount(const QString &name) const;

    /// Discards every entry, in reverse order of creation.
    void disposeAll();

private:
    friend class Ref;
    friend class Subscription;
    struct Built {
        std::shared_ptr<void> value;
        StateNotifierBase *notifier = nullptr;  // set when the value is a state holder
    };
    using ErasedFactory = std::function<Built(Ref &)>;

    struct Entry {
        QString name;
        QString family;
        Disposal disposal = Disposal::keepAlive;
        std::optional<PerUser> perUser;
        ErasedFactory factory;
        std::shared_ptr<void> value;
        bool built = false;
        bool building = false;
        quint64 generation = 0;
        std::set<QString> watches;    // entries this one watches
        std::set<QString> watchedBy;  // entries watching this one
        std::vector<std::function<void()>> disposers;
        std::map<quint64, std::function<void()>> listeners;
        QMetaObject::Connection stateConnection;
        quint64 order = 0;
    };

    template <class T>
    static ErasedFactory erase(const Provider<T> &p) {
        auto factory = p.factory();
        return [factory](Ref &ref) -> Built {
            std::shared_ptr<T> value = factory(ref);
            StateNotifierBase *notifier = nullptr;
            if constexpr (std::is_base_of_v<StateNotifierBase, T>)
                notifier = value.get();
            return {std::move(value), notifier};
        };
    }

    std::shared_ptr<void> ensure(const QString &name, const ErasedFactory &factory, Disposal disposal,
                                 const QString &family, const std::optional<PerUser> &perUser);
    std::shared_ptr<void> valueOf(const QString &name) const;
    void addDependency(const QString &watcher, const QString &watched);
    void addDisposer(const QString &entry, std::function<void()> step);
    quint64 addListener(const QString &name, std::function<void()> callback);
    void removeListener(const QString &name, quint64 id);
    void invalidateEntry(const QString &name);
    void invalidateFamily(const QString &family);
    void discard(const QString &name, std::vector<QString> &toRebuild);
    void notifyListeners(const QString &name);
    void onStateChanged(const QString &name);
    void scheduleAutoDispose(const QString &name);
    void rebuildListened(const std::vector<QString> &names);

    std::map<QString, Entry> m_entries;
    std::map<QString, ErasedFactory> m_overrides;
    quint64 m_nextListenerId = 1;
    quint64 m_nextOrder = 1;
    bool m_disposing = false;
};

template <class T>
std::shared_ptr<T> Ref::read(const Provider<T> &p) {
    return m_container.read(p);
}

template <class T>
std::shared_ptr<T> Ref::watch(const Provider<T> &p) {
    auto value = m_container.read(p);
    m_container.addDependency(m_entry, p.name());
    return value;
}

} // namespace corvane
