// Makes the project's sample recording: a plausible 1 Hz receiver on a short drive, with a cold
// start, GGA, GSA, GSV, RMC, VTG and GLL per second and CR LF line ends. Deterministic, so the
// committed sample can be made again byte for byte:
//   make-sample [--seconds N] > data/sample-drive.nmea
//   make-sample --help | --version
#include "version_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Seconds 0, 1 and 2 have no fix, and they count towards N: with --seconds 3 the recording holds
// no position at all.
constexpr int kColdStartSeconds = 3;

void emit(const std::string &body)
{
    // The checksum is the XOR of the characters between '$' and '*', both left out, so callers
    // pass the bare body.
    unsigned checksum = 0;
    for (char c : body)
        checksum ^= static_cast<unsigned char>(c);
    std::printf("$%s*%02X\r\n", body.c_str(), checksum);
}

// The attribute makes the compiler check the arguments against the format; it stands on a
// declaration of its own because GCC does not take it there on a definition.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // vsnprintf cuts anything beyond 255 characters without notice, so a longer sentence needs a
    // larger buffer.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

struct Fix {
    int second;          // since the start of the drive
    double latMinutes;   // minutes north of the equator
    double lonMinutes;   // minutes east of Greenwich
    int satellites;
    double speedKnots;
    double course;
};

std::string utcTime(int second)
{
    // The drive starts at 10:15:00. The hour wraps at midnight, so second 49500 gives 000000.00,
    // but the date in RMC is fixed and does not move on.
    const int t = 10 * 3600 + 15 * 60 + second;
    return format("%02d%02d%02d.00", t / 3600 % 24, t / 60 % 60, t % 60);
}

std::string latText(double minutes)
{
    // Degrees and minutes run together: 2842 minutes give 47 and 22, written 4722.00000. The width
    // of 8 counts the point and pads with zeros, so 5.5 minutes become 05.50000. Needs minutes of
    // zero or more, as the hemisphere letters are fixed.
    return format("%02d%08.5f", static_cast<int>(minutes / 60), std::fmod(minutes, 60.0));
}

std::string lonText(double minutes)
{
    return format("%03d%08.5f", static_cast<int>(minutes / 60), std::fmod(minutes, 60.0));
}

void emitNoFix(int second)
{
    const std::string t = utcTime(second);
    // Unknown values stay as empty fields, since a reader finds each value by counting commas.
    emit("GPRMC," + t + ",V,,,,,,,210626,,,N");
    emit("GPVTG,,,,,,,,,N");
    emit("GPGGA," + t + ",,,,,0,00,99.99,,,,,,");
    emit("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99");
    emit("GPGSV,1,1,03,05,,,21,13,,,18,29,,,24");
    emit("GPGLL,,,,," + t + ",V,N");
}

void emitSatellitesInView(int second)
{
    static const int prn[12] = {2, 5, 7, 9, 13, 15, 18, 20, 24, 29, 30, 32};
    for (int msg = 0; msg < 3; ++msg) {
        std::string body = format("GPGSV,3,%d,12", msg + 1);
        for (int k = 0; k < 4; ++k) {
            const int i = msg * 4 + k;
            const int elevation = 10 + (i * 7) % 70;
            // Integer division turns the sky by one degree every 20 seconds; at second 400 the
            // last satellite has 341 + 20 = 361, which wraps to 1.
            const int azimuth = (i * 31 + second / 20) % 360;
            // Stays within 20 to 44 and shifts by one each second.
            const int snr = 20 + (i * 5 + second) % 25;
            body += format(",%02d,%02d,%03d,%02d", prn[i], elevation, azimuth, snr);
        }
        emit(body);
    }
}

