/*
 * Gathers the system facts by reading text files and links under /etc, /proc and /sys, and passes
 * the engine's log lines on to Qt. The SystemInfo methods supply the real paths, while the probe
 * functions parse whatever text or directory they are handed. A file that can't be opened becomes
 * empty text, which parses to zero, false or an empty string instead of raising an error.
 * loadSystemFeatures runs first in the constructor; the logging after it triggers the first device
 * lookup through getGPUList and fetchGPUInfo.
 */
#include "aiutils/systeminfo.h"
#include "aiutils/systemprobe.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <cstdarg>
#include <cstdio>

namespace {

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Files under /proc and /sys report size 0: read to the end instead of by size.
    return QString::fromUtf8(file.readAll());
}

std::string readFirstLine(const QString &path) {
    return readText(path).section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
}

// Value of "key: value" or "key=value" lines.
QString field(const QString &text, const QString &key, QChar separator) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const int at = line.indexOf(separator);
        // The test at > 0 skips lines without a separator (-1) and lines with an empty key (0).
        // The whole trimmed key must match and the first match wins, so the repeated blocks of
        // cpuinfo yield the first processor's value. Only the first separator splits the line, so
        // the value may contain more of them.
        if (at > 0 && line.left(at).trimmed() == key)
            return line.mid(at + 1).trimmed();
    }
    return QString();
}

// Drivers of GPUs that can run compute work; everything else under drm only drives a display.
const QSet<QString> &computeDrivers() {
    static const QSet<QString> drivers = {QStringLiteral("amdgpu"),  QStringLiteral("radeon"),
                                          QStringLiteral("i915"),    QStringLiteral("xe"),
                                          QStringLiteral("nouveau"), QStringLiteral("nvidia")};
    return drivers;
}

QString vendorName(const QString &vendorId) {
    if (vendorId == QLatin1String("0x1002"))
        return QStringLiteral("AMD");
    if (vendorId == QLatin1String("0x10de"))
        return QStringLiteral("NVIDIA");
    if (vendorId == QLatin1String("0x8086"))
        return QStringLiteral("Intel");
    return vendorId;
}

float bytesToGB(const QString &bytes) {
    return float(bytes.toDouble() / (1024.0 * 1024.0 * 1024.0));
}

} // namespace

void aieLog(int level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the va_list it gets, so the measuring pass works on a copy and args stays
    // fresh for the pass that writes.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A failed measurement is negative and becomes size 0. QByteArray keeps one byte past its size
    // for the terminator, which is why the next call may pass size + 1.
    QByteArray text(qMax(length, 0), Qt::Uninitialized);
    std::vsnprintf(text.data(), size_t(text.size()) + 1, format, args);
    va_end(args);
    const QString message = QString::fromUtf8(text);
    switch (level) {
    case 0:
        qDebug().noquote() << message;
        break;
    case 1:
        qInfo().noquote() << message;
        break;
    case 2:
        qWarning().noquote() << message;
        break;
    default:
        qCritical().noquote() << message;
        break;
    }
}

