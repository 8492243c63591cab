#include "memorybudget.h"

#include <QFile>
#include <QSettings>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;
const QString kBudgetSetting = QStringLiteral("imageMemoryBudgetMB");

qint64 physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

/// The control-group memory limit of the process (cgroup v2), 0 when there is none.
qint64 groupLimit() {
    QFile file(QStringLiteral("/sys/fs/cgroup/memory.max"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 limit = file.readLine().trimmed().toLongLong(&ok);
    return ok ? limit : 0;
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
    qint64 memory = physicalMemory();
    const qint64 limit = groupLimit();
    if (limit > 0)
        memory = memory > 0 ? std::min(memory, limit) : limit;
    return memory / 4 * 3;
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