void emitFix(const Fix &f)
{
    const std::string t = utcTime(f.second);
    const std::string lat = latText(f.latMinutes), lon = lonText(f.lonMinutes);
    emit(format("GPRMC,%s,A,%s,N,%s,E,%.3f,%.2f,210626,,,A", t.c_str(), lat.c_str(), lon.c_str(), f.speedKnots,
                f.course));
    emit(format("GPVTG,%.2f,T,,M,%.3f,N,%.3f,K,A", f.course, f.speedKnots, f.speedKnots * 1.852));
    // The altitude swings between 402 and 414 metres, once round in about 251 seconds.
    emit(format("GPGGA,%s,%s,N,%s,E,1,%02d,0.92,%.1f,M,47.4,M,,", t.c_str(), lat.c_str(), lon.c_str(),
                f.satellites, 408.0 + 6.0 * std::sin(f.second / 40.0)));
    std::string gsa = "GPGSA,A,3";
    // There are always twelve slots, so that the three values after them keep their place: 4
    // satellites give 02, 05, 08 and 11, then eight empty fields.
    for (int i = 0; i < 12; ++i)
        gsa += i < f.satellites ? format(",%02d", 2 + i * 3) : std::string(",");
    emit(gsa + ",1.61,0.92,1.32");
    emitSatellitesInView(f.second);
    emit("GPGLL," + lat + ",N," + lon + ",E," + t + ",A,A");
}

int satellitesAt(int second)
{
    if (second < 10)
        return 4;
    // A ten-second dip in reception; this test must come before the general rule, which would give
    // 8 here.
    if (second >= 150 && second < 160)
        return 6;
    // Goes through 8, 9 and 10, changing every 45 seconds: second 100 gives 100 / 45 = 2, so 10.
    return 8 + (second / 45) % 3;
}

constexpr const char *kUsage = "usage: make-sample [--seconds N] > FILE\n";

} // namespace

int main(int argc, char **argv)
{
    int seconds = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs("\n"
                       "Writes the project's sample recording to standard output: a 1 Hz receiver on a\n"
                       "drive, with a cold start, GGA, GSA, GSV, RMC, VTG and GLL each second and CR LF\n"
                       "line ends. The same N gives the same bytes.\n"
                       "\n"
                       "  --seconds N  seconds of recording, at least 1 (default 300)\n"
                       "  --help       show this help\n"
                       "  --version    show the version\n"
                       "\n"
                       "See make-sample(1).\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("make-sample %s\n", tolvanic::kVersionText);
            return 0;
        }
        char *end = nullptr;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            const long n = std::strtol(argv[++i], &end, 10);
            // Trailing characters, an empty value, zero, negatives and anything over ten days all
            // become 0, which the check below turns into the usage message and status 2. An
            // overflowing number is clamped by strtol and so fails the upper limit.
            seconds = (*end == '\0' && n > 0 && n <= 864000) ? static_cast<int>(n) : 0;
        } else {
            seconds = 0;
        }
        if (seconds <= 0) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // A drive out of town at about 54 km/h, bearing 060.
    const double speed = 15.0, course = 60.0;
    // Both are kept in minutes of arc: 47 degrees 22 minutes north is 2842, 8 degrees 32 minutes
    // east is 512.
    double lat = 47 * 60 + 22.0, lon = 8 * 60 + 32.0;
    for (int s = 0; s < seconds; ++s) {
        // The position does not advance without a fix, so the first one lies a single step from
        // the start.
        if (s < kColdStartSeconds) {
            emitNoFix(s);
            continue;
        }
        const double metresNorth = speed * std::cos(course * kPi / 180.0);
        const double metresEast = speed * std::sin(course * kPi / 180.0);
        // A minute of latitude is about 1852 metres, so 7.5 metres north add about 0.00405
        // minutes.
        lat += metresNorth / 1852.0;
        // Minutes of longitude shrink with the cosine of the latitude, to about 1254 metres here,
        // so 12.99 metres east add about 0.01036. The division by 60 turns lat into degrees first.
        lon += metresEast / (1852.0 * std::cos(lat / 60.0 * kPi / 180.0));
        // 15 metres a second become 29.158 knots, the unit emitFix expects.
        emitFix(Fix{s, lat, lon, satellitesAt(s), speed * 3600.0 / 1852.0, course});
    }
    return 0;
}
