/*
 * Formats a time of day as the fixed twelve-character 'HH:MM:SS:mmm' stamp, writing digits
 * straight into a QString sized in advance, with spare capacity left for text the caller appends.
 */
#include "base/TimeStamp.h"

#include "base/Clock.h"
#include "base/TextFormat.h"

namespace {

// Writes the value's last digits right to left, zero-padded; higher digits are dropped, e.g. 125
// with 2 digits gives '25'.
char16_t* putDigits(char16_t* out, int value, int digits) {
    for (int d = digits - 1; d >= 0; --d) {
        out[d] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

} // namespace

void writeTimeOfDay(char16_t* out, int ms) {
    out = putDigits(out, ms / 3600000, 2);
    *out++ = u':';
    out = putDigits(out, ms / 60000 % 60, 2);
    *out++ = u':';
    out = putDigits(out, ms / 1000 % 60, 2);
    *out++ = u':';
    putDigits(out, ms % 1000, 3);
}

QString TimeWithMilliseconds(const QTime& t, qsizetype room) {
    // Called for every row of the relay's lists: written in place, not through the
    // general date pattern.
    QString text;
    text.reserve(TimeOfDayChars + room);
    text.resize(TimeOfDayChars);
    // An invalid time is written as 00:00:00:000.
    writeTimeOfDay(reinterpret_cast<char16_t*>(text.data()),
                   t.isValid() ? t.msecsSinceStartOfDay() : 0);
    return text;
}

QString TimingMilliSec(const Clock& clock, qsizetype room) {
    return TimeWithMilliseconds(clock.localTime(), room);
}
