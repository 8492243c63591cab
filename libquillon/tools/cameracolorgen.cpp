// Build-time tool: writes the camera colour table from the system's camera colour data.
// The D65 matrices (XYZ to camera, scaled by 10000) of a camera-constants file become
// ColorMatrix1 with illuminant 21 (D65); a DNG camera profile gives its own colour and
// forward matrices with the illuminants they were made for, and wins over the constants
// for the same camera. Each camera is keyed by the lower-case camera name that the
// camera-name rule gives, so that a photo's metadata finds it.
//
// Usage: quillon-cameracolor <table.json> <collection file> <camera constants> <profiles...>

#include "cameraname.h"
#include "dcpreader.h"
#include "dngtags.h"
#include "generatedfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

using namespace DngTags;
constexpr int kD65 = 21;
// A constants value of 7034 thus becomes 7034/10000, or 0.7034, with no rounding.
constexpr int kConstantsDenominator = 10000;

void report(const QString &text) {
    std::fprintf(stderr, "quillon-cameracolor: %s\n", qPrintable(text));
}

// The camera-constants file is JSON with comments: drop them, leaving strings alone.
QByteArray withoutComments(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            out.append(c);
            // A backslash and the byte after it are copied as a pair, so an escaped quote does not
            // end the string.
            if (c == '\\' && i + 1 < text.size())
                out.append(text.at(++i));
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out.append(c);
        } else if (text.mid(i, 2) == "//") {
            // The loop's own step then lands on the newline, which is kept. A comment with no
            // newline after it ends the text.
            const qsizetype end = text.indexOf('\n', i);
            i = end < 0 ? text.size() : end - 1;
        } else if (text.mid(i, 2) == "/*") {
            const qsizetype end = text.indexOf("*/", i + 2);
            i = end < 0 ? text.size() : end + 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Names from both sources go through this one rule, so a profile and a constants entry for the
// same camera meet at one key. The make is left empty because the name holds make and model
// together.
QString keyOf(const QString &name) {
    return CameraName::fromMakeModel(QString(), name).toLower();
}

// Keeps each fraction exact as a pair: 7034 over 10000 is written as [7034,10000].
QJsonArray rationals(const std::vector<SRational> &values) {
    QJsonArray out;
    for (const SRational &r : values)
        out.append(QJsonArray{r.numerator, r.denominator});
    return out;
}

QJsonObject entry(const QString &name) {
    return QJsonObject{{QStringLiteral("UniqueCameraModel"), CameraName::fromMakeModel(QString(), name)}};
}

// Every camera of the constants file that carries a D65 matrix.
bool addConstants(const QString &path, QJsonObject &table) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(withoutComments(file.readAll()), &error);
    if (doc.isNull()) {
        report(QStringLiteral("%1: %2").arg(path, error.errorString()));
        return false;
    }
    for (const QJsonValue &value : doc.object().value(QStringLiteral("camera_constants")).toArray()) {
        const QJsonObject camera = value.toObject();
        const QJsonArray matrix = camera.value(QStringLiteral("dcraw_matrix")).toArray();
        // Each colour plane has three coefficients, so 9 means three planes and 12 means four. A
        // camera without a matrix gives size 0 and is skipped here.
        if (matrix.size() != 9 && matrix.size() != 12)
            continue;
        std::vector<SRational> values;
        for (const QJsonValue &v : matrix)
            values.push_back(SRational{qint32(v.toInt()), kConstantsDenominator});
        const QJsonValue names = camera.value(QStringLiteral("make_model"));
        QStringList list;
        // The names are either a single string or an array of aliases; each usable alias gets an
        // entry of its own with the same matrix.
        if (names.isArray()) {
            for (const QJsonValue &n : names.toArray())
                list << n.toString();
        } else {
            list << names.toString();
        }
        for (const QString &name : list) {
            const QString key = keyOf(name);
            // The first entry for a key stays, so within this file an earlier camera wins over a
            // later duplicate.
            if (key.isEmpty() || table.contains(key))
                continue;
            QJsonObject e = entry(name);
            e.insert(QStringLiteral("ColorMatrix1"), rationals(values));
            e.insert(QStringLiteral("CalibrationIlluminant1"), kD65);
            table.insert(key, e);
        }
    }
    return true;
}

