/*
 * Pins the exact text of nameAndVersion: the name, one space, then the version.
 */
#include "appinfo.h"

#include <QtTest>

class tst_AppInfo : public QObject {
    Q_OBJECT
private slots:
    void nameAndVersion() {
        QCOMPARE(AppInfo::nameAndVersion(), QString("Velmora Lumicor Alpha 1.1.6.0.rc"));
    }
};

QTEST_GUILESS_MAIN(tst_AppInfo)
#include "tst_appinfo.moc"
