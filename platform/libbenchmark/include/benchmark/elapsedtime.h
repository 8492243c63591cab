#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace benchmark {

/// A duration of the steady clock, printed in a unit that suits its size.
class ElapsedTime {
public:
    using Clock = std::chrono::steady_clock;

    constexpr ElapsedTime() = default;
    constexpr explicit ElapsedTime(std::chrono::nanoseconds d) : m_ns(d) {}
    template <class Rep, class Period>
    constexpr ElapsedTime(std::chrono::duration<Rep, Period> d) // NOLINT: implicit on purpose
        :
        m_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(d)) {}

    /// Time since start, taken now.
    static ElapsedTime since(Clock::time_point start) { return ElapsedTime(Clock::now() - start); }

    constexpr std::chrono::nanoseconds duration() const { return m_ns; }

    /// "12.3457 ms"; aligned, the number takes six columns with two decimals and the
    /// unit two columns ("  1.00 μs"), so that timing lines line up in the log.
    QString toString(bool aligned) const {
        const auto n = static_cast<std::uint64_t>(m_ns.count());
        struct Unit {
            std::uint64_t upTo;
            const char16_t *name;
            double divisor;
        };
        static constexpr Unit kUnits[] = {
            {999ULL, u"ns", 1.0},
            {999'999ULL, u"\u03bcs", 1e3},
            {999'999'999ULL, u"ms", 1e6},
            {59'999'999'999ULL, u"s", 1e9},
            {3'599'999'999'999ULL, u"m", 6e10},
            {86'399'999'999'999ULL, u"h", 3.6e12},
        };
        const char16_t *unit = u"d";
        double divisor = 8.64e13;
        for (const Unit &u : kUnits) {
            if (n <= u.upTo) {
                unit = u.name;
                divisor = u.divisor;
                break;
            }
        }
        const double value = static_cast<double>(n) / divisor;
        const QString unitText = QString::fromUtf16(unit);
        if (aligned)
            return QStringLiteral("%1 %2")
                .arg(value, 6, 'f', 2, QLatin1Char(' '))
                .arg(unitText, 2, QLatin1Char(' '));
        return QStringLiteral("%1 %2").arg(QString::number(value, 'g', 6), unitText);
    }

private:
    std::chrono::nanoseconds m_ns{0};
};

} // namespace benchmark
