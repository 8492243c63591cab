#include "memorybudget.h"

#include <QFile>
#include <QSettings>

#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;
const QString kBudgetSetting = QStringLiteral("imageMemoryBudgetMB");

/// The number of a "Key: 123 kB" (/proc) or "key 123" (control group) line of a file, in
/// bytes; -1 when absent.
qint64 keyedValue(const QString &path, const QByteArray &key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || (fields[0] != key && fields[0] != key + ':'))
            continue;
        bool ok = false;
        const qint64 value = fields[1].toLongLong(&ok);
        return ok ? value * (fields.value(2) == "kB" ? 1024 : 1) : -1;
    }
    return -1;
}

/// A number alone in a file ("max" or unreadable: -1).
qint64 fileValue(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 value = file.readLine().trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

/// What the process's control groups (v2) leave it: the least of memory.max − memory.current
/// over its group and the groups above it; -1 when none sets a limit.
qint64 groupRoom() {
    QFile membership(QStringLiteral("/proc/self/cgroup"));
    QString group;
    if (membership.open(QIODevice::ReadOnly)) {
        for (QByteArray line = membership.readLine(); !line.isEmpty(); line = membership.readLine()) {
            if (line.startsWith("0::"))
                group = QString::fromUtf8(line.mid(3).trimmed());
        }
    }
    qint64 room = -1;
    for (QString dir = QStringLiteral("/sys/fs/cgroup") + group;; dir = dir.section('/', 0, -2)) {
        const qint64 limit = fileValue(dir + QStringLiteral("/memory.max"));
        if (limit >= 0) {
            // Files read a while ago are charged to the group too, but given back on demand.
            const qint64 reclaimable = std::max<qint64>(0, keyedValue(dir + "/memory.stat", "inactive_file"));
            const qint64 used = std::max<qint64>(0, fileValue(dir + "/memory.current") - reclaimable);
            const qint64 left = std::max<qint64>(0, limit - used);
            room = room < 0 ? left : std::min(room, left);
        }
        if (dir == QLatin1String("/sys/fs/cgroup") || !dir.startsWith(QLatin1String("/sys/fs/cgroup")))
            break;
    }
    return room;
}

/// What a resource limit leaves beyond what the process uses of it; -1 when unlimited.
qint64 limitRoom(int resource, const QByteArray &usageKey) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    const qint64 used = std::max<qint64>(0, keyedValue(QStringLiteral("/proc/self/status"), usageKey));
    return std::max<qint64>(0, qint64(limit.rlim_cur) - used);
}

/// The memory the process may still take: the least of the machine's available memory, the
/// room under its address-space and data limits and its control group's room.
qint64 usableMemory() {
    qint64 least = keyedValue(QStringLiteral("/proc/meminfo"), "MemAvailable");
    for (const qint64 room :
         {limitRoom(RLIMIT_AS, "VmSize"), limitRoom(RLIMIT_DATA, "VmData"), groupRoom()}) {
        if (room >= 0)
            least = least < 0 ? room : std::min(least, room);
    }
    return std::max<qint64>(0, least);
}

QString sizeText(double bytes) {
    if (bytes < 1e9)
        return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 0);
    return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1);
}

} // namespace

qint64 MemoryBudget::bytes() {
    const qint64 configured = QSettings().value(kBudgetSetting).toLongLong();
    if (configured > 0)
        return configured * kMebibyte;
    return usableMemory() / 4 * 3;
}

qint64 MemoryBudget::residentBytes() {
    return std::max<qint64>(0, keyedValue(QStringLiteral("/proc/self/status"), "VmRSS"));
}

QString MemoryBudget::refusal(double need, qint64 width, qint64 height) {
    const qint64 budget = bytes();
    if (need <= double(budget))
        return QString();
    return QStringLiteral("Image too large: %1 x %2 pixels need %3 of memory, more than the %4 allowed")
        .arg(width)
        .arg(height)
        .arg(sizeText(need), sizeText(double(budget)));
}
