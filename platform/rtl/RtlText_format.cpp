// Format: the printf-style engine over a list of typed arguments.

#include <cstdio>

#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlText_p.h"

namespace {

// Bounds widths and precisions, whether written in the format or passed as arguments, and so also
// bounds the padding that one conversion can ask for.
constexpr long kMaxWidth = 100000;

// Run copies literal text and hands each "%" to Conversion, which parses the specifier and passes
// the next argument to the method for its kind. Numbers are printed by snprintf from a rebuilt
// format, while strings and characters are padded here. The object borrows the format and the
// arguments, which must outlive it, and serves one Run, because the argument position is not
// reset.
class TFormatter {
public:
    TFormatter(std::string_view format, const TFormatArg* args, size_t count)
        : format_(format)
        , args_(args)
        , count_(count)
    {
    }

    // Arguments left over at the end are ignored; too few raise an error in Next.
    AnsiString Run()
    {
        AnsiString out;
        out.reserve(format_.size() + 16 * count_);
        for (size_t i = 0; i < format_.size();) {
            const size_t pct = format_.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(format_.substr(i));
                break;
            }
            out.append(format_.substr(i, pct - i));
            // Conversion returns an index beyond the "%", so the loop always moves forward.
            i = Conversion(pct + 1, out);
        }
        return out;
    }

private:
    struct TConvSpecifier {
        bool left = false, plus = false, space = false, zero = false, alt = false;
        long width = -1; // -1: none
        long precision = -1; // -1: none
    };

    [[noreturn]] void Invalid() const
    {
        throw EConvertError("Format '" + AnsiString(format_) + "' invalid or incompatible with argument");
    }

    // Hands out arguments strictly in order, so "%*.*f" takes the width, then the precision, then
    // the value.
    const TFormatArg& Next()
    {
        if (next_ >= count_)
            throw EConvertError("No argument for format '" + AnsiString(format_) + "'");
        return args_[next_++];
    }

    // Accepts either integer kind within plus or minus kMaxWidth. A large unsigned value becomes
    // kMaxWidth + 1 before the conversion to signed, so it fails the range test instead of
    // wrapping to a negative number.
    long NextIntArg()
    {
        const TFormatArg& a = Next();
        int64_t v;
        if (auto* s = std::get_if<int64_t>(&a))
            v = *s;
        else if (auto* u = std::get_if<uint64_t>(&a))
            v = *u > uint64_t(kMaxWidth) ? kMaxWidth + 1 : int64_t(*u);
        else
            Invalid();
        if (v < -kMaxWidth || v > kMaxWidth)
            Invalid();
        return long(v);
    }

