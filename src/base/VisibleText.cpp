#include "base/VisibleText.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// C0 (below a blank), DEL and C1 (U+0080 to U+009F): five of the C1 codes are what
// Windows-1252 reads its undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D as.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

bool hasControlCharacter(QStringView text) {
    // Every trace line passes here: eight characters at a time where the processor
    // allows.
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi16(0x1F);
    const __m128i del = _mm_set1_epi16(0x7F);
    const __m128i c1Span = _mm_set1_epi16(0x9F - 0x7F);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // v - 0x1F, saturated at 0, is 0 exactly for the codes below a blank.
        const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(v, blank), zero);
        // v - 0x7F wraps below DEL, so that less 0x20, saturated at 0, is 0 exactly
        // for DEL and the C1 codes.
        const __m128i high = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, del), c1Span), zero);
        if (_mm_movemask_epi8(_mm_or_si128(below, high)) != 0) {
            return true;
        }
    }
#endif
    for (; i < n; ++i) {
        if (isControl(QChar(p[i]))) {
            return true;
        }
    }
    return false;
}

QString withVisibleControls(const QString& text) {
    if (!hasControlCharacter(text)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isControl(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\r':
            out += QStringLiteral("<CR>");
            break;
        case '\n':
            out += QStringLiteral("<LF>");
            break;
        case '\0':
            out += QStringLiteral("<NUL>");
            break;
        case '\t':
            out += QStringLiteral("<TAB>");
            break;
        default:
            out += QStringLiteral("<0x%1>")
                       .arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(QLatin1String("<0X"), QLatin1String("<0x"));
            break;
        }
    }
    return out;
}
