#include "core/numbers.h"

#include "core/errors.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tolvanic {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipDigits(std::string_view t, std::size_t i)
{
    while (i < t.size() && isDigit(t[i]))
        ++i;
    return i;
}

// Matches the accepted form and copies it, with '.' for the separator, into `buf`.
// Returns the length copied, or 0 when the text is not of the accepted form.
std::size_t normalise(std::string_view t, char sep, char *buf, std::size_t cap)
{
    std::size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b]))
        ++b;
    while (e > b && isBlank(t[e - 1]))
        --e;
    t = t.substr(b, e - b);
    if (t.empty() || t.size() >= cap)
        return 0;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    const std::size_t intStart = i;
    i = skipDigits(t, i);
    const bool hasInt = i > intStart;
    bool hasFrac = false;
    if (i < t.size() && t[i] == sep) {
        const std::size_t fracStart = ++i;
        i = skipDigits(t, i);
        hasFrac = i > fracStart;
    }
    if (!hasInt && !hasFrac)
        return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        i = skipDigits(t, i);
        if (i == expStart)
            return 0;
    }
    if (i != t.size())
        return 0;
    std::size_t n = 0;
    for (char c : t)
        buf[n++] = (c == sep) ? '.' : c;
    return n;
}

// Decimal digits of |value| rounded to 15 significant digits: value = 0.d1d2...d15 * 10^(exp10+1).
struct Digits {
    char d[24];
    int count = 0;  // significant digits held in d
    int exp10 = 0;  // decimal exponent of d[0]
    bool negative = false;
};

void roundDigits(Digits &r, int keep);

constexpr std::uint64_t kPowersOfTenInt[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                            10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                            100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                            100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL};

int decimalLength(std::uint64_t v)
{
    int n = 1;
    while (n < 20 && v >= kPowersOfTenInt[n])
        ++n;
    return n;
}

// The same digits without the general formatter, for the values positions and their averages
// take (2^-20 <= |value| < 2^49): the binary value is m / 2^k exactly, so its first sixteen
// decimal digits come from a 128-bit fixed-point fraction, and the sixteenth digit and whatever
// follows it round the fifteenth as printf does (ties to even). False outside that range.
bool exactDigits15(double value, Digits &r)
{
    const double a = std::fabs(value);
    if (!(a >= 0x1p-20 && a < 0x1p49))
        return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int k = 1075 - static_cast<int>(bits >> 52); // a = mantissa / 2^k, 4 <= k <= 72
    using u128 = unsigned __int128;
    const u128 fractionMask = (u128{1} << k) - 1;
    u128 rest = static_cast<u128>(mantissa) & fractionMask;
    // The next `count` decimal digits of the fraction, in one multiplication.
    const auto nextDigits = [&](int count) {
        rest *= kPowersOfTenInt[count];
        const auto digits = static_cast<std::uint64_t>(rest >> k);
        rest &= fractionMask;
        return digits;
    };

    const std::uint64_t integer = k >= 64 ? 0 : mantissa >> k;
    std::uint64_t sixteen = 0;
    if (integer != 0) {
        const int length = decimalLength(integer);
        r.exp10 = length - 1;
        sixteen = integer * kPowersOfTenInt[16 - length] + nextDigits(16 - length);
    } else {
        sixteen = nextDigits(16);
        const int length = decimalLength(sixteen);
        r.exp10 = length - 17;
        if (length < 16)
            sixteen = sixteen * kPowersOfTenInt[16 - length] + nextDigits(16 - length);
    }
    char digits[16];
    std::to_chars(digits, digits + 16, sixteen);
    // Ties to even: exactly half way rounds up only from an odd fifteenth digit.
    if (digits[15] == '5' && rest == 0 && (digits[14] - '0') % 2 == 0)
        digits[15] = '4';
    std::memcpy(r.d, digits, 16);
    r.count = 16;
    r.negative = std::signbit(value);
    roundDigits(r, 15);
    while (r.count < 15)
        r.d[r.count++] = '0';
    return true;
}

