#include "cameraname.h"

#include <QStringList>

namespace {

struct Maker {
    const char *prefix; // matched case-insensitively against the start of a Make text
    const char *name;
};

// Longer prefixes first where one maker's name begins another's.
constexpr Maker kMakers[] = {
    {"asahi", "Pentax"},
    {"canon", "Canon"},
    {"eastman kodak", "Kodak"},
    {"kodak", "Kodak"},
    {"fujifilm", "Fujifilm"},
    {"fuji", "Fujifilm"},
    {"hasselblad", "Hasselblad"},
    {"konica minolta", "Minolta"},
    {"minolta", "Minolta"},
    {"leaf", "Leaf"},
    {"leica", "Leica"},
    {"lg", "LG"},
    {"lge", "LG Mobile"},
    {"matsushita", "Panasonic"},
    {"panasonic", "Panasonic"},
    {"nikon", "Nikon"},
    {"om digital", "Olympus"},
    {"olympus", "Olympus"},
    {"pentax", "Pentax"},
    {"phase one", "Phase One"},
    {"ricoh", "Ricoh"},
    {"samsung", "Samsung"},
    {"sigma", "Sigma"},
    {"sony", "Sony"},
    {"yi technology", "YI"},
    {"apple", "Apple"},
    {"google", "Google"},
    {"huawei", "Huawei"},
    {"xiaomi", "Xiaomi"},
    {"dji", "DJI"},
    {"gopro", "GoPro"},
    {"epson", "Epson"},
    {"mamiya", "Mamiya"},
    {"nokia", "Nokia"},
    {"casio", "Casio"},
    {"sharp", "Sharp"},
};

const Maker *findMaker(const QString &text) {
    const QString lower = text.trimmed().toLower();
    for (const Maker &m : kMakers) {
        const QString prefix = QString::fromLatin1(m.prefix);
        if (!lower.startsWith(prefix))
            continue;
        // A whole word only: "lg" must not take "lgx".
        if (lower.size() == prefix.size() || !lower.at(prefix.size()).isLetter())
            return &m;
    }
    return nullptr;
}

// The maker whose name is exactly this word, if any.
const Maker *makerOfWord(const QString &word) {
    const Maker *m = findMaker(word);
    if (!m)
        return nullptr;
    // "Mobile", "Imaging" and the like are not maker words; only the maker's own name is.
    return word.toLower().startsWith(QString::fromLatin1(m->prefix)) ? m : nullptr;
}

} // namespace

namespace CameraName {

QString canonicalMake(const QString &make) {
    if (const Maker *m = findMaker(make))
        return QString::fromLatin1(m->name);
    const QString first = make.trimmed().section(QLatin1Char(' '), 0, 0);
    if (first.isEmpty())
        return QString();
    return first.left(1).toUpper() + first.mid(1).toLower();
}

QString fromMakeModel(const QString &make, const QString &model) {
    QStringList words = model.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString maker = canonicalMake(make);
    // A maker of several words leading the model ("YI TECHNOLOGY M1", "KONICA MINOLTA ...").
    if (const Maker *m = findMaker(words.join(QLatin1Char(' ')))) {
        const qsizetype makerWords = QString::fromLatin1(m->prefix).count(QLatin1Char(' ')) + 1;
        if (makerWords > 1 && words.size() > makerWords) {
            maker = QString::fromLatin1(m->name);
            words.remove(0, makerWords);
        }
    }
    // Leading maker words belong to the maker, not the model; the last of them names the
    // brand the camera is sold under ("RICOH PENTAX K-1" is a Pentax).
    while (words.size() > 1) {
        const Maker *m = makerOfWord(words.first());
        if (!m)
            break;
        maker = QString::fromLatin1(m->name);
        words.removeFirst();
    }
    // Some models carry a trailing "DIGITAL" that the same camera's other texts leave out
    // ("Canon EOS 400D DIGITAL").
    if (words.size() > 1 && words.last() == QLatin1String("DIGITAL"))
        words.removeLast();
    if (words.isEmpty())
        return QString();
    const QString rest = words.join(QLatin1Char(' '));
    return maker.isEmpty() ? rest : maker + QLatin1Char(' ') + rest;
}

} // namespace CameraName
