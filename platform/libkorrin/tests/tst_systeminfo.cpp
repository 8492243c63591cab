/*
 * Feeds the probe functions sample texts and a made-up drm tree, checks how aieLog formats and
 * maps its levels, and then queries the real machine. The parsing tests call the probe functions
 * directly and leave the SystemInfo instance alone. That matters for thisMachine, which has to be
 * the test that creates the instance, because it checks the lines the constructor logs.
 */
#include <aiutils/systeminfo.h>
#include <aiutils/systemprobe.h>

#include <logcapture.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    // The parent directory must exist before the file can be opened, and comparing the byte count
    // catches a short write.
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

// A card under <root>/drm bound to a driver, with optional extra sysfs files.
bool makeCard(const QString &root, const QString &card, const QString &driver,
              const QList<QPair<QString, QByteArray>> &files = {}) {
    // Mirrors the layout drmDevices walks: drm/card2/device links to devices/card2, whose driver
    // link ends in drivers/amdgpu. The last part of that target is what gets read as the driver
    // name.
    const QString device = root + "/devices/" + card;
    if (!QDir().mkpath(device) || !QDir().mkpath(root + "/drivers/" + driver) ||
        !QDir().mkpath(root + "/drm"))
        return false;
    if (!QFile::link(root + "/drivers/" + driver, device + "/driver"))
        return false;
    if (!QDir().mkpath(root + "/drm/" + card) || !QFile::link(device, root + "/drm/" + card + "/device"))
        return false;
    for (const auto &f : files) {
        if (!writeFile(device + "/" + f.first, f.second))
            return false;
    }
    return true;
}

} // namespace

class tst_SystemInfo : public QObject {
    Q_OBJECT
private slots:
    void osVersion_data();
    void osVersion();
    void cpu();
    void memory();
    void drmDevices();
    void aieLogLevels();
    void thisMachine();
};

void tst_SystemInfo::osVersion_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<float>("version");
    QTest::newRow("debian") << QByteArray("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n")
                            << 12.f;
    QTest::newRow("unquoted point release") << QByteArray("VERSION_ID=22.04\n") << 22.04f;
    // BUILD_ID must not pass for VERSION_ID, so the result is 0.
    QTest::newRow("rolling release, none") << QByteArray("NAME=Arch\nBUILD_ID=rolling\n") << 0.f;
}

void tst_SystemInfo::osVersion() {
    QFETCH(QByteArray, text);
    QFETCH(float, version);
    QCOMPARE(aiutils::probe::osVersion(text.toStdString()), version);
}

void tst_SystemInfo::cpu() {
    // Two processor blocks must count as two threads, and the tabs before the colons check that
    // keys are trimmed before they are compared.
    const std::string text = "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\n"
                             "flags\t\t: fpu sse avx avx2 avx512_vnni\n\n"
                             "processor\t: 1\nmodel name\t: AMD EPYC 7763 64-Core Processor\n"
                             "flags\t\t: fpu sse avx avx2 avx512_vnni\n";
    const aiutils::probe::Cpu c = aiutils::probe::cpu(text);
    QCOMPARE(QString::fromStdString(c.name), QStringLiteral("AMD EPYC 7763 64-Core Processor"));
    QCOMPARE(c.threads, 2);
    QVERIFY(c.avx && c.avx2 && c.vnni);
    // There is no model name here, and "avx" on its own must not set avx2 or vnni.
    const aiutils::probe::Cpu old = aiutils::probe::cpu("processor : 0\nflags : fpu sse avx\n");
    QVERIFY(old.avx && !old.avx2 && !old.vnni);
}

void tst_SystemInfo::memory() {
    // 16 GiB total, 4 GiB available: 12 GB used.
    const aiutils::probe::Memory m =
        aiutils::probe::memory("MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    4194304 kB\n");
    // 16777216 / 1048576 is 16 and (16777216 - 4194304) / 1048576 is 12, both exact in a double.
    // Taking MemFree by mistake would give almost 16 used.
    QCOMPARE(m.totalGB, 16.0);
    QCOMPARE(m.usedGB, 12.0);
}

