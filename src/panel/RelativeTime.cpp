/*
 * Turns the span between two times into English words by picking a unit from a table of limits,
 * dividing with truncation and letting ICU phrase the count. The calls share one ICU formatter,
 * and the result is an empty string if it cannot be opened or formatting fails.
 */
#include "panel/RelativeTime.h"

#include <unicode/ureldatefmt.h>
#include <unicode/ustring.h>

#include <array>
#include <limits>
#include <memory>

namespace tovali::RelativeTime {

namespace {

struct FormatterClose {
    void operator()(URelativeDateTimeFormatter* f) const { ureldatefmt_close(f); }
};
using Formatter = std::unique_ptr<URelativeDateTimeFormatter, FormatterClose>;

// One formatter for the program's life; opened on first use.
URelativeDateTimeFormatter* formatter()
{
    static const Formatter shared = [] {
        UErrorCode status = U_ZERO_ERROR;
        Formatter f(ureldatefmt_open("en", nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                     &status));
        // A failed opening is kept as null, so later calls return empty text without trying again.
        return U_SUCCESS(status) ? std::move(f) : Formatter();
    }();
    return shared.get();
}

} // namespace

QString inWords(const QDateTime& then, const QDateTime& now)
{
    const qint64 seconds = qMax<qint64>(0, then.secsTo(now));
    constexpr qint64 kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour;
    struct Step {
        qint64 below; // the unit serves while the span is shorter than this
        qint64 size;
        URelativeDateTimeUnit unit;
    };
    static constexpr std::array<Step, 7> steps{{
        {kMinute, 1, UDAT_REL_UNIT_SECOND},
        {kHour, kMinute, UDAT_REL_UNIT_MINUTE},
        {kDay, kHour, UDAT_REL_UNIT_HOUR},
        {7 * kDay, kDay, UDAT_REL_UNIT_DAY},
        {30 * kDay, 7 * kDay, UDAT_REL_UNIT_WEEK},
        {365 * kDay, 30 * kDay, UDAT_REL_UNIT_MONTH},
        {std::numeric_limits<qint64>::max(), 365 * kDay, UDAT_REL_UNIT_YEAR},
    }};
    // The first limit above the span wins, so the steps must stay in ascending order. Exactly 60
    // seconds is not below kMinute and counts as one minute.
    Step step = steps.back();
    for (const Step& s : steps) {
        if (seconds < s.below) {
            step = s;
            break;
        }
    }
    // The whole-number division comes before the conversion: 119 seconds give 119 / 60 = 1 minute,
    // and 364 days give 364 / 30 = 12 months.
    const double count = double(seconds / step.size);

    URelativeDateTimeFormatter* f = formatter();
    if (!f)
        return QString();
    std::array<UChar, 128> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads a negative offset as the past, hence the minus sign. A text too long for the
    // buffer is reported as a failure.
    const int32_t length =
        ureldatefmt_format(f, -count, step.unit, buffer.data(), int32_t(buffer.size()), &status);
    if (U_FAILURE(status))
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

} // namespace tovali::RelativeTime
