// One intercom instance in a process of its own. It prints its role and every signal it
// sees on stdout, one line each, and takes commands on stdin:
//   send <message>      editor <name>      wait      exit
#include "tintercom.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {
// Qt::endl flushes, so a reader at the other end of a pipe gets the line at once.
void say(const QString &line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Declared after app and therefore destroyed before it, which also takes it off its parent's
    // child list; app never deletes this stack object.
    TIntercom intercom(&app);
    say(intercom.isServer() ? QStringLiteral("role server") : QStringLiteral("role client"));
    QObject::connect(&intercom, &TIntercom::mergeInstance, [](const QString &data) {
        // The size comes first because the text is cut to 200 characters: "a::b" prints as "merge
        // 4 a::b", while a huge payload still shows its full length.
        say(QStringLiteral("merge ") + QString::number(data.size()) + QLatin1Char(' ') + data.left(200));
    });
    QObject::connect(&intercom, &TIntercom::isServerChanged, [](bool server) {
        say(server ? QStringLiteral("role server") : QStringLiteral("role client"));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    // Runs one command without its newline. A bare "editor" sets an empty name, whereas "editor
    // Host" passes "Host"; unknown commands are ignored.
    auto run = [&](const QString &command) {
        if (command.startsWith(QLatin1String("send ")))
            emit intercom.send(command.mid(5));
        else if (command.startsWith(QLatin1String("editor ")))
            emit intercom.setExternalEditor(command.mid(7));
        else if (command == QLatin1String("editor"))
            emit intercom.setExternalEditor(QString());
        else if (command == QLatin1String("wait"))
            say(intercom.waitForContinue() ? QStringLiteral("continue true")
                                           : QStringLiteral("continue false"));
        else if (command == QLatin1String("exit"))
            app.quit();
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1 << 16];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input or a read error. The notifier is switched off because a closed stdin stays
        // readable and would fire again and again until the loop ends.
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // One read may hold several commands or part of one; an unfinished command stays in
        // pending until its newline arrives.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run(command);
        }
    });
    return app.exec();
}
