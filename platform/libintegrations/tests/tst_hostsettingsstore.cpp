#include "hostsettingsstore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

/// Larger than the record of a few small entries, far smaller than a record of many.
constexpr rlim_t kSmallFileLimit = 4096;

QVariantMap controlsWithScale(int scale) {
    return {{QStringLiteral("Enhance"), QVariantMap{{QStringLiteral("scale"), scale}}}};
}

QString enhanceOf(const QVariantMap &record) {
    return record.value(QStringLiteral("Enhance")).toString();
}

} // namespace

/// The per-user store of host images' settings records: one record per image path, each
/// replaced in one step.
class tst_HostSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sameNameInTwoFoldersKeepsTwoRecords();
    void failedWriteKeepsTheEarlierRecord();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostSettingsStore> m_store;
};

void tst_HostSettingsStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<HostSettingsStore>(m_dir->filePath(QStringLiteral("store")));
}

void tst_HostSettingsStore::sameNameInTwoFoldersKeepsTwoRecords() {
    const QString first = m_dir->filePath(QStringLiteral("one/photo.tif"));
    const QString second = m_dir->filePath(QStringLiteral("two/photo.tif"));
    QVERIFY(m_store->save(first, controlsWithScale(2)));
    QVERIFY(m_store->save(second, controlsWithScale(4)));
    QCOMPARE(enhanceOf(m_store->load(first)), QStringLiteral("{\"scale\":2}"));
    QCOMPARE(enhanceOf(m_store->load(second)), QStringLiteral("{\"scale\":4}"));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("store"))).entryList(QDir::Files).size(), 2);
}

void tst_HostSettingsStore::failedWriteKeepsTheEarlierRecord() {
    const QString image = m_dir->filePath(QStringLiteral("photo.tif"));
    QVERIFY(m_store->save(image, controlsWithScale(2)));
    QVariantMap large;
    for (int i = 0; i < 1000; ++i)
        large.insert(QStringLiteral("Module%1").arg(i), QVariantMap{{QStringLiteral("strength"), i}});

    // A file-size limit makes the file system refuse the larger record, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    rlimit limited = previous;
    limited.rlim_cur = kSmallFileLimit;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write host settings")));
    const bool saved = m_store->save(image, large);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &previous) == 0);

    QVERIFY(!saved);
    QCOMPARE(m_store->load(image).keys(), (QStringList{"Enhance", "manual", "version"}));
    QCOMPARE(enhanceOf(m_store->load(image)), QStringLiteral("{\"scale\":2}"));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("store"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(tst_HostSettingsStore)
#include "tst_hostsettingsstore.moc"