namespace aiutils {

SystemInfo *SystemInfo::__pSystemInfo = nullptr;

void SystemInfo::loadSystemFeatures() {
    m_windows = false;
    m_osVersion = probe::osVersion(readText(QStringLiteral("/etc/os-release")).toStdString());
    const probe::Cpu c = probe::cpu(readText(QStringLiteral("/proc/cpuinfo")).toStdString());
    m_cpuName = c.name;
    m_cpuThreads = c.threads;
    m_avx = c.avx;
    m_avx2 = c.avx2;
    m_vnni = c.vnni;
    const probe::Memory m = probe::memory(readText(QStringLiteral("/proc/meminfo")).toStdString());
    m_ramTotalGB = m.totalGB;
    m_ramUsedGB = m.usedGB;
    m_machineId = readFirstLine(QStringLiteral("/etc/machine-id"));
    if (m_machineId.empty())
        m_machineId = readFirstLine(QStringLiteral("/var/lib/dbus/machine-id"));
}

// getGPUList calls this while holding lock(). On the first request instance() already holds it on
// the same thread, which works because the mutex is recursive.
std::vector<DeviceInfo> SystemInfo::fetchGPUInfo() {
    return probe::drmDevices("/sys/class/drm");
}

namespace probe {

float osVersion(const std::string &osRelease) {
    QString value = field(QString::fromStdString(osRelease), QStringLiteral("VERSION_ID"), QLatin1Char('='));
    // With its quotes left on, "12" would not convert and the version would read as 0.
    value.remove(QLatin1Char('"'));
    return value.toFloat();
}

Cpu cpu(const std::string &cpuinfo) {
    Cpu result;
    const QString text = QString::fromStdString(cpuinfo);
    result.name = field(text, QStringLiteral("model name"), QLatin1Char(':')).toStdString();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char(':'), 0, 0).trimmed() == QLatin1String("processor"))
            ++result.threads;
    }
    // Splitting into whole words keeps "avx2" from counting as "avx".
    const QStringList flags = field(text, QStringLiteral("flags"), QLatin1Char(':')).split(QLatin1Char(' '));
    result.avx = flags.contains(QStringLiteral("avx"));
    result.avx2 = flags.contains(QStringLiteral("avx2"));
    result.vnni = flags.contains(QStringLiteral("avx512_vnni")) || flags.contains(QStringLiteral("avx_vnni"));
    return result;
}

Memory memory(const std::string &meminfo) {
    const QString text = QString::fromStdString(meminfo);
    auto kib = [&text](const QString &key) {
        return field(text, key, QLatin1Char(':')).section(QLatin1Char(' '), 0, 0).toDouble();
    };
    constexpr double kKiBPerGB = 1024.0 * 1024.0;
    const double total = kib(QStringLiteral("MemTotal"));
    const double available = kib(QStringLiteral("MemAvailable"));
    // MemTotal 16777216 and MemAvailable 4194304 give 16 and 12. A missing MemAvailable reads as
    // 0, so used then equals total.
    return {total / kKiBPerGB, (total - available) / kKiBPerGB};
}

std::vector<DeviceInfo> drmDevices(const std::string &drmDir) {
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QDir dir(QString::fromStdString(drmDir));
    QList<QPair<int, QString>> cards;
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = cardName.match(entry);
        if (match.hasMatch())
            cards.append({match.captured(1).toInt(), entry});
    }
    // Pairs compare by number first, so card2 precedes card10; a sort by name would reverse them.
    std::sort(cards.begin(), cards.end());

    std::vector<DeviceInfo> devices;
    for (const auto &card : cards) {
        const QString device = dir.filePath(card.second + QStringLiteral("/device"));
        // The driver's name is the last path part of the link's target. Without a link it is
        // empty, which is not in the set, so the card is skipped.
        const QString driver = QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section('/', -1);
        if (!computeDrivers().contains(driver))
            continue;
        DeviceInfo info;
        // Counts the devices kept so far, so the indexes have no gaps and may differ from the card
        // numbers.
        info.index = int(devices.size());
        const QString product = readText(device + QStringLiteral("/product_name")).trimmed();
        const QString deviceId = readText(device + QStringLiteral("/device")).trimmed();
        const QString vendor = vendorName(readText(device + QStringLiteral("/vendor")).trimmed());
        // The fallback reads like "Intel GPU 0x46a6"; a vendor that vendorName doesn't list
        // appears as its raw id.
        info.name =
            (product.isEmpty() ? QStringLiteral("%1 GPU %2").arg(vendor, deviceId) : product).toStdString();
        info.serial = readText(device + QStringLiteral("/unique_id")).trimmed().toStdString();
        info.vramTotalGB = bytesToGB(readText(device + QStringLiteral("/mem_info_vram_total")));
        info.vramUsedGB = bytesToGB(readText(device + QStringLiteral("/mem_info_vram_used")));
        info.integrated = driver == QLatin1String("i915") || driver == QLatin1String("xe");
        devices.push_back(info);
    }
    return devices;
}

} // namespace probe
} // namespace aiutils
