// corvane-devpbx: the local backend the client and the end-to-end tests run against.
#include "DevPbxServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvane::devpbx;

namespace {
// Index 1 is written by the signal handler and index 0 is read by the event loop. It is global
// because a signal handler gets no context argument.
int signalPipe[2] = {-1, -1};

// A signal handler may only call async-signal-safe functions. write() is one and
// QCoreApplication::quit() is not, so the handler just sends a byte and the event loop does the
// rest.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop, so destructors stop the SIP proxy.
void installSignalHandlers(QCoreApplication &app)
{
    // Without the pair no handler is installed, and the signals keep their default action of
    // ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier belongs to app and fires from its event loop, where calling quit() is allowed.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        // Takes the byte out of the socket; left there, it would keep the socket readable and the
        // notifier firing.
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by one of these signals resume where possible instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// An absent option counts as success and leaves *port at its default. On failure *port is
// unchanged and *error names the option.
bool parsePort(const QCommandLineParser &parser, const QString &name, quint16 *port, QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // Parsed wider than a port so the range check comes before narrowing: "70000" is refused here,
    // while a direct cast to quint16 would turn it into 4464. "-1" and "abc" already fail in
    // toUInt().
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        *error = QStringLiteral("--%1 needs a port number from 0 to 65535").arg(name);
        return false;
    }
    *port = quint16(value);
    return true;
}
} // namespace

// Exit code 2 means an option value was refused and 1 that the server could not start; otherwise
// the event loop's own result is returned.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-devpbx"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local development backend for Corvane: REST API, real-time events, SIP proxy."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Keep the store and files in <dir>."), QStringLiteral("dir")},
        {QStringLiteral("db"), QStringLiteral("Database file, or :memory: for a throwaway store."), QStringLiteral("path")},
        {QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("http-port"), QStringLiteral("REST API port (default 8470, 0 = free port)."), QStringLiteral("port")},
        {QStringLiteral("pusher-port"), QStringLiteral("Real-time WebSocket port (default 8471, 0 = free port)."), QStringLiteral("port")},
        {QStringLiteral("sip-ws-port"), QStringLiteral("SIP WebSocket port (default 8472, 0 = free port)."), QStringLiteral("port")},
        {QStringLiteral("sip-udp-port"), QStringLiteral("SIP UDP port (default 8473, 0 = free port)."), QStringLiteral("port")},
        {QStringLiteral("sip-wss-port"), QStringLiteral("SIP secure WebSocket port with --tls-cert (default 8474, 0 = free port)."), QStringLiteral("port")},
        {QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS, WSS and SIP over secure WebSocket with this PEM certificate (chain)."), QStringLiteral("file")},
        {QStringLiteral("tls-key"), QStringLiteral("The private key (PEM) of --tls-cert."), QStringLiteral("file")},
        {QStringLiteral("seed"), QStringLiteral("Fill an empty store; the only data set is \"demo\"."), QStringLiteral("name")},
        {QStringLiteral("token-ttl"), QStringLiteral("Access token lifetime in seconds (default 3600)."), QStringLiteral("seconds")},
        {QStringLiteral("dev-controls"), QStringLiteral("Enable the /dev/ control endpoints (loopback only).")},
        {QStringLiteral("no-sip"), QStringLiteral("Do not start the SIP proxy.")},
        {QStringLiteral("no-bot"), QStringLiteral("Do not run the bot extension on the SIP proxy.")},
        {QStringLiteral("bot-tone"), QStringLiteral("The bot sends a tone instead of echoing the caller.")},
    });
    // Ends the process itself for --help and for unknown options, so the code below only sees
    // arguments that parsed.
    parser.process(app);

    DevPbxOptions options;
    QString error;
    if (parser.isSet(QStringLiteral("data")))
        options.dataDir = parser.value(QStringLiteral("data"));
    if (parser.isSet(QStringLiteral("db")))
        options.dbPath = parser.value(QStringLiteral("db"));
    // The default directory applies only when neither option names a place, so --db alone does not
    // bring in "devpbx-data".
    if (options.dataDir.isEmpty() && options.dbPath.isEmpty())
        options.dataDir = QStringLiteral("devpbx-data");
    if (!options.bind.setAddress(parser.value(QStringLiteral("bind")))) {
        std::fprintf(stderr, "--bind needs an IP address\n");
        return 2;
    }
    // The chain stops at the first bad port, so error describes that one.
    if (!parsePort(parser, QStringLiteral("http-port"), &options.ports.http, &error)
        || !parsePort(parser, QStringLiteral("pusher-port"), &options.ports.pusher, &error)
        || !parsePort(parser, QStringLiteral("sip-ws-port"), &options.ports.sipWs, &error)
        || !parsePort(parser, QStringLiteral("sip-udp-port"), &options.ports.sipUdp, &error)
        || !parsePort(parser, QStringLiteral("sip-wss-port"), &options.ports.sipWss, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(QStringLiteral("seed"))) {
        if (parser.value(QStringLiteral("seed")) != QLatin1String("demo")) {
            std::fprintf(stderr, "--seed knows only \"demo\"\n");
            return 2;
        }
        options.seedDemo = true;
    }
    if (parser.isSet(QStringLiteral("token-ttl"))) {
        bool ok = false;
        options.tokenTtlSeconds = parser.value(QStringLiteral("token-ttl")).toLongLong(&ok);
        if (!ok || options.tokenTtlSeconds <= 0) {
            std::fprintf(stderr, "--token-ttl needs a positive number of seconds\n");
            return 2;
        }
    }
    options.tlsCert = parser.value(QStringLiteral("tls-cert"));
    options.tlsKey = parser.value(QStringLiteral("tls-key"));
    // The two sides differ exactly when one file is given without the other; both or neither pass.
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty()) {
        std::fprintf(stderr, "--tls-cert and --tls-key go together\n");
        return 2;
    }
    options.devControls = parser.isSet(QStringLiteral("dev-controls"));
    // These switches turn things off, so the option being absent means true.
    options.sip = !parser.isSet(QStringLiteral("no-sip"));
    options.bot = !parser.isSet(QStringLiteral("no-bot"));
    options.botEcho = !parser.isSet(QStringLiteral("bot-tone"));

    // Installed before the server exists: a signal that arrives during start() waits as a byte in
    // the socket until the event loop reads it, instead of killing the process halfway.
    installSignalHandlers(app);
    // Declared after app and therefore destroyed before it, once exec() has returned.
    DevPbxServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "corvane-devpbx: %s\n", qPrintable(error));
        return 1;
    }
    // Compact JSON has no line breaks, so the whole ready record sits on the one line that begins
    // with DEVPBX_READY.
    std::fprintf(stdout, "%s\nDEVPBX_READY %s\n", qPrintable(server.banner()),
                 QJsonDocument(server.readyInfo()).toJson(QJsonDocument::Compact).constData());
    // stdout is normally block-buffered when it goes to a pipe, so without the flush a waiting
    // parent process might not see the ready line while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
