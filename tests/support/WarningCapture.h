#pragma once
// Collects the warnings logged while it lives, passing every message on to
// the handler that was installed before it.

#include <QStringList>
#include <QtGlobal>

namespace corvane::test {

class WarningCapture {
public:
    WarningCapture() {
        s_warnings.clear();
        s_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    /// The warnings so far, one per line.
    QString text() const { return s_warnings.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (type == QtWarningMsg)
            s_warnings << message;
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList s_warnings;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace corvane::test
