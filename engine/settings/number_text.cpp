#include "engine/settings/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace tesselka {

namespace {

bool IsIgnored(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A hexadecimal number is summed up in a double, so a long run of digits grows the value instead
// of overflowing an integer.
double HexValue(std::string_view digits)
{
    double value = 0.0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            break;
        value = value * 16.0 + d;
    }
    return std::isfinite(value) ? value : DBL_MAX;
}

// The longest prefix of `s` that reads as sign, digits with at most one point, and an exponent
// with at least one digit. Empty when no digit comes before the exponent.
std::string_view DecimalPrefix(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i]))
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return {};
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            end = j;
        }
    }
    return s.substr(0, end);
}

} // namespace

int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

double TextValue(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (!IsIgnored(c))
            s.push_back(c);
    }
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h'))
        return HexValue(std::string_view(s).substr(2));

    std::string_view number = DecimalPrefix(s);
    if (number.empty())
        return 0.0;
    const bool negative = number.front() == '-';
    // from_chars takes neither a leading "+" nor a point without a digit before it in every
    // library version, so the sign is handled here.
    if (number.front() == '+' || number.front() == '-')
        number.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large for a double, or too small to be anything but 0: the exponent tells which.
        const bool tiny = number.find("e-") != std::string_view::npos
            || number.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : DBL_MAX;
    } else if (error != std::errc{} || end != number.data() + number.size()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::string NumberText(double value)
{
    double magnitude = std::fabs(value);
    if (std::isnan(magnitude))
        return "0";
    if (std::isinf(magnitude))
        magnitude = DBL_MAX;

    // to_chars is independent of the C locale, which Qt sets from the environment.
    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);

    const std::size_t e = text.find('e');
    if (e == std::string::npos) {
        if (text.size() > 1 && text[0] == '0' && text[1] == '.')
            text.erase(0, 1);
        return text;
    }
    // Exponent form: "1.5e-07" becomes "1.5E-07".
    text[e] = 'E';
    return text;
}

} // namespace tesselka
