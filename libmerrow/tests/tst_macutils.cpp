/*
 * Presses the buttons of real message boxes and sets a real X11 property to check the alerts and
 * the monitor profile lookup. An alert blocks its caller, so the button press is queued beforehand
 * and runs inside the alert's own event loop, where it also records what is shown. The profile
 * cases write the root window's property over the test's own X connection and compare what
 * MacUtils then reports. Qt itself draws offscreen, so the alert cases run without an X server,
 * while the profile cases are skipped.
 */
#include "macutils.h"

#include <logcapture.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace {

// What the alert looked like when it was answered.
struct Seen {
    QStringList buttons;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
};

// Answers the next modal alert by pressing the button at index, recording what it showed.
void pressWhenShown(int index, Seen *seen) {
    // The timer fires when events are next processed, which is after the caller has entered the
    // alert. Only the pointer is captured, so the Seen object has to outlive the press.
    QTimer::singleShot(0, [index, seen]() {
        // Null while no modal widget is up, and also when the modal widget is not a message box;
        // both cases try again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            pressWhenShown(index, seen); // not shown yet
            return;
        }
        // Buttons in the order they were added, whatever the layout does with them.
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *b : buttons)
            seen->buttons.append(b->text());
        seen->text = box->text();
        seen->informative = box->informativeText();
        seen->icon = box->icon();
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The click comes last because it ends the alert, and the record must be complete by then.
        // The index must be below the number of buttons.
        buttons.at(index)->click();
    });
}

using XcbConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// Sets (or with empty data deletes) the root window's _ICC_PROFILE. The connection must stay
// open while the test reads: the X server resets, dropping its properties, when its last
// client leaves.
bool setRootIccProfile(xcb_connection_t *c, int screenNumber, const QByteArray &data) {
    // xcb_connect reports the default screen as a number, but the setup data offers only an
    // iterator, so it is advanced that many times from the first screen.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const char name[] = "_ICC_PROFILE";
    // The length leaves out the terminating zero, 12 characters here, and the 0 before it lets the
    // server create the atom if it is still unknown. xcb allocates replies with malloc, hence
    // std::free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr), &std::free);
    if (!atom)
        return false;
    // The checked requests let xcb_request_check wait until the server has answered, so the
    // property is in place before another connection reads it. With format 8 the length counts
    // bytes.
    xcb_void_cookie_t cookie =
        data.isEmpty()
            ? xcb_delete_property_checked(c, it.data->root, atom->atom)
            : xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, it.data->root, atom->atom,
                                          XCB_ATOM_CARDINAL, 8, uint32_t(data.size()), data.constData());
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(c, cookie),
                                                                     &std::free);
    return !error;
}

// Empty for an unreadable file too, which monitorColorSpace tells apart from a case without a
// profile.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_MacUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void alerts_data();
    void alerts();
    void alertWithoutButtons();
    void monitorColorSpace_data();
    void monitorColorSpace();

private:
    XcbConnection m_x{nullptr, &xcb_disconnect}; // held for the whole test
    int m_screenNumber = 0;
};

void tst_MacUtils::initTestCase() {
    // Without a display m_x stays null, which monitorColorSpace takes as its sign to skip.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    m_x.reset(xcb_connect(nullptr, &m_screenNumber));
    // xcb_connect returns a connection object even on failure, so a null test would not notice the
    // error.
    QVERIFY(!xcb_connection_has_error(m_x.get()));
}

using AlertCall = std::function<int(MacUtils &)>;
// QtTest keeps column values in its own typed storage, which needs the function type declared as a
// metatype.
Q_DECLARE_METATYPE(AlertCall)

