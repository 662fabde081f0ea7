/*
 * Swaps in its own Qt message handler on construction and puts the earlier one back on
 * destruction; lines and earlier handler are static because Qt takes a plain function pointer, so
 * only one capture may live at a time.
 */
#pragma once
// Collects every line logged while it lives (all levels), passing each on.

#include <QStringList>
#include <QtGlobal>

namespace corvane::test {

class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return s_lines; }
    // Counts lines, not occurrences: a line holding the fragment twice adds 1.
    int count(const QString &fragment) const {
        int n = 0;
        for (const QString &line : s_lines)
            n += line.contains(fragment);
        return n;
    }
    void clear() { s_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace corvane::test
