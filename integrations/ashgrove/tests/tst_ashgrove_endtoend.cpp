// The plug-in loaded as the host loads it, against the real program: the program opens in
// plug-in mode for the host, saves every image at once in place and the task hands them back.

#include "coeditingplugin.h"
#include "exiftoolreference.h"
#include "testfixtures.h"
#include "testhost.h"

#include <QtGui/QImage>
#include <QtTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

/// A small photograph of the hand-off and a piece of its metadata that must survive.
struct HandedImage {
    const char *fixture;
    const char *tag;
    const char *value;
};

constexpr HandedImage kImages[] = {
    {"images/Nikon_D300_lens_data_progressive.jpg", "EXIF:Model", "NIKON D300"},
    {"images/Nikon_P6000_DSCN0010_gps.jpg", "EXIF:Model", "COOLPIX P6000"},
    {"images/sharp_concert_grey_gamma22.jpg", "ICC_Profile:ProfileDescription", "Gray Gamma 2.2"},
};

/// Long enough for a loaded machine; a program that never delivers fails here rather than
/// at ctest's limit.
constexpr auto kGiveUpAfter = 90s;

/// Points the plug-in's settings at a program that is the real one, started with --silent.
bool installSilentProgram(const QString &dir) {
    const QString program = dir + QStringLiteral("/silent-program");
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\nexec '" VELMORA_BINARY_DIR "/bin/velmora-lumicor-alpha' \"$@\" --silent\n");
    script.close();
    if (!script.setPermissions(script.permissions() | QFile::ExeOwner))
        return false;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Velmora");
    QFile settings(config + QStringLiteral("/ashgrove.conf"));
    return QDir().mkpath(config) && settings.open(QIODevice::WriteOnly) &&
           settings.write(QByteArray("com.velmora.VelmoraLumicor=") + QFile::encodeName(program) + "\n") > 0;
}

} // namespace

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
    for (const HandedImage &image : kImages) {
        const QString copy = TestFixtures::copy(image.fixture, dir.path());
        QVERIFY(!copy.isEmpty());
        files.push_back(copy.toStdString());
        originals << QImage(copy);
        QVERIFY(!originals.last().isNull());
    }

    // The host adds no arguments of its own: the program it finds asks for the export at once.
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    QVERIFY(installSilentProgram(tools.path()));
    std::string failure;
    const TestHost::LoadedPlugin plugin = TestHost::loadPlugin(ASHGROVE_LIBRARY, &failure);
    QVERIFY2(plugin, failure.c_str());

    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kGiveUpAfter);
    QVERIFY2(!outcome.cancelled, "the program did not hand every image back in time");
    QVERIFY2(!outcome.error, outcome.error ? outcome.error->description.c_str() : "");
    QCOMPARE(outcome.result.images, files);

    // Counted up as the outputs appear, from none (the program needs longer than one poll to
    // start) to all of them.
    QVERIFY(!outcome.progress.empty());
    QCOMPARE(outcome.progress.front().done, std::uint64_t(0));
    QVERIFY(std::is_sorted(outcome.progress.begin(), outcome.progress.end(),
                           [](const auto &a, const auto &b) { return a.done < b.done; }));
    QCOMPARE(outcome.progress.back().done, std::uint64_t(3));
    QCOMPARE(outcome.progress.back().total, std::uint64_t(3));

    // Each image is replaced by its enhanced version, nothing is left beside them, and the
    // metadata stays with the picture.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(std::size(kImages)));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString path = QString::fromStdString(files[i]);
        const QImage result(path);
        QVERIFY2(!result.isNull(), qPrintable(path));
        QVERIFY2(result != originals[int(i)], qPrintable(path));
        QCOMPARE(ExifToolReference::metadata(path).value(kImages[i].tag).toString(),
                 QString(kImages[i].value));
    }
}

QTEST_GUILESS_MAIN(tst_AshgroveEndToEnd)
#include "tst_ashgrove_endtoend.moc"