// An empty result means that the tag is absent, has another size or cannot be read. The count is
// checked before it sizes the buffer that the reader fills.
std::vector<SRational> profileMatrix(const DCPReader &reader, quint16 tag) {
    quint32 count = 0;
    ImageFileDirectory::Type type;
    if (!reader.tagInfo(tag, count, type) || (count != 9 && count != 12))
        return {};
    std::vector<SRational> values(count);
    if (!reader.rationalTagData(tag, values.data()))
        return {};
    return values;
}

// Answers 0, the standard's code for an unknown light source, when the profile has no such tag.
int profileIlluminant(const DCPReader &reader, quint16 tag) {
    quint32 count = 0;
    ImageFileDirectory::Type type;
    if (!reader.tagInfo(tag, count, type) || count < 1)
        return 0;
    std::vector<unsigned short> values(count);
    reader.tagData(tag, values.data());
    return values.front();
}

// A profile's matrices, each with the illuminant it was measured for.
void addProfile(const QString &path, QJsonObject &table) {
    DCPReader reader;
    // An unusable profile costs only itself: the run goes on, and a constants entry for that
    // camera stays.
    if (!reader.load(path)) {
        report(QStringLiteral("%1 is not a camera profile; left out").arg(path));
        return;
    }
    const std::vector<SRational> color1 = profileMatrix(reader, kColorMatrix1);
    if (color1.empty()) {
        report(QStringLiteral("%1 has no colour matrix; left out").arg(path));
        return;
    }
    // The camera is known by the profile's file name up to its last dot: "Make X2.5.dcp" gives
    // "Make X2.5".
    const QString name = QFileInfo(path).completeBaseName();
    const QString key = keyOf(name);
    if (key.isEmpty())
        return;
    QJsonObject e = entry(name);
    e.insert(QStringLiteral("ColorMatrix1"), rationals(color1));
    e.insert(QStringLiteral("CalibrationIlluminant1"), profileIlluminant(reader, kCalibrationIlluminant1));
    // The second matrix is optional, and its illuminant is written only together with it.
    const std::vector<SRational> color2 = profileMatrix(reader, kColorMatrix2);
    if (!color2.empty()) {
        e.insert(QStringLiteral("ColorMatrix2"), rationals(color2));
        e.insert(QStringLiteral("CalibrationIlluminant2"),
                 profileIlluminant(reader, kCalibrationIlluminant2));
    }
    const std::vector<SRational> forward1 = profileMatrix(reader, kForwardMatrix1);
    if (!forward1.empty())
        e.insert(QStringLiteral("ForwardMatrix1"), rationals(forward1));
    const std::vector<SRational> forward2 = profileMatrix(reader, kForwardMatrix2);
    if (!forward2.empty())
        e.insert(QStringLiteral("ForwardMatrix2"), rationals(forward2));
    // Replaces a constants entry as a whole instead of merging into it, so matrices from the two
    // sources are not mixed.
    table.insert(key, e);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quillon-cameracolor <table.json> <collection file> <camera constants> "
                             "<profiles...>\n");
        return 2;
    }
    const QString tablePath = QFile::decodeName(argv[1]);
    const QString collection = QFile::decodeName(argv[2]);
    QJsonObject table;
    if (!addConstants(QFile::decodeName(argv[3]), table))
        return 1;
    QStringList profiles;
    for (int i = 4; i < argc; ++i)
        profiles << QFile::decodeName(argv[i]);
    // A later profile replaces an earlier one with the same key, so sorting makes the winner
    // independent of the argument order: of a/X.dcp and b/X.dcp, the one in b stays.
    profiles.sort();
    for (const QString &path : profiles)
        addProfile(path, table);

    // The resource compiler resolves a relative path from the collection file's folder, so the
    // table has to lie beside it. The alias fixes the resource name whatever the table file is
    // called.
    const QString qrc =
        QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n"
                       "  <file alias=\"camera_color.json\">%1</file>\n</qresource>\n</RCC>\n")
            .arg(QFileInfo(tablePath).fileName().toHtmlEscaped());
    // QJsonObject keeps its keys sorted, so equal input gives equal bytes and an unchanged table
    // can be recognised. If writing the table fails, the collection is not attempted.
    if (!GeneratedFile::writeIfChanged(tablePath, QJsonDocument(table).toJson(QJsonDocument::Compact)) ||
        !GeneratedFile::writeIfChanged(collection, qrc.toUtf8())) {
        report(QStringLiteral("cannot write %1").arg(tablePath));
        return 1;
    }
    std::fprintf(stdout, "quillon-cameracolor: %d cameras\n", int(table.size()));
    return 0;
}
