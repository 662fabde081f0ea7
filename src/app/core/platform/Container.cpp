/*
 * Builds named entries on demand, remembers which were built from which, and discards and rebuilds
 * them when something they watch changes. ensure() runs a factory, whose reads nest further
 * ensure() calls; watch edges are kept at both ends, in watches and watchedBy. discard() drops a
 * built value after those of its watchers and collects the names that have listeners, which
 * rebuildListened() then builds again. Listeners stay registered over a rebuild, while disposal
 * steps and the edges to watched entries belong to one build.
 */
#include "core/platform/Container.h"

#include <QTimer>

#include <algorithm>

namespace corvane {

Q_LOGGING_CATEGORY(lcContainer, "corvane.container")

Subscription::Subscription(Container *container, QString entry, quint64 id)
    : m_container(container), m_entry(std::move(entry)), m_id(id) {}

Subscription::Subscription(Subscription &&other) noexcept
    : m_container(other.m_container), m_entry(std::move(other.m_entry)), m_id(other.m_id) {
    // The moved-from subscription must forget the container, or its destructor would end the
    // listening that now belongs to this one.
    other.m_container = nullptr;
}

Subscription &Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        reset();
        m_container = other.m_container;
        m_entry = std::move(other.m_entry);
        m_id = other.m_id;
        other.m_container = nullptr;
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
    if (m_container)
        m_container->removeListener(m_entry, m_id);
    m_container = nullptr;
}

void Ref::onDispose(std::function<void()> step) { m_container.addDisposer(m_entry, std::move(step)); }

Container::Container(QObject *parent) : QObject(parent) {}

Container::~Container() { disposeAll(); }

std::shared_ptr<void> Container::ensure(const QString &name, const ErasedFactory &factory, Disposal disposal,
                                        const QString &family, const std::optional<PerUser> &perUser) {
    auto [it, inserted] = m_entries.try_emplace(name);
    Entry &entry = it->second;
    // An entry can exist without a factory, since addDependency, addDisposer and addListener
    // create it by name. Once filled, it keeps its first factory and settings; a later read under
    // the same name doesn't replace them.
    if (inserted || !entry.factory) {
        entry.name = name;
        entry.family = family;
        entry.disposal = disposal;
        entry.factory = factory;
        entry.perUser = perUser;
    }
    if (entry.built)
        return entry.value;
    // The flag is still set only when a factory came back to its own entry, as when A reads B and
    // B reads A.
    if (entry.building)
        qFatal("Dependency cycle while building %s", qPrintable(name));

    const auto overridden = m_overrides.find(name);
    const ErasedFactory &build = overridden != m_overrides.end() ? overridden->second : entry.factory;
    entry.building = true;
    Built built;
    try {
        Ref ref(*this, name);
        built = build(ref);
    } catch (...) {
        // Otherwise the next read after a factory that threw would be taken for a dependency
        // cycle.
        entry.building = false;
        throw;
    }
    entry.building = false;
    entry.built = true;
    entry.value = std::move(built.value);
    // Numbered after the factory returns, so entries built on the way come first: if A reads an
    // unbuilt B, B gets 1 and A gets 2.
    entry.order = m_nextOrder++;
    ++entry.generation;
    if (built.notifier) {
        entry.stateConnection = connect(built.notifier, &StateNotifierBase::stateChanged, this,
                                        [this, name] { onStateChanged(name); });
    }
    if (entry.disposal == Disposal::autoDispose)
        scheduleAutoDispose(name);
    return entry.value;
}

std::shared_ptr<void> Container::valueOf(const QString &name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.value;
}

bool Container::exists(const QString &name) const {
    auto it = m_entries.find(name);
    return it != m_entries.end() && it->second.built;
}

int Container::listenerCount(const QString &name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? 0 : int(it->second.listeners.size());
}

void Container::addDependency(const QString &watcher, const QString &watched) {
    // discard() visits watchers before it clears built, so an entry watching itself would recurse
    // without end.
    if (watcher == watched)
        return;
    m_entries[watcher].watches.insert(watched);
    m_entries[watched].watchedBy.insert(watcher);
}

void Container::addDisposer(const QString &entry, std::function<void()> step) {
    m_entries[entry].disposers.push_back(std::move(step));
}

quint64 Container::addListener(const QString &name, std::function<void()> callback) {
    const quint64 id = m_nextListenerId++;
    m_entries[name].listeners.emplace(id, std::move(callback));
    return id;
}

void Container::removeListener(const QString &name, quint64 id) {
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    it->second.listeners.erase(id);
    if (it->second.disposal == Disposal::autoDispose)
        scheduleAutoDispose(name);
}

void Container::notifyListeners(const QString &name) {
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    // Callbacks may add or remove listeners: iterate over a copy.
    const auto listeners = it->second.listeners;
    for (const auto &[id, callback] : listeners) {
        // A callback removed by an earlier one in this round is skipped; one added in this round
        // waits for the next.
        auto current = m_entries.find(name);
        if (current == m_entries.end() || !current->second.listeners.contains(id))
            continue;
        callback();
    }
}

void Container::onStateChanged(const QString &name) {
    notifyListeners(name);
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    std::vector<QString> toRebuild;
    // Copied because each discard erases the watcher from this set. The entry itself keeps its
    // value; only what was built from it goes.
    const auto watchers = it->second.watchedBy;
    for (const auto &watcher : watchers)
        discard(watcher, toRebuild);
    rebuildListened(toRebuild);
}

