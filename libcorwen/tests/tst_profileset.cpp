/*
 * Runs the packing tool as a separate process on a few copied profiles, then checks the collection
 * file, the messages on standard error and the packed bytes. The inputs come from an installed
 * rawtherapee data package, and the test is skipped without it. Inputs and outputs live under one
 * temporary directory that goes away with the test object.
 */
#include "dcpreader.h"

#include <QtTest>

// The build-time tool that packs the embedded profile set.
class tst_ProfileSet : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function, and a failure here keeps that function from
    // running.
    void init() { QVERIFY(m_dir.isValid()); }
    void namesPacksAndKeepsOnePerName();

private:
    // Returns the text of the collection file, or an empty string when the tool times out, exits
    // with an error or leaves no readable collection. errors is filled only after a successful
    // exit.
    QString run(const QString &outDir, const QStringList &inputs, QString *errors) {
        QProcess tool;
        tool.start(QStringLiteral(CORWEN_PROFILESET_TOOL),
                   QStringList{outDir, outDir + "/resources.qrc"} + inputs);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return QString();
        *errors = QString::fromUtf8(tool.readAllStandardError());
        QFile qrc(outDir + "/resources.qrc");
        return qrc.open(QIODevice::ReadOnly) ? QString::fromUtf8(qrc.readAll()) : QString();
    }
    QTemporaryDir m_dir;
};

void tst_ProfileSet::namesPacksAndKeepsOnePerName() {
    const QString source = QStringLiteral("/usr/share/rawtherapee/dcpprofiles/");
    if (!QFile::exists(source + "Canon EOS 6D.dcp"))
        QSKIP("rawtherapee-data is not installed");
    // Two spellings of one camera, another camera, and a file that is no profile.
    const QString in = m_dir.filePath("in");
    QVERIFY(QDir().mkpath(in));
    QVERIFY(QFile::copy(source + "Canon EOS 6D.dcp", in + "/Canon EOS 6D.dcp"));
    // The second spelling carries the bytes of a different profile, so the packed content later
    // tells which of the two was kept.
    QVERIFY(QFile::copy(source + "Canon EOS 5D.dcp", in + "/CANON EOS 6D.dcp"));
    QVERIFY(QFile::copy(source + "RICOH PENTAX K-1.dcp", in + "/RICOH PENTAX K-1.dcp"));
    QFile junk(in + "/Junk Camera.dcp");
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a profile") > 0);
    // Closing flushes the bytes to disk before the tool reads them.
    junk.close();
    const QStringList inputs = QDir(in).entryList(QDir::Files);
    QStringList paths;
    for (const QString &f : inputs)
        paths << in + "/" + f;

    QString errors;
    const QString qrc = run(m_dir.filePath("out1"), paths, &errors);
    QVERIFY2(!qrc.isEmpty(), qPrintable(errors));
    // Four inputs leave two entries: one is dropped for a shared name and one for not being a
    // profile.
    QCOMPARE(qrc.count("<file "), 2);
    QVERIFY(qrc.contains("<qresource prefix=\"/profiles\">"));
    QVERIFY(qrc.contains("<file alias=\"Canon EOS 6D.gz\">profiles/Canon EOS 6D.gz</file>"));
    QVERIFY(qrc.contains("<file alias=\"Pentax K-1.gz\">"));
    QVERIFY2(errors.contains(
                 "CANON EOS 6D.dcp and Canon EOS 6D.dcp are both named \"Canon EOS 6D\"; keeping the first"),
             qPrintable(errors));
    QVERIFY2(errors.contains("Junk Camera.dcp is not a camera profile; left out"), qPrintable(errors));

    // The kept one is the first by file name ("CANON" sorts before "Canon"), packed whole.
    QFile packed(m_dir.filePath("out1/profiles/Canon EOS 6D.gz"));
    QVERIFY(packed.open(QIODevice::ReadOnly));
    const QByteArray bytes = packed.readAll();
    QFile original(source + "Canon EOS 5D.dcp");
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(DCPReader::gzipUncompress(bytes), original.readAll());

    // Packing again gives the same bytes: no time stamp or name in the stream.
    QVERIFY(!run(m_dir.filePath("out2"), paths, &errors).isEmpty());
    QFile again(m_dir.filePath("out2/profiles/Canon EOS 6D.gz"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

QTEST_GUILESS_MAIN(tst_ProfileSet)
#include "tst_profileset.moc"
