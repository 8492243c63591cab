#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// The platform's standard keys that the application menus carry, as key-sequence text that
/// actions, shortcuts and native menu items take alike. Each is the first of the platform's
/// bindings for that key, the one an action or a native menu item binds to. Use it from the
/// GUI thread.
class TStandardKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString open READ open CONSTANT)
    Q_PROPERTY(QString close READ close CONSTANT)
    Q_PROPERTY(QString undo READ undo CONSTANT)
    Q_PROPERTY(QString redo READ redo CONSTANT)
    Q_PROPERTY(QString zoomIn READ zoomIn CONSTANT)
    Q_PROPERTY(QString zoomOut READ zoomOut CONSTANT)

public:
    explicit TStandardKeys(QObject *parent = nullptr);

    QString open() const { return sequence(QKeySequence::Open); }
    QString close() const { return sequence(QKeySequence::Close); }
    QString undo() const { return sequence(QKeySequence::Undo); }
    QString redo() const { return sequence(QKeySequence::Redo); }
    QString zoomIn() const { return sequence(QKeySequence::ZoomIn); }
    QString zoomOut() const { return sequence(QKeySequence::ZoomOut); }

    /// The key's first binding on this platform in portable text ("Ctrl+Z"); empty where the
    /// platform has none.
    static QString sequence(QKeySequence::StandardKey key);
};
