// corvane-sipcli: a headless SIP agent printing JSON lines.
//
//   corvane-sipcli --ws ws://127.0.0.1:8080 --user alice [--password-env VAR] [--call bob]
//                  [--auto-answer MS] [--reject CODE] [--hangup-after MS] [--hold-after MS]
//                  [--dtmf TONES] [--refer TARGET] [--end-after-transfer] [--stats MS] [--exit-after-call]
//                  [--test-tone] [--echo] [--ice-address ADDR] [--stub-media] [--refuse-refer]
// Commands on stdin: call T, answer, reject [CODE], reject-next CODE,
// hangup [ID|all], hold, unhold, mute, unmute, dtmf TONES, info TEXT, refer T,
// stats, quit.

#include "SipCli.h"
#include "StubMedia.h"

#ifdef CORVANE_SIPCLI_WITH_MEDIA
#include <corvane/media/WebRtcMediaSessionFactory.h>
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

using namespace corvane;

// Turns the command line into a SipCliOptions value, picks a source of media sessions and hands
// both to one SipCli object, which then runs inside the Qt event loop. Parsing comes first, and a
// missing --ws or --user ends the program with code 2 before any of the rest is built. The media
// factory is real audio when the build and the options allow it and a stub otherwise. A failed
// start() gives exit code 1; after that the code comes from SipCli's finished signal.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-sipcli"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Headless SIP agent (JSON lines on stdout)"));
    p.addHelpOption();
    const QCommandLineOption ws({"w", "ws"}, "WebSocket URL of the SIP proxy.", "url");
    const QCommandLineOption user({"u", "user"}, "SIP user name.", "name");
    const QCommandLineOption domain("domain", "SIP domain (default: the proxy's host).", "domain");
    // The last argument is a default value, so value(passwordEnv) names a variable even when the
    // option is absent.
    const QCommandLineOption passwordEnv("password-env",
        "Environment variable holding the password (default CORVANE_SIP_PASSWORD).", "var", "CORVANE_SIP_PASSWORD");
    const QCommandLineOption display("display", "Display name.", "name");
    const QCommandLineOption call("call", "Call this target once registered.", "target");
    const QCommandLineOption autoAnswer("auto-answer", "Answer incoming calls after MS milliseconds.", "ms");
    const QCommandLineOption reject("reject", "Reject incoming calls with this status code.", "code");
    const QCommandLineOption hangupAfter("hangup-after", "Hang up MS after a call is confirmed.", "ms");
    const QCommandLineOption holdAfter("hold-after", "Hold MS after a call is confirmed.", "ms");
    const QCommandLineOption dtmf("dtmf", "Send these tones once a call is confirmed.", "tones");
    const QCommandLineOption refer("refer", "Blind-transfer a confirmed call to this target.", "target");
    const QCommandLineOption endAfterTransfer(
        "end-after-transfer", "After following a REFER, end the transferor's call once the target answers, as a PBX does.");
    const QCommandLineOption stats("stats", "Print statistics every MS during calls.", "ms");
    const QCommandLineOption exitAfterCall("exit-after-call", "Quit when the call ends.");
    const QCommandLineOption testTone("test-tone", "Send a generated tone instead of the microphone; fake speakers.");
    const QCommandLineOption echo("echo", "Send the peer's own audio back (with --test-tone: no sound card at all).");
    const QCommandLineOption iceAddress("ice-address", "Gather ICE host candidates on this address only.", "addr");
    const QCommandLineOption stubMedia("stub-media", "Signalling only: no audio.");
    const QCommandLineOption refuseRefer("refuse-refer", "Refuse a peer's REFER (603) instead of following it.");
    p.addOptions({ws, user, domain, passwordEnv, display, call, autoAnswer, reject, hangupAfter, holdAfter, dtmf,
                  refer, endAfterTransfer, stats, exitAfterCall, testTone, echo, iceAddress, stubMedia, refuseRefer});
    // Prints the help text or reports an unknown option and ends the process itself in those
    // cases, so the code below sees a command line that parsed.
    p.process(app);
    // isSet() tests presence, not content: an option given with an empty value passes this check.
    if (!p.isSet(ws) || !p.isSet(user)) {
        std::fputs("corvane-sipcli: --ws and --user are required\n", stderr);
        return 2;
    }

    sipcli::SipCliOptions o;
    const QUrl url(p.value(ws));
    o.settings.webSocketUrl = url;
    const QString d = p.isSet(domain) ? p.value(domain) : url.host();
    o.settings.sipUri = QStringLiteral("sip:%1@%2").arg(p.value(user), d);
    o.settings.authorizationUser = p.value(user);
    o.settings.displayName = p.isSet(display) ? p.value(display) : p.value(user);
    // The password comes from the environment, never from the command line.
    o.settings.password = qEnvironmentVariable(qPrintable(p.value(passwordEnv)));
    // The option is the negative of the setting: without --refuse-refer, REFER requests are
    // followed.
    o.settings.followIncomingRefer = !p.isSet(refuseRefer);
    o.callTarget = p.value(call);
    // -1 stands for "not given", because 0 is a usable delay. toInt() yields 0 for text that is
    // not a number.
    o.autoAnswerMs = p.isSet(autoAnswer) ? p.value(autoAnswer).toInt() : -1;
    // An absent option has an empty value, which toInt() turns into 0, so 0 here means no code was
    // given. The statistics interval below works the same way.
    o.rejectCode = p.value(reject).toInt();
    o.hangupAfterMs = p.isSet(hangupAfter) ? p.value(hangupAfter).toInt() : -1;
    o.holdAfterMs = p.isSet(holdAfter) ? p.value(holdAfter).toInt() : -1;
    o.dtmfOnConfirm = p.value(dtmf);
    o.referOnConfirm = p.value(refer);
    o.endAfterTransfer = p.isSet(endAfterTransfer);
    o.statsIntervalMs = p.value(stats).toInt();
    o.exitAfterCall = p.isSet(exitAfterCall);

    // Declared before cli, which receives a plain pointer to it: locals are destroyed in reverse
    // order, so the factory outlives its user.
    std::unique_ptr<sip::MediaSessionFactory> factory;
#ifdef CORVANE_SIPCLI_WITH_MEDIA
    // With --stub-media the factory stays null, and the fallback after this block supplies the
    // stub, as it does in a build without media support.
    if (!p.isSet(stubMedia)) {
        media::MediaEngineOptions mo;
        mo.testMode = p.isSet(testTone);
        if (p.isSet(echo))
            mo.source = media::AudioSource::echo;
        // values() collects each occurrence, so --ice-address may be repeated to allow several
        // addresses.
        if (p.isSet(iceAddress))
            mo.iceAddresses = p.values(iceAddress);
        factory = std::make_unique<media::WebRtcMediaSessionFactory>(mo.withEnvironment());
    }
#endif
    if (!factory)
        factory = std::make_unique<sipcli::StubMediaFactory>();

    sipcli::SipCli cli(o, factory.get());
    // The number carried by finished becomes the process's exit code, since exec() returns what
    // exit() was given.
    QObject::connect(&cli, &sipcli::SipCli::finished, &app, &QCoreApplication::exit);
    if (!cli.start())
        return 1;
    return app.exec();
}
