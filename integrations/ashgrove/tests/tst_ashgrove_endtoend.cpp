// The plug-in loaded as the host loads it, against the real program: the program opens in
// plug-in mode for the host, saves every image at once and the task hands them back.

#include "coeditingplugin.h"
#include "testfixtures.h"
#include "testhost.h"

#include <QtGui/QImage>
#include <QtTest>

using namespace std::chrono_literals;

class tst_AshgroveEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void programRewritesTheHostsImages();
};

void tst_AshgroveEndToEnd::programRewritesTheHostsImages() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::string> files;
    QList<QImage> originals;
    for (const char *name : {"Nikon_D300_lens_data_progressive.jpg", "Nikon_P6000_DSCN0010_gps.jpg",
                             "sharp_concert_grey_gamma22.jpg"}) {
        const QString copy = TestFixtures::copy(QString("images/") + name, dir.path());
        QVERIFY(!copy.isEmpty());
        files.push_back(copy.toStdString());
        originals << QImage(copy);
        QVERIFY(!originals.last().isNull());
    }

    // The program's test switch: this host is served as if it had asked for a silent export.
    QVERIFY(qputenv("VELMORA_TEST_SILENT_HOST", "Capture One"));
    std::string failure;
    const TestHost::LoadedPlugin plugin = TestHost::loadPlugin(ASHGROVE_LIBRARY, &failure);
    QVERIFY2(plugin, failure.c_str());

    const TestHost::Outcome outcome = TestHost(*plugin).run(files, 240s);
    QVERIFY(!outcome.cancelled);
    QVERIFY2(!outcome.error, outcome.error ? outcome.error->description.c_str() : "");
    QCOMPARE(outcome.result.images, files);
    QVERIFY(!outcome.progress.empty());
    QCOMPARE(outcome.progress.back().done, std::uint64_t(3));
    QCOMPARE(outcome.progress.back().total, std::uint64_t(3));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QImage result(QString::fromStdString(files[i]));
        QVERIFY2(!result.isNull(), files[i].c_str());
        QVERIFY2(result != originals[int(i)], files[i].c_str());
    }
}

QTEST_GUILESS_MAIN(tst_AshgroveEndToEnd)
#include "tst_ashgrove_endtoend.moc"
