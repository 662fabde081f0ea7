// corvane-datademo: signs a demo user in at a running devpbx (or any backend)
// and prints what the history, contacts, voicemail and settings holders load,
// exactly as the screens will receive it.
//
//   corvane-datademo [--base-url http://127.0.0.1:8470] [--email alice@northwind.test]
//                    [--password corvane-demo] [--rows 10]

#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"
#include "core/utils/Clock.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contacts/domain/ContactQueries.h"
#include "features/settings/data/SettingsController.h"
#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace corvane;

namespace {

QTextStream &out() {
    // One buffered stream shared by every print function, built on first use. run() flushes it
    // before reporting success; after a failed sign-in the text is written when the static is
    // destroyed at exit.
    static QTextStream stream(stdout);
    return stream;
}

// main() fills these fields by position, so a field moved here must be moved in its initialiser
// too.
struct DemoOptions {
    QString baseUrl;
    QString email;
    QString password;
    // Limits what is printed for calls, contacts and voicemail, not what is loaded. With 10, a
    // history of 25 loaded calls still says 25 in its heading and lists ten.
    int rows = 10;
};

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// Waits until a query has settled and gives its value.
template <class T>
QCoro::Task<AsyncValue<T>> settled(std::shared_ptr<AsyncQuery<T>> query) {
    // The state is tested before the first wait, so a query that has already settled returns at
    // once instead of waiting for a signal that may not come. It is tested again after each
    // signal, because a change can lead to another loading state. The shared pointer taken by
    // value keeps the query alive while this coroutine is suspended.
    while (query->state().isLoading())
        co_await qCoro(query.get(), &StateNotifierBase::stateChanged);
    // Settled means no longer loading, which includes having failed, so callers test for an error
    // or a value before they use the result.
    co_return query->state();
}

// Gives true once the token is stored. Exceptions derived from std::exception are printed and
// turned into false, so run() needs just the one test.
QCoro::Task<bool> signIn(Container &container, const DemoOptions &options) {
    auto dio = container.read(dioClientProvider);
    QJsonObject credentials;
    credentials.insert(QStringLiteral("email"), options.email);
    credentials.insert(QStringLiteral("password"), options.password);
    credentials.insert(QStringLiteral("device_name"), QStringLiteral("Corvane data demo"));
    try {
        const HttpResponse response = co_await dio->post(ApiEndpoints::login, QJsonValue(credentials));
        // Qt's JSON accessors fall back to empty values, so a body that is no object, a missing
        // field and a field that is no string all end up as the empty token tested next.
        const QString token = response.body.toObject().value(QStringLiteral("token")).toString();
        if (token.isEmpty()) {
            out() << "Sign-in answered without a token\n";
            co_return false;
        }
        // Awaited before reporting success, so the token is in place before run() starts the
        // loads. An exception here is reported as a failed sign-in as well.
        co_await container.read(secureStorageServiceProvider)->saveToken(token);
        co_return true;
    } catch (const std::exception &e) {
        out() << "Sign-in failed: " << e.what() << "\n";
        co_return false;
    }
}

QCoro::Task<> printHistory(Container &container, int rows) {
    auto calls = container.read(recentCallsProvider);
    co_await calls->load();
    // Read after load() has finished; the coroutine does not suspend again while it uses this
    // reference.
    const RecentCallsState &state = calls->state();
    out() << "\n== Recent calls: " << state.calls.size() << " loaded of " << state.total
          << " (page " << state.currentPage << ", more: " << yesNo(state.hasMore) << ")\n";
    // An error does not end the section: whatever calls the state holds are still listed below it.
    if (state.error)
        out() << "   error: " << *state.error << "\n";
    // Taken once, so the ages of all rows are measured from the same moment.
    const QDateTime now = container.read(clockProvider)->now();
    for (const CallRecord &c : state.calls.mid(0, rows)) {
        // Missed is tested before the direction, so a missed inbound call shows as "missed" and
        // not as "in".
        const QString mark = CallRecordX::isMissed(c) ? QStringLiteral("missed") : CallRecordX::isInbound(c) ? QStringLiteral("in") : QStringLiteral("out");
        // Negative widths pad on the right: "in" takes six columns here. Longer text is not cut
        // and pushes the later columns along.
        out() << QStringLiteral("   %1  %2  %3  %4  %5\n")
                     .arg(CallRecordX::timeAgo(c, now), -9)
                     .arg(mark, -6)
                     .arg(CallRecordX::displayName(c), -22)
                     .arg(CallRecordX::effectivePhoneNumber(c), -14)
                     .arg(CallRecordX::formattedDuration(c));
    }
}

QCoro::Task<> printContacts(Container &container, int rows) {
    const ContactsListParams params{std::nullopt, 50};
    auto list = co_await settled(container.read(contactsListProvider(params)));
    out() << "\n== Contacts: ";
    if (list.hasError()) {
        out() << "error: " << list.error << "\n";
    } else {
        // The value is dereferenced in this branch alone, after loading has ended and an error has
        // been ruled out.
        out() << list.value->data.size() << " on the first page of " << list.value->total << "\n";
        for (const Contact &c : list.value->data.mid(0, rows))
            out() << QStringLiteral("   [%1] %2  %3  %4%5\n")
                         .arg(c.computedInitials(), 2)
                         .arg(c.computedDisplayName(), -24)
                         .arg(c.phoneNumber, -14)
                         .arg(toString(c.type))
                         .arg(c.isFavorite ? QStringLiteral("  *") : QString());
    }
    // Each of the three queries here is settled and tested by itself, so a failure in one does not
    // keep the others from being printed. Without a value this one simply adds no line.
    auto quick = co_await settled(container.read(quickAccessContactsProvider));
    if (quick.value)
        out() << "   favourites: " << quick.value->favorites.size() << ", recent: " << quick.value->recent.size()
              << ", frequent: " << quick.value->frequent.size() << "\n";
    auto team = co_await settled(container.read(teamPresenceProvider));
    out() << "\n== Team presence";
    if (team.hasError()) {
        out() << ": error: " << team.error << "\n";
    } else {
        // Colleagues are listed in full; the row limit is not applied to them.
        out() << ": " << team.value->users.size() << " colleagues\n";
        for (const TeamMember &m : team.value->users)
            out() << QStringLiteral("   [%1] %2  ext %3  %4\n")
                         .arg(m.initials(), 2)
                         .arg(m.name, -18)
                         .arg(m.extension.value_or(QStringLiteral("-")), -5)
                         .arg(toString(m.status));
    }
}

QCoro::Task<> printVoicemail(Container &container, int rows) {
    auto box = container.read(voicemailsProvider);
    // Same order as in printHistory(): load first, then read the state, then print any error
    // together with the voicemails that are there.
    co_await box->load();
    const VoicemailsState &state = box->state();
    out() << "\n== Voicemail: " << state.voicemails.size() << " loaded, " << state.unreadCount << " unread (more: "
          << yesNo(state.hasMore) << ")\n";
    if (state.error)
        out() << "   error: " << *state.error << "\n";
    const QDateTime now = container.read(clockProvider)->now();
    // The optional transcription is dereferenced only after the check for one, and cut to 40
    // characters to keep the row on one line. Without it the last column is empty.
    for (const Voicemail &v : state.voicemails.mid(0, rows))
        out() << QStringLiteral("   %1 %2  %3  %4  %5\n")
                     .arg(v.isRead ? QStringLiteral(" ") : QStringLiteral("*"))
                     .arg(VoicemailX::timeAgo(v, now), -9)
                     .arg(VoicemailX::displayName(v), -22)
                     .arg(VoicemailX::shortDuration(v), -7)
                     .arg(VoicemailX::hasTranscription(v) ? v.transcription->left(40) : QString());
}

QCoro::Task<> printSettings(Container &container) {
    auto settings = container.read(settingsProvider);
    co_await settings->loadPreferences();
    co_await settings->loadSessions();
    // Stands in default preferences when none were loaded, so the lines below can read every
    // field; the heading then says that the values are defaults.
    const UserPreferences p = settings->state().preferences.value_or(UserPreferences{});
    out() << "\n== Preferences" << (settings->state().preferences ? "" : " (not loaded: defaults)") << "\n"
          << "   push " << yesNo(p.push) << ", sound " << yesNo(p.sound) << ", vibration " << yesNo(p.vibration)
          << ", ringtone " << p.ringtone << ", auto-answer " << yesNo(p.autoAnswer) << "\n";
    out() << "\n== Sessions: " << settings->state().sessions.size() << "\n";
    for (const Session &s : settings->state().sessions)
        out() << QStringLiteral("   %1 %2  last used %3\n")
                     .arg(s.isCurrent ? QStringLiteral("*") : QStringLiteral(" "))
                     .arg(s.name, -40)
                     .arg(s.lastUsedAt ? s.lastUsedAt->toString(Qt::ISODate) : QStringLiteral("-"));
    auto dnd = container.read(dndStateProvider);
    // The same wait as in settled(), written out for this holder: test first, then wait for a
    // change and test again.
    while (dnd->state().isLoading())
        co_await qCoro(dnd.get(), &StateNotifierBase::stateChanged);
    // An error takes precedence over a value, and a state with neither prints "no".
    out() << "\n== Do not disturb: "
          << (dnd->state().hasError() ? QStringLiteral("error: ") + dnd->state().error : yesNo(dnd->state().valueOr(false)))
          << "\n";
}

// The options are taken by value so that the coroutine owns them across its suspensions. The
// sections are awaited one after another, which keeps their output in a fixed order. The result is
// the process exit code: 1 for a failed sign-in, otherwise 0.
QCoro::Task<int> run(Container &container, DemoOptions options) {
    const bool signedIn = co_await signIn(container, options);
    if (!signedIn)
        co_return 1;
    out() << "Signed in as " << options.email << " at " << options.baseUrl << "\n";
    co_await printHistory(container, options.rows);
    co_await printContacts(container, options.rows);
    co_await printVoicemail(container, options.rows);
    co_await printSettings(container);
    out().flush();
    co_return 0;
}

QCoro::Task<> runAndQuit(Container &container, DemoOptions options, int &exitCode) {
    // Stored before quit(), because main() returns this variable as soon as exec() ends. The
    // container and the exit code are locals of main(), which stay alive while it is inside
    // exec().
    exitCode = co_await run(container, std::move(options));
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the demo user's history, contacts, voicemail and settings."));
    parser.addHelpOption();
    const QCommandLineOption baseUrl(QStringLiteral("base-url"), QStringLiteral("Backend address."), QStringLiteral("url"),
                                     QStringLiteral("http://127.0.0.1:8470"));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("Account to sign in with."), QStringLiteral("email"),
                                   QStringLiteral("alice@northwind.test"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Its password."), QStringLiteral("password"),
                                      QStringLiteral("corvane-demo"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows printed per list."), QStringLiteral("n"),
                                  QStringLiteral("10"));
    parser.addOptions({baseUrl, email, password, rows});
    parser.process(app);

    // Text that is no number converts to 0, so "--rows abc" prints the headings of the trimmed
    // lists without any rows.
    DemoOptions options{parser.value(baseUrl), parser.value(email), parser.value(password), parser.value(rows).toInt()};

    // The demo keeps nothing: secrets in memory, preferences in a throwaway file.
    QTemporaryDir scratch;
    // Declared after the application and the scratch directory, so it is destroyed before both:
    // what it holds is released while the directory still exists.
    Container container;
    // The overrides are set before anything is read from the container, so that the first read
    // already meets them.
    container.overrideValue(secureStorageServiceProvider,
                            std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
    container.overrideValue(envConfigProvider,
                            std::make_shared<EnvConfig>(QMap<QString, QString>{{EnvConfig::apiBaseUrlKey, options.baseUrl}}));
    container.overrideValue(preferencesProvider,
                            std::make_shared<PreferencesStore>(scratch.filePath(QStringLiteral("preferences.ini"))));

    // Counts as failure until run() has delivered its own result.
    int exitCode = 1;
    // Started from a zero timer so that the work begins inside exec(); a quit() called before the
    // loop runs would have no effect. The returned task is dropped on purpose: a QCoro task starts
    // at once and runs to its end without its handle.
    QTimer::singleShot(0, &app, [&] { runAndQuit(container, options, exitCode); });
    app.exec();
    return exitCode;
}
