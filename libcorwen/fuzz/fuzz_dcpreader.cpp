// libFuzzer harness for the camera-profile container and the profile built on it: every
// input is loaded as a profile file, each tag is read as every type, and a loaded profile
// is applied to a small image. Run it seeded with real profiles (see README.md).

#include "cameraprofile.h"
#include "dcpreader.h"

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Created once at start-up and kept open for the life of the process, because g_path names the
// file through this descriptor.
int g_fd = -1;
QString g_path;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The input as a file: an in-memory one, rewritten for each run.
bool writeInput(const uint8_t *data, size_t size) {
    // Emptying the file first keeps the tail of a longer previous input from surviving behind a
    // shorter one.
    if (ftruncate(g_fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop continues from done. An empty input
        // skips it and leaves an empty file.
        const ssize_t n = pwrite(g_fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

template <typename T> void readAs(const DCPReader &reader, quint16 tag, quint32 count, bool rational) {
    // The buffer holds exactly count elements, the number tagData and rationalTagData promise to
    // write, so one element more would run past the heap block.
    std::vector<T> values(count);
    if (rational) {
        // The flag is known only at run time, so both branches are compiled for every T. The
        // constexpr tests drop the calls that have no specialisation.
        if constexpr (std::is_same_v<T, Rational> || std::is_same_v<T, SRational>)
            reader.rationalTagData(tag, values.data());
    } else {
        if constexpr (!std::is_same_v<T, Rational> && !std::is_same_v<T, SRational>)
            reader.tagData(tag, values.data());
    }
}

void exerciseReader(const QString &path) {
    DCPReader reader;
    if (!reader.load(path))
        return;
    const auto tags = reader.tags();
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        quint32 count = 0;
        ImageFileDirectory::Type type;
        // A tag listed in the reader's own map must be found again; aborting makes libFuzzer
        // record the input.
        if (!reader.tagInfo(it.key(), count, type))
            std::abort();
        QByteArray bytes;
        reader.tagData(it.key(), &bytes);
        readAs<quint16>(reader, it.key(), count, false);
        readAs<quint32>(reader, it.key(), count, false);
        readAs<float>(reader, it.key(), count, false);
        readAs<Rational>(reader, it.key(), count, true);
        readAs<SRational>(reader, it.key(), count, true);
    }
}

void exerciseProfile(const QString &path) {
    CameraProfile profile;
    if (!profile.load(path))
        return;
    for (int iso : {0, 100, 6400})
        profile.setBaseLineExposure(iso);
    cv::Mat image(3, 4, CV_16UC3);
    // The 36 samples spread over the range and wrap modulo 65536: index 12 gives 65532, index 13
    // gives 5457.
    for (int i = 0; i < int(image.total() * 3); ++i)
        image.ptr<quint16>()[i] = quint16(i * 5461);
    profile.apply(image);

    const HSVData map = profile.hueSatMapData();
    // HSVData::apply needs entries to interpolate, so an empty table is not passed on.
    if (!map.isEmpty()) {
        std::vector<float> r = {0, 65535, 1000, 30000}, g = {0, 0, 64000, 30000}, b = {0, 500, 12, 30000};
        profile.applyHueSatMap(r.data(), g.data(), b.data(), QSize(2, 2), map);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qInstallMessageHandler(quiet);
    cv::setNumThreads(1);
    g_fd = memfd_create("dcp-input", 0);
    if (g_fd < 0)
        std::abort();
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!writeInput(data, size))
        std::abort();
    exerciseReader(g_path);
    exerciseProfile(g_path);
    // The raw input also goes straight to the inflater, whatever load made of it. fromRawData does
    // not copy, and data outlives the call.
    DCPReader::gzipUncompress(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