Digits toDigits15(double value)
{
    Digits r;
    if (exactDigits15(value, r))
        return r;
    r.negative = std::signbit(value);
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    // buf holds d.ddddddddddddde[+-]xx
    const char *p = buf;
    r.d[r.count++] = *p++;
    if (*p == '.')
        ++p;
    while (p < res.ptr && *p != 'e')
        r.d[r.count++] = *p++;
    ++p; // 'e'
    int exp = 0;
    std::from_chars(*p == '+' ? p + 1 : p, res.ptr, exp);
    r.exp10 = exp;
    return r;
}

// A value of 1 to 999 with up to nine decimals, as degrees are written: its fifteen significant
// digits are a whole number of 10^-e (e = 15 - integer digits), taken from the same fixed-point
// product as in exactDigits15 with the same ties to even, and the decimals kept are rounded half
// up from them, as appendFixed rounds the digits. No digit strings in between: a position is
// written once a second. False outside that range.
bool appendFixedDegrees(std::string &out, double value, int decimals, char decimalSeparator)
{
    const double a = std::fabs(value);
    if (!(a >= 1.0 && a < 1000.0) || decimals < 0 || decimals > 9)
        return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int k = 1075 - static_cast<int>(bits >> 52); // a = mantissa / 2^k, 43 <= k <= 52
    const int e = 15 - (a < 10.0 ? 1 : a < 100.0 ? 2 : 3);
    using u128 = unsigned __int128;
    const u128 product = static_cast<u128>(mantissa) * kPowersOfTenInt[e];
    std::uint64_t fifteen = static_cast<std::uint64_t>(product >> k);
    const u128 rest = product & ((u128{1} << k) - 1);
    const u128 half = u128{1} << (k - 1);
    if (rest > half || (rest == half && (fifteen & 1) != 0))
        ++fifteen;
    const std::uint64_t unit = kPowersOfTenInt[e - decimals];
    const std::uint64_t kept = (fifteen + unit / 2) / unit;
    const std::uint64_t scale = kPowersOfTenInt[decimals];
    char text[32];
    char *p = text;
    if (std::signbit(value))
        *p++ = '-';
    p = std::to_chars(p, text + sizeof text, kept / scale).ptr;
    if (decimals > 0) {
        *p++ = decimalSeparator;
        std::uint64_t fraction = kept % scale;
        for (int i = decimals - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        p += decimals;
    }
    out.append(text, p);
    return true;
}

// An infinite or NaN value has no digits to round: it is written as printf writes it, the first
// step of the rounding rule. A NaN has no value to be negative, so it never takes a sign.
bool appendNonFinite(std::string &out, double value)
{
    if (std::isnan(value)) {
        out.append("nan");
        return true;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-inf" : "inf");
        return true;
    }
    return false;
}

// Keeps `keep` leading digits, rounding half away from zero; may carry into a new leading 1.
void roundDigits(Digits &r, int keep)
{
    if (keep >= r.count)
        return;
    if (keep < 0) {
        r.count = 0;
        return;
    }
    const bool up = r.d[keep] >= '5';
    r.count = keep;
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && r.d[i] == '9') {
        r.d[i] = '0';
        --i;
    }
    if (i >= 0) {
        ++r.d[i];
    } else {
        // All nines (or nothing kept): becomes 1 followed by the zeros, one decade up.
        for (int k = r.count; k > 0; --k)
            r.d[k] = r.d[k - 1];
        r.d[0] = '1';
        r.count += 1;
        r.exp10 += 1;
        if (keep >= 0 && r.count > keep && keep > 0)
            r.count = keep; // the trailing digit is a zero
    }
}

char digitAt(const Digits &r, int power)
{
    // The digit for 10^power.
    const int idx = r.exp10 - power;
    if (idx < 0 || idx >= r.count)
        return '0';
    return r.d[idx];
}

bool allZero(const Digits &r)
{
    for (int i = 0; i < r.count; ++i)
        if (r.d[i] != '0')
            return false;
    return true;
}