    // Reads digits at format_[i]; the number must stay within kMaxWidth.
    long Number(size_t& i) const
    {
        // Without any digit the result is 0, so "%.f" means precision 0.
        long n = 0;
        while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
            n = n * 10 + (format_[i++] - '0');
            // Checked after each digit, so n never grows past 1000009 and cannot overflow a long.
            if (n > kMaxWidth)
                Invalid();
        }
        return n;
    }

    // Parses one conversion starting after its "%"; appends its text; returns the next index.
    size_t Conversion(size_t i, AnsiString& out)
    {
        // Only "%%" directly is a literal percent sign; "%5%" reaches Convert and is refused.
        if (i < format_.size() && format_[i] == '%') {
            out += '%';
            return i + 1;
        }
        TConvSpecifier cs;
        i = Flags(i, cs);
        i = WidthAndPrecision(i, cs);
        // Length modifiers: the argument's kind decides, so they are skipped.
        while (i < format_.size() && std::string_view("hlLjzt").find(format_[i]) != std::string_view::npos)
            ++i;
        // The format ended before a conversion character, as in "abc%" or "%5".
        if (i >= format_.size())
            Invalid();
        Convert(format_[i], cs, out);
        return i + 1;
    }

    // The flag characters from `i` into `cs`; returns the index after them.
    size_t Flags(size_t i, TConvSpecifier& cs) const
    {
        // Flags may come in any order and may repeat. A leading zero is taken here, so "%08d"
        // gives the zero flag and width 8.
        for (; i < format_.size(); ++i) {
            const char f = format_[i];
            if (f == '-')
                cs.left = true;
            else if (f == '+')
                cs.plus = true;
            else if (f == ' ')
                cs.space = true;
            else if (f == '0')
                cs.zero = true;
            else if (f == '#')
                cs.alt = true;
            else
                break;
        }
        return i;
    }

    // The width and the precision from `i` into `cs` ("*" takes the next argument); returns the
    // index after them.
    size_t WidthAndPrecision(size_t i, TConvSpecifier& cs)
    {
        if (i < format_.size() && format_[i] == '*') {
            ++i;
            cs.width = NextIntArg();
            // As in C, a negative "*" width means left alignment: -8 becomes width 8 with `left`
            // set.
            if (cs.width < 0) {
                cs.left = true;
                cs.width = -cs.width;
            }
        } else if (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
            cs.width = Number(i);
        }
        if (i < format_.size() && format_[i] == '.') {
            ++i;
            if (i < format_.size() && format_[i] == '*') {
                ++i;
                cs.precision = NextIntArg();
                // A negative "*" precision counts as none given, also as in C.
                if (cs.precision < 0)
                    cs.precision = -1;
            } else {
                cs.precision = Number(i);
            }
        }
        return i;
    }

    // Appends the next argument as the conversion character `conv` asks.
    void Convert(char conv, const TConvSpecifier& cs, AnsiString& out)
    {
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            Integer(cs, conv, Next(), out);
            break;
        case 'c':
            Char(cs, Next(), out);
            break;
        case 's':
            Text(cs, Next(), out);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            Float(cs, conv, Next(), out);
            break;
        default:
            Invalid();
        }
    }

    // Rebuilds the start of a printf format from the parsed fields, with "*" already replaced by
    // its number. The caller adds the length modifier and the conversion character.
    static std::string Flags(const TConvSpecifier& cs)
    {
        std::string f = "%";
        if (cs.left)
            f += '-';
        if (cs.plus)
            f += '+';
        if (cs.space)
            f += ' ';
        if (cs.zero)
            f += '0';
        if (cs.alt)
            f += '#';
        if (cs.width >= 0)
            f += std::to_string(cs.width);
        if (cs.precision >= 0)
            f += '.' + std::to_string(cs.precision);
        return f;
    }

    // T must match the length modifier in `fmt`: long long for "ll", long double for "L". snprintf
    // cannot check this.
    template <typename T> static void Print(const std::string& fmt, T value, AnsiString& out)
    {
        // In the C locale the decimal point is '.', so the DecimalSeparator setting has no effect
        // here.
        rtl_text_detail::TCLocaleScope c;
        char small[128];
        const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
        if (n < 0)
            return;
        // n leaves out the terminating zero, so 127 characters still fit and 128 take the second
        // call.
        if (size_t(n) < sizeof small) {
            out.append(small, size_t(n));
            return;
        }
        const size_t start = out.size();
        // Makes room for the terminating zero that snprintf writes; the last resize removes it
        // again.
        out.resize(start + size_t(n) + 1);
        std::snprintf(out.data() + start, size_t(n) + 1, fmt.c_str(), value);
        out.resize(start + size_t(n));
    }

    void Integer(const TConvSpecifier& cs, char conv, const TFormatArg& a, AnsiString& out) const
    {
        const bool isSigned = conv == 'd' || conv == 'i';
        if (auto* v = std::get_if<int64_t>(&a)) {
            if (isSigned)
                return Print(Flags(cs) + "lld", static_cast<long long>(*v), out);
            // A negative int prints as its 32-bit pattern, as C does with an int argument.
            const uint64_t bits = *v < 0 && *v >= INT32_MIN ? uint64_t(uint32_t(*v)) : uint64_t(*v);
            // With "%x", -1 gives ffffffff, while -2147483649 lies outside the int range and keeps
            // all 64 bits: ffffffff7fffffff.
            return Print(Flags(cs) + "ll" + conv, static_cast<unsigned long long>(bits), out);
        }
        // An unsigned argument stays unsigned even under "%d", so values above the int64_t maximum
        // do not print as negative.
        if (auto* v = std::get_if<uint64_t>(&a))
            return Print(
                Flags(cs) + "ll" + (isSigned ? 'u' : conv), static_cast<unsigned long long>(*v), out);
        Invalid();
    }

    // Width counts bytes and is a minimum, so a longer body is not cut. Only spaces are used; the
    // zero flag has no effect on characters and strings.
    static void Pad(const TConvSpecifier& cs, std::string_view body, AnsiString& out)
    {
        const size_t width = cs.width > 0 ? size_t(cs.width) : 0;
        const size_t fill = width > body.size() ? width - body.size() : 0;
        if (!cs.left)
            out.append(fill, ' ');
        out.append(body);
        if (cs.left)
            out.append(fill, ' ');
    }

    void Char(const TConvSpecifier& cs, const TFormatArg& a, AnsiString& out) const
    {
        char c;
        if (auto* v = std::get_if<int64_t>(&a))
            c = static_cast<char>(*v);
        else if (auto* u = std::get_if<uint64_t>(&a))
            c = static_cast<char>(*u);
        else
            Invalid();
        // The view has an explicit length of 1, so even a zero byte is added to the output.
        Pad(cs, std::string_view(&c, 1), out);
    }

    void Text(const TConvSpecifier& cs, const TFormatArg& a, AnsiString& out) const
    {
        auto* v = std::get_if<std::string_view>(&a);
        if (!v)
            Invalid();
        std::string_view s = *v;
        // Precision is a maximum in bytes: "%.2s" with "abcd" gives "ab". The cut comes before
        // padding, so the width applies to the shortened text.
        if (cs.precision >= 0 && s.size() > size_t(cs.precision))
            s = s.substr(0, size_t(cs.precision));
        Pad(cs, s, out);
    }

    // Integers are not converted: "%f" with an integer argument raises the error.
    void Float(const TConvSpecifier& cs, char conv, const TFormatArg& a, AnsiString& out) const
    {
        if (auto* v = std::get_if<double>(&a))
            return Print(Flags(cs) + conv, *v, out);
        // A long double needs the 'L' modifier, without which snprintf would read the argument as
        // a double.
        if (auto* v = std::get_if<long double>(&a))
            return Print(Flags(cs) + 'L' + conv, *v, out);
        Invalid();
    }

    std::string_view format_;
    const TFormatArg* args_;
    size_t count_;
    // Index of the next unread argument, advanced only by Next and never above count_.
    size_t next_ = 0;
};

} // namespace

// Makes a new formatter for each call, so the arguments are read from the first one every time.
// Errors in the format or the arguments leave as EConvertError.
AnsiString FormatArgs(std::string_view format, const TFormatArg* args, size_t count)
{
    return TFormatter(format, args, count).Run();
}
