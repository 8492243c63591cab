#include "texiftool.h"

#include <logcapture.h>
#include <testfixtures.h>

#include <QtTest>

class tst_TExifTool : public QObject {
    Q_OBJECT
private slots:
    void readsKeys();
};

void tst_TExifTool::readsKeys() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path =
        TestFixtures::copy("images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg", dir.path());
    QVERIFY(!path.isEmpty());
    TExifTool tool;
    QSignalSpy spy(&tool, &TExifTool::readFinished);
    tool.readMetadata(path);
    QCOMPARE(spy.count(), 1);
    const QVariantMap map = spy.at(0).at(1).toMap();
    QCOMPARE(map.value("EXIF:Make").toString(), QString("Canon"));
    QCOMPARE(map.value("EXIF:Orientation").typeId(), QMetaType::Double);
    QCOMPARE(map.value("EXIF:Orientation").toInt(), 6);
    QCOMPARE(map.value("File:FileType").toString(), QString("JPEG"));
}

QTEST_GUILESS_MAIN(tst_TExifTool)
#include "tst_texiftool.moc"