void tst_MacUtils::alerts_data() {
    QTest::addColumn<AlertCall>("call");
    // Zero-based index of the button to press; in each row the result is 1000 plus this index.
    QTest::addColumn<int>("press");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("result");
    // The confirmations use the warning icon, showAlert the critical one.
    const auto warning = int(QMessageBox::Warning);
    const auto critical = int(QMessageBox::Critical);
    const QStringList exit{"Save", "Don't Save", "Cancel"};
    QTest::newRow("exit: don't save") << AlertCall([](MacUtils &m) { return m.askExitConfirm("Quit?"); }) << 1
                                      << exit << QString() << warning << 1001;
    QTest::newRow("exit: cancel") << AlertCall(
                                         [](MacUtils &m) { return m.askExitConfirm("Quit?", "Unsaved"); })
                                  << 2 << exit << "Unsaved" << warning << 1002;
    QTest::newRow("exit: save") << AlertCall([](MacUtils &m) { return m.askExitConfirm("Quit?"); }) << 0
                                << exit << QString() << warning << 1000;
    QTest::newRow("close") << AlertCall([](MacUtils &m) { return m.askCloseConfirm("Close?"); }) << 0
                           << QStringList{"Close", "Cancel"} << QString() << warning << 1000;
    QTest::newRow("close: cancel") << AlertCall([](MacUtils &m) { return m.askCloseConfirm("Close?"); }) << 1
                                   << QStringList{"Close", "Cancel"} << QString() << warning << 1001;
    QTest::newRow("apply: cancel") << AlertCall(
                                          [](MacUtils &m) { return m.askApplyConfirm("Apply?", "All"); })
                                   << 1 << QStringList{"Apply", "Cancel"} << "All" << warning << 1001;
    QTest::newRow("alert") << AlertCall([](MacUtils &m) { return m.showAlert("Failed", "Disk full"); }) << 0
                           << QStringList{"Ok"} << "Disk full" << critical << 1000;
    QTest::newRow("alert with focus")
        << AlertCall([](MacUtils &m) { return m.showAlert("Failed", "", true); }) << 0 << QStringList{"Ok"}
        << QString() << critical << 1000;
    // The braced list selects the overload taking buttons, which must show just these three, with
    // no "Ok" added.
    QTest::newRow("alert, own buttons") << AlertCall([](MacUtils &m) {
        return m.showAlert("Pick", "", {"One", "Two", "Three"});
    }) << 2 << QStringList{"One", "Two", "Three"}
                                        << QString() << critical << 1002;
}

void tst_MacUtils::alerts() {
    QFETCH(AlertCall, call);
    QFETCH(int, press);
    QFETCH(QStringList, buttons);
    QFETCH(QString, informative);
    QFETCH(int, icon);
    QFETCH(int, result);
    MacUtils mac;
    Seen seen;
    pressWhenShown(press, &seen);
    QCOMPARE(call(mac), result);
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(seen.informative, informative);
    QCOMPARE(int(seen.icon), icon);
    // The first button is the default in every alert, so pressing Enter answers 1000.
    QCOMPARE(seen.defaultButton, buttons.first());
}

void tst_MacUtils::alertWithoutButtons() {
    MacUtils mac;
    // No press is queued here, so a box that did open would keep the call from returning.
    QCOMPARE(mac.showAlert("Nothing", "", QStringList()), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_MacUtils::monitorColorSpace_data() {
    QTest::addColumn<QString>("profile"); // empty: no property
    QTest::addColumn<QString>("log");
    QTest::newRow("Adobe RGB profile") << "/usr/share/color/icc/colord/AdobeRGB1998.icc"
                                       << "Using monitor ICC profile: ";
    QTest::newRow("Display P3 profile") << "/usr/share/color/argyll/ref/DisplayP3.icm"
                                        << "Using monitor ICC profile: ";
    QTest::newRow("no profile") << QString()
                                << "Main screen doesn't have valid ICC profile, falling back to sRGB.";
}

void tst_MacUtils::monitorColorSpace() {
    QFETCH(QString, profile);
    QFETCH(QString, log);
    if (!m_x)
        QSKIP("needs an X display (run under xvfb-run)");
    const QByteArray icc = profile.isEmpty() ? QByteArray() : readFile(profile);
    // Stops on a profile file that cannot be read. Its empty data would otherwise delete the
    // property and turn the case into one of the sRGB fallback.
    QVERIFY(profile.isEmpty() || !icc.isEmpty());
    QVERIFY(setRootIccProfile(m_x.get(), m_screenNumber, icc));

    LogCapture capture;
    const QColorSpace space = MacUtils::getMonitorColorSpace();
    QVERIFY(capture.contains(log, QtInfoMsg));
    if (profile.isEmpty()) {
        QCOMPARE(space, QColorSpace(QColorSpace::SRgb));
    } else {
        QVERIFY(space.isValid());
        QCOMPARE(space, QColorSpace::fromIccProfile(icc));
        // Neither profile describes sRGB, so equality here would mean that the fallback had been
        // taken.
        QVERIFY(space != QColorSpace(QColorSpace::SRgb));
    }
    // Leaves the root window without a profile. Each row sets or deletes the property before
    // reading it, so the rows do not rely on this step.
    QVERIFY(setRootIccProfile(m_x.get(), m_screenNumber, QByteArray()));
}

int main(int argc, char *argv[]) {
    // Alerts are drawn offscreen; the X server started for this test carries the profile.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while the application is constructed, so the variable has to
    // be set first. Message boxes are widgets and need a QApplication.
    QApplication app(argc, argv);
    tst_MacUtils test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_macutils.moc"
