#include "exiftool.h"
#include <QtTest>
class tst_ExifTool : public QObject {
    Q_OBJECT
private slots:
    void smoke() {
        ExifTool *et = exiftool_Create();
        QVERIFY(et);
        exiftool_Destroy(et);
    }
};
QTEST_GUILESS_MAIN(tst_ExifTool)
#include "tst_exiftool.moc"