void tst_SystemInfo::drmDevices() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(makeCard(root, "card0", "virtio-pci")); // a virtual display adapter
    // Made before card2 and ahead of it in a sort by name, so it shows that the card number
    // decides the order. Having no product_name, it also exercises the fallback name.
    QVERIFY(makeCard(root, "card10", "i915", {{"vendor", "0x8086\n"}, {"device", "0x46a6\n"}}));
    QVERIFY(makeCard(root, "card2", "amdgpu",
                     {{"vendor", "0x1002\n"},
                      {"device", "0x73bf\n"},
                      {"product_name", "Radeon RX 6800\n"},
                      {"mem_info_vram_total", "17163091968\n"},
                      {"mem_info_vram_used", "1073741824\n"}}));
    QVERIFY(QDir().mkpath(root + "/drm/card2-DP-1")); // a connector, not a card
    QVERIFY(QDir().mkpath(root + "/drm/renderD128")); // a render node of card2

    const std::vector<aiutils::DeviceInfo> devices =
        aiutils::probe::drmDevices((root + "/drm").toStdString());
    // Five entries sit under drm, but only card2 and card10 are numbered cards with a compute
    // driver.
    QCOMPARE(devices.size(), size_t(2));
    QCOMPARE(QString::fromStdString(devices[0].name),
             QStringLiteral("Radeon RX 6800")); // card2 before card10
    QCOMPARE(devices[0].index, 0);
    // 17163091968 / 1073741824 is 15.984375.
    QVERIFY(qAbs(devices[0].vramTotalGB - 15.984375f) < 1e-4f);
    QCOMPARE(devices[0].vramUsedGB, 1.f);
    QCOMPARE(QString::fromStdString(devices[1].name), QStringLiteral("Intel GPU 0x46a6"));
    QCOMPARE(devices[1].index, 1);
    QVERIFY(devices[1].integrated);

    // A directory that doesn't exist lists no entries, so the result is simply empty.
    QVERIFY(aiutils::probe::drmDevices((root + "/missing").toStdString()).empty());
}

void tst_SystemInfo::aieLogLevels() {
    LogCapture log;
    aieLog(0, "Fetching GPU list %d %d", 0, 1);
    aieLog(1, "RAM %f GB", 1.5);
    aieLog(2, "warn %s", "x");
    aieLog(3, "bad");
    const QList<LogCapture::Line> lines = log.lines();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0].type, QtDebugMsg);
    QCOMPARE(lines[0].message, QStringLiteral("Fetching GPU list 0 1"));
    QCOMPARE(lines[1].type, QtInfoMsg);
    QCOMPARE(lines[1].message, QStringLiteral("RAM 1.500000 GB"));
    QCOMPARE(lines[2].type, QtWarningMsg);
    QCOMPARE(lines[3].type, QtCriticalMsg);
}

void tst_SystemInfo::thisMachine() {
    // The capture has to exist before instance() is called, since the constructor writes its whole
    // report during that call.
    LogCapture log;
    aiutils::SystemInfo *info = aiutils::SystemInfo::instance();
    QVERIFY(info);
    QCOMPARE(aiutils::SystemInfo::instance(), info);
    QCOMPARE(aiutils::SystemInfo::__pSystemInfo, info);
    QVERIFY(info->flag());
    QVERIFY(info->cpuThreads() > 0);
    QVERIFY(info->ramTotalGB() > 0);
    // Holds when MemAvailable lies above 0 and below MemTotal.
    QVERIFY(info->ramUsedGB() > 0 && info->ramUsedGB() < info->ramTotalGB());
    // A single header after two instance() calls shows that the second one built nothing.
    QCOMPARE(log.count("=== System Information ==="), 1);
    QVERIFY(log.contains("Machine Id: "));
    QVERIFY(log.contains("Device count: "));
    // The device lookup logs its own lines in the middle of the report, so the closing rule still
    // comes last.
    QCOMPARE(log.lines().last().message, QStringLiteral("=========================="));
}

QTEST_GUILESS_MAIN(tst_SystemInfo)
#include "tst_systeminfo.moc"
