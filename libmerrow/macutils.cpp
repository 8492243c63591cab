/*
 * Reads the monitor's colour profile from the X server and shows modal question and alert boxes.
 * The profile path goes over one shared xcb connection to a property of the root window, with sRGB
 * as the fallback. The box functions end in runAlert, which reports the clicked button by its
 * position in the list, so the order of the labels is part of what callers rely on.
 */
#include "macutils.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Answers count up from here: for "Save", "Don't Save", "Cancel" they are 1000, 1001 and 1002. 0
// stays free for "no answer".
constexpr int kFirstButton = 1000;

using XcbConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

struct SharedDisplay {
    // Must be declared before connection: members are initialised in this order, and xcb_connect
    // writes the screen number while connection is being initialised. The other way round, the 0
    // would overwrite it.
    int screenNumber = 0;
    XcbConnection connection{xcb_connect(nullptr, &screenNumber), &xcb_disconnect};
};

// One connection for the whole process: the profile is read for every picture an image view
// builds, and connecting costs several times the two requests. libxcb is thread-safe.
const SharedDisplay &display() {
    static const SharedDisplay shared;
    return shared;
}

// The bytes of the _ICC_PROFILE property of the default screen's root window; empty when
// there is no X display or no profile.
QByteArray rootIccProfile() {
    const int screenNumber = display().screenNumber;
    xcb_connection_t *const connection = display().connection.get();
    // xcb_connect returns a connection object even when it fails, so failure shows here and not as
    // a null pointer.
    if (xcb_connection_has_error(connection))
        return QByteArray();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator has no random access. rem reaches 0 if the display names a screen the server
    // does not have.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return QByteArray();
    const xcb_window_t root = screens.data->root;

    constexpr char kAtom[] = "_ICC_PROFILE";
    // The 1 asks for the atom only if it already exists, so a server where nobody set a profile
    // answers XCB_ATOM_NONE. Replies are allocated with malloc, hence std::free, and are null when
    // the request failed.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(kAtom) - 1, kAtom), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QByteArray();
    // The length is counted in 4-byte units, so this limit of nearly 4 GiB fetches the whole
    // property in one reply. The 0 after the connection leaves the property in place.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr),
        &std::free);
    // A missing property arrives as a reply with format 0, so this test covers it too. The bytes
    // are copied out before the reply is freed.
    if (!property || property->format != 8)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(property.get())),
                      xcb_get_property_value_length(property.get()));
}

// A modal message box with the buttons in the given order; the first is the default and one
// named "Cancel" answers Escape.
int runAlert(QMessageBox::Icon icon, const QList<QString> &buttons, const QString &messageText,
             const QString &informativeText, bool forceFocus) {
    // The null application case has to be tested first, since the second half dereferences the
    // instance.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qCritical() << "Alerts need the GUI thread of a widget application, not showing:" << messageText;
        return 0;
    }
    QMessageBox box;
    box.setIcon(icon);
    box.setText(messageText);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);
    QList<QAbstractButton *> added;
    for (const QString &text : buttons) {
        QPushButton *button = box.addButton(text, QMessageBox::ActionRole);
        added.append(button);
        if (text == QLatin1String("Cancel"))
            box.setEscapeButton(button);
    }
    // Needs at least one button: showAlert returns early on an empty list, and the ask functions
    // pass fixed ones.
    box.setDefaultButton(qobject_cast<QPushButton *>(added.first()));
    if (forceFocus) {
        // The box must be visible before it can be raised and activated; exec then makes it modal
        // and waits. Other events of the application are still delivered during that wait.
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    // clickedButton is null or unknown to the list when the box closed without one of these
    // buttons.
    return index < 0 ? 0 : kFirstButton + int(index);
}

} // namespace

MacUtils::MacUtils(QObject *parent) : QObject(parent) {}

void MacUtils::hideTitleBar(QQuickWindow *window) {
    Q_UNUSED(window)
}

QColorSpace MacUtils::getMonitorColorSpace() {
    const QByteArray icc = rootIccProfile();
    // Empty covers several cases alike: no display, no such screen, no atom, or no 8-bit property.
    if (icc.isEmpty()) {
        qInfo() << "Main screen doesn't have valid ICC profile, falling back to sRGB.";
        return QColorSpace(QColorSpace::SRgb);
    }
    const QColorSpace colorSpace = QColorSpace::fromIccProfile(icc);
    qInfo() << "Using monitor ICC profile: " << colorSpace;
    return colorSpace;
}

int MacUtils::askExitConfirm(const QString &messageText, const QString &informativeText) {
    return askConfirmation({QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")},
                           messageText, informativeText);
}

int MacUtils::askCloseConfirm(const QString &messageText, const QString &informativeText) {
    return askConfirmation({QStringLiteral("Close"), QStringLiteral("Cancel")}, messageText, informativeText);
}

int MacUtils::askApplyConfirm(const QString &messageText, const QString &informativeText) {
    return askConfirmation({QStringLiteral("Apply"), QStringLiteral("Cancel")}, messageText, informativeText);
}

int MacUtils::showAlert(const QString &messageText, const QString &informativeText, bool forceFocus) {
    return showAlert(messageText, informativeText, QStringList{QStringLiteral("Ok")}, forceFocus);
}

int MacUtils::showAlert(const QString &messageText, const QString &informativeText,
                        const QStringList &buttons, bool forceFocus) {
    if (buttons.isEmpty())
        return 0;
    return runAlert(QMessageBox::Critical, buttons, messageText, informativeText, forceFocus);
}

int MacUtils::askConfirmation(const QList<QString> &buttons, const QString &messageText,
                              const QString &informativeText) {
    return runAlert(QMessageBox::Warning, buttons, messageText, informativeText, false);
}