// Drops one built value and all that watches it, depth first: if C watches B and B watches A,
// discarding A runs C's steps, then B's, then A's. Names with listeners are only noted in
// toRebuild, so the caller rebuilds once the whole walk is done.
void Container::discard(const QString &name, std::vector<QString> &toRebuild) {
    auto it = m_entries.find(name);
    if (it == m_entries.end() || !it->second.built)
        return;
    // Whatever was built from this entry goes first.
    const auto watchers = it->second.watchedBy;
    for (const auto &watcher : watchers)
        discard(watcher, toRebuild);

    Entry &entry = m_entries[name];
    // Disconnected before the steps run, so a state published by one of them doesn't lead back
    // into onStateChanged().
    QObject::disconnect(entry.stateConnection);
    auto disposers = std::move(entry.disposers);
    entry.disposers.clear();
    for (auto step = disposers.rbegin(); step != disposers.rend(); ++step) {
        if (*step)
            (*step)();
    }
    for (const auto &watched : entry.watches) {
        auto w = m_entries.find(watched);
        if (w == m_entries.end())
            continue;
        w->second.watchedBy.erase(name);
        // Losing this watcher may leave an auto-disposing entry unused.
        if (w->second.disposal == Disposal::autoDispose)
            scheduleAutoDispose(watched);
    }
    entry.watches.clear();
    entry.value.reset();
    entry.built = false;
    qCDebug(lcContainer) << "discarded" << name;
    if (!entry.listeners.empty() && !m_disposing)
        toRebuild.push_back(name);
}

void Container::rebuildListened(const std::vector<QString> &names) {
    for (const auto &name : names) {
        auto it = m_entries.find(name);
        if (it == m_entries.end() || it->second.built || it->second.listeners.empty())
            continue;
        ensure(name, it->second.factory, it->second.disposal, it->second.family, it->second.perUser);
        notifyListeners(name);
    }
}

void Container::invalidateEntry(const QString &name) {
    std::vector<QString> toRebuild;
    discard(name, toRebuild);
    rebuildListened(toRebuild);
}

void Container::invalidateFamily(const QString &family) {
    // Names are gathered first, as disposal steps and rebuilds can change the map being walked.
    std::vector<QString> names;
    for (const auto &[name, entry] : m_entries) {
        if (entry.family == family && entry.built)
            names.push_back(name);
    }
    std::vector<QString> toRebuild;
    for (const auto &name : names)
        discard(name, toRebuild);
    rebuildListened(toRebuild);
}

void Container::invalidateNamed(const QString &name) {
    auto it = m_entries.find(name);
    // An entry made by a family has a non-empty family, so only plain entries are handled here.
    // Other names are tried as a family, and an unknown one matches nothing.
    if (it != m_entries.end() && it->second.family.isEmpty()) {
        invalidateEntry(name);
        return;
    }
    invalidateFamily(name);
}

void Container::discardPerUserEntries() {
    // The set gives each order once, ascending: marks 10, 0 and 10 make two steps, 0 and then 10.
    std::set<int> orders;
    for (const auto &[name, entry] : m_entries) {
        if (entry.perUser)
            orders.insert(entry.perUser->signOutOrder);
    }
    // Each step looks afresh: discarding one entry may rebuild another.
    for (const int order : orders) {
        std::vector<const Entry *> marked;
        for (const auto &[name, entry] : m_entries) {
            if (entry.built && entry.perUser && entry.perUser->signOutOrder == order)
                marked.push_back(&entry);
        }
        std::sort(marked.begin(), marked.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
        std::vector<QString> names;
        for (const Entry *entry : marked)
            names.push_back(entry->name);
        std::vector<QString> toRebuild;
        for (const auto &name : names)
            discard(name, toRebuild);
        rebuildListened(toRebuild);
    }
}

void Container::scheduleAutoDispose(const QString &name) {
    if (m_disposing)
        return;
    QTimer::singleShot(0, this, [this, name] {
        // The entry may have been discarded, listened to or watched since the timer was set, and
        // several timers may be pending for it, so everything is checked again.
        auto it = m_entries.find(name);
        if (it == m_entries.end() || !it->second.built || it->second.disposal != Disposal::autoDispose)
            return;
        if (!it->second.listeners.empty() || !it->second.watchedBy.empty())
            return;
        std::vector<QString> toRebuild;
        discard(name, toRebuild);
        rebuildListened(toRebuild);
        it = m_entries.find(name);
        // The empty record goes too, so that unused family values don't pile up in the map.
        if (it != m_entries.end() && !it->second.built && it->second.listeners.empty() && it->second.watchedBy.empty())
            m_entries.erase(it);
    });
}

void Container::disposeAll() {
    // Keeps discard() from noting entries for a rebuild and from setting timers during the
    // teardown.
    m_disposing = true;
    std::vector<std::pair<quint64, QString>> built;
    for (const auto &[name, entry] : m_entries) {
        if (entry.built)
            built.emplace_back(entry.order, name);
    }
    // Newest first: with orders 1, 2 and 3 the third goes first, ahead of the entries built on the
    // way to it. Those already taken along as watchers are skipped by discard().
    std::sort(built.begin(), built.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<QString> ignored;
    for (const auto &[order, name] : built)
        discard(name, ignored);
    m_disposing = false;
}

} // namespace corvane