// Writes the digits in fixed notation from the highest power down to 10^lowest. The length is
// known beforehand, so the text is grown once and filled in place.
void appendLaidOut(std::string &out, const Digits &r, int lowest, char sep)
{
    const int highest = (r.count > 0 && r.exp10 > 0) ? r.exp10 : 0;
    const std::size_t length = (r.negative ? 1u : 0u) + static_cast<std::size_t>(highest + 1) +
                               (lowest < 0 ? 1u + static_cast<std::size_t>(-lowest) : 0u);
    const std::size_t at = out.size();
    out.resize(at + length);
    char *p = out.data() + at;
    if (r.negative)
        *p++ = '-';
    for (int power = highest; power >= 0; --power)
        *p++ = digitAt(r, power);
    if (lowest < 0) {
        *p++ = sep;
        for (int power = -1; power >= lowest; --power)
            *p++ = digitAt(r, power);
    }
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Receiver fields are almost always a sign, at most 15 digits and one separator. Such a value is
// an exact integer over an exact power of ten, so one division rounds it correctly, as the full
// reader would. False when the text needs the full reader.
bool parsePlain(std::string_view t, char sep, double &value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (isDigit(c)) {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (c == sep && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    double v = static_cast<double>(mantissa);
    if (decimals > 0)
        v /= kPowersOfTen[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

std::optional<double> parseDecimal(std::string_view text, char decimalSeparator)
{
    if (double plain = 0.0; parsePlain(text, decimalSeparator, plain))
        return plain;
    // Receiver fields are short; a long text (leading zeros, say) is still a number, read from a
    // buffer of its own size.
    char small[128];
    std::string large;
    char *buf = small;
    std::size_t cap = sizeof small - 1;
    if (text.size() >= cap) {
        large.resize(text.size() + 1);
        buf = large.data();
        cap = large.size();
    }
    const std::size_t n = normalise(text, decimalSeparator, buf, cap);
    if (n == 0)
        return std::nullopt;
    const char *first = buf[0] == '+' ? buf + 1 : buf;
    double value = 0.0;
    auto res = std::from_chars(first, buf + n, value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way as overflow; only overflow is refused.
        buf[n] = '\0';
        errno = 0;
        value = std::strtod(first, nullptr);
        if (std::isinf(value))
            return std::nullopt;
    } else if (res.ec != std::errc() || res.ptr != buf + n) {
        return std::nullopt;
    }
    return value;
}

double readDecimal(std::string_view text, char decimalSeparator)
{
    if (auto v = parseDecimal(text, decimalSeparator))
        return *v;
    throw ConversionError::notFloat(text);
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    // Nine digits or fewer cannot leave the range: a receiver's count needs no general reader.
    if (!text.empty() && text.size() <= 9) {
        std::int32_t value = 0;
        std::size_t i = 0;
        while (i < text.size() && isDigit(text[i]))
            value = value * 10 + (text[i++] - '0');
        if (i == text.size())
            return value;
    }
    const bool plus = !text.empty() && text[0] == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text[0] == '-'))
        return std::nullopt;
    std::int32_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

void appendFixed(std::string &out, double value, int decimals, char decimalSeparator)
{
    if (appendFixedDegrees(out, value, decimals, decimalSeparator) || appendNonFinite(out, value))
        return;
    Digits r = toDigits15(value);
    roundDigits(r, r.exp10 + 1 + decimals);
    if (r.count == 0) {
        r.exp10 = 0;
    }
    appendLaidOut(out, r, -decimals, decimalSeparator);
}

void appendSignificant(std::string &out, double value, int digits, char decimalSeparator)
{
    if (appendNonFinite(out, value))
        return;
    Digits r = toDigits15(value);
    roundDigits(r, digits);
    if (value == 0.0 || allZero(r)) {
        if (r.negative)
            out.push_back('-');
        out.push_back('0');
        return;
    }
    // Lowest power that carries a non-zero digit.
    int last = r.count - 1;
    while (last > 0 && r.d[last] == '0')
        --last;
    const int lowest = r.exp10 - last;
    appendLaidOut(out, r, lowest < 0 ? lowest : 0, decimalSeparator);
}

void appendTwoDigits(std::string &out, long long value)
{
    value = ((value % 100) + 100) % 100;
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

void appendUnsigned(std::string &out, std::uint64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string_view trimControl(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

} // namespace tolvanic
