/*
 * Maps numeric light-source codes to a name and a colour temperature through one constant table.
 * The constructor normalises its code with toLightSource, so an object never holds a code that the
 * table lacks. toString and toTemperature look the code up again on each call and depend on that
 * rule.
 */
#include "calibrationilluminant.h"

#include <QDebug>

namespace {

struct Illuminant {
    unsigned code;
    const char *name;
    double temperature; // 0: none
};

// Must itself stay in kIlluminants: unknown codes are replaced by it, and a replacement missing
// from the table would make the later lookups return null.
constexpr unsigned kOther = 255;

constexpr Illuminant kIlluminants[] = {
    {0, "Unknown", 0},
    {1, "Daylight", 5500},
    {2, "Fluorescent", 4150},
    {3, "Tungsten", 2850},
    {4, "Flash", 5500},
    {9, "Fine Weather", 5500},
    {10, "Cloudy Weather", 6500},
    {11, "Shade", 7500},
    {12, "Daylight Fluorescent", 6400},
    {13, "Day White Fluorescent", 5050},
    {14, "Cool White Fluorescent", 4150},
    {15, "White Fluorescent", 2925},
    {16, "Warm White Fluorescent", 2925},
    {17, "Standard Light A", 2850},
    {18, "Standard Light B", 5500},
    {19, "Standard Light C", 6500},
    {20, "D55", 5500},
    {21, "D65", 6500},
    {22, "D75", 7500},
    {23, "D50", 5000},
    {24, "ISO Studio Tungsten", 3200},
    {64, "Sunset", 0},
    {65, "Underwater", 0},
    {66, "Fluorescent High", 0},
    {67, "HT Mercury", 0},
    {81, "As Shot", 0},
    {82, "Auto", 0},
    {83, "Custom", 0},
    {85, "Auto 1", 0},
    {86, "Auto 2", 0},
    {87, "Auto 3", 0},
    {88, "Auto 4", 0},
    {90, "Custom 1", 0},
    {91, "Custom 2", 0},
    {92, "Custom 3", 0},
    {93, "Custom 4", 0},
    {94, "Custom 5", 0},
    {95, "Custom 6", 0},
    {96, "PC Set 1", 0},
    {97, "PC Set 2", 0},
    {98, "PC Set 3", 0},
    {99, "PC Set 4", 0},
    {100, "PC Set 5", 0},
    {110, "Measured", 0},
    {120, "BW", 0},
    {254, "Kelvin", 0},
    {255, "Other", 0},
    {65535, "None", 0},
};

// Linear search; null for a code outside the table, such as 5.
const Illuminant *findIlluminant(unsigned code) {
    for (const Illuminant &i : kIlluminants) {
        if (i.code == code)
            return &i;
    }
    return nullptr;
}

} // namespace

CalibrationIlluminant::CalibrationIlluminant(unsigned code) : m_code(toLightSource(code)) {}

unsigned CalibrationIlluminant::toLightSource(unsigned code) {
    return findIlluminant(code) ? code : kOther;
}

QString CalibrationIlluminant::toString() const {
    // No null check is needed, because the constructor lets in only codes that findIlluminant
    // knows.
    return QString::fromLatin1(findIlluminant(m_code)->name);
}

double CalibrationIlluminant::toTemperature() const {
    const Illuminant *i = findIlluminant(m_code);
    // Catches table rows that have a name but no temperature, such as 0 or 254.
    if (i->temperature <= 0) {
        qWarning() << "Unhandled calibration illuminant, cannot get temperature:" << toString() << "("
                   << m_code << ")";
        return 0;
    }
    return i->temperature;
}
