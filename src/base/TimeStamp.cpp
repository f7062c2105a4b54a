#include "base/TimeStamp.h"

#include "base/Clock.h"
#include "base/TextFormat.h"

namespace {

char16_t* putDigits(char16_t* out, int value, int digits) {
    for (int d = digits - 1; d >= 0; --d) {
        out[d] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

} // namespace

QString TimeWithMilliseconds(const QTime& t, qsizetype room) {
    // Called for every row of the relay's lists: written in place, not through the
    // general date pattern.
    const int ms = t.isValid() ? t.msecsSinceStartOfDay() : 0;
    QString text;
    text.reserve(12 + room);
    text.resize(12);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out = putDigits(out, ms / 3600000, 2);
    *out++ = u':';
    out = putDigits(out, ms / 60000 % 60, 2);
    *out++ = u':';
    out = putDigits(out, ms / 1000 % 60, 2);
    *out++ = u':';
    putDigits(out, ms % 1000, 3);
    return text;
}

QString TimingMilliSec(const Clock& clock, qsizetype room) {
    return TimeWithMilliseconds(clock.localTime(), room);
}
