// The text language of the dictionary: encoding program texts, decoding them for an argument,
// and the conditions and formulas of conditional blocks.

#include <climits>
#include <cstdint>

#include "lib/data/MLgTools.h"
#include "lib/data/MLgTools_p.h"
#include "platform/rtl/RtlText.h"

namespace {

using mlgtools_detail::AsciiUpper;

constexpr int kMaxSiblingBlocks = 100; // nested blocks skipped at one level of a block
// Each operator takes one record together with its left operand, and the last operand takes one
// more, so a formula can have at most 99 operators, signs included.
constexpr int kMaxFormulaRecords = 100;

/// Whether `token` (upper-case ASCII) stands at `pos`, ASCII case ignored.
bool MatchAt(const AnsiString& text, size_t pos, std::string_view token)
{
    // The position is compared before the subtraction, which would otherwise wrap around for a
    // position beyond the end.
    if (pos > text.size() || text.size() - pos < token.size())
        return false;
    for (size_t k = 0; k < token.size(); ++k)
        if (AsciiUpper(text[pos + k]) != token[k])
            return false;
    return true;
}

/// The first position at or after `from` where `token` stands, or npos.
size_t FindToken(const AnsiString& text, std::string_view token, size_t from)
{
    for (size_t p = from; p + token.size() <= text.size(); ++p)
        if (text[p] == '\\' && MatchAt(text, p, token))
            return p;
    return AnsiString::npos;
}

const char kHexUpper[] = "0123456789ABCDEF";

// Brings any position into the range from 0 to the text size, so the scans can start from it
// without a check of their own.
int ClampPos(const AnsiString& text, int position)
{
    if (position < 0)
        return 0;
    return size_t(position) > text.size() ? int(text.size()) : position;
}

/// The scan of a condition: stops after the ")" that closes it (true), at a backslash or at the
/// text's end (false). `collected` receives the characters in between when given.
bool ScanCondition(const AnsiString& text, int position, int& end, AnsiString* collected)
{
    // `position` lies just behind the opening "(", so the closing one takes the depth to -1. In
    // "\IF(A>(1+2))x" the scan starts at 4, collects "A>(1+2)" and ends at 12, on the "x". When a
    // backslash stops it, `end` stays on that backslash, so the markup there can still be found.
    int depth = 0;
    end = ClampPos(text, position);
    const int len = int(text.size());
    while (end < len) {
        const char c = text[end];
        if (c == '\\')
            return false;
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (depth < 0) {
            ++end;
            return true;
        }
        if (collected)
            collected->push_back(c);
        ++end;
    }
    return false;
}

// The block operations recurse once per nesting level; `depth` counts the levels so that a
// hostile text cannot exhaust the stack. A block nested deeper than the limit counts as broken.

void SkipBlock(const AnsiString& text, int position, int& end, int depth)
{
    const int len = int(text.size());
    // The result for a broken block: everything up to the end of the text counts as part of it.
    end = len;
    int scan = 0;
    // The result is ignored on purpose of the scan alone: a malformed condition still has to be
    // skipped, and the search goes on from where the scan stopped.
    ScanCondition(text, position, scan, nullptr);
    int nested = 0;
    for (;;) {
        const size_t endif = FindToken(text, "\\ENDIF", size_t(scan));
        if (endif == AnsiString::npos)
            return;
        // A nested block that opens before the nearest "\ENDIF" owns that marker, so it is skipped
        // whole and the search resumes behind it. In "\IF(A)x\IF(1)y\ENDIF\ENDIFz" the nested
        // block moves `scan` from 6 to 20, and the outer block ends at 26, on the "z".
        const size_t nestedIf = FindToken(text, "\\IF(", size_t(scan));
        if (nestedIf == AnsiString::npos || nestedIf > endif) {
            end = int(endif) + 6;
            return;
        }
        if (nested == kMaxSiblingBlocks || depth + 1 >= TMLgTools::MaxConditionalDepth)
            return;
        ++nested;
        SkipBlock(text, int(nestedIf) + 4, scan, depth + 1);
    }
}

// A directly nested block, from the backslash of its "\IF(" to the last character of its "\ENDIF",
// both included. ExtractBlock collects these in rising order without overlap, and nextStop relies
// on that.
struct Span {
    size_t First;
    size_t Last;
};

AnsiString ExtractBlock(const AnsiString& text, int position, int arg, int& end, int depth)
{
    const int len = int(text.size());
    end = len;
    int condEnd = 0;
    const bool holds = TMLgTools::CheckCondition(text, position, arg, condEnd);
    // npos means that no branch has been chosen yet. A malformed condition counts as false, so the
    // later branches still get their turn.
    size_t branchStart = holds ? size_t(condEnd) : AnsiString::npos;

    // This block's "\ENDIF", noting the directly nested blocks on the way.
    std::vector<Span> spans;
    int scan = condEnd;
    size_t endif;
    for (;;) {
        endif = FindToken(text, "\\ENDIF", size_t(scan));
        // Without its "\ENDIF" the block yields nothing, and `end` keeps the text length set
        // above, so the caller drops the rest of the text.
        if (endif == AnsiString::npos)
            return {};
        const size_t nestedIf = FindToken(text, "\\IF(", size_t(scan));
        if (nestedIf == AnsiString::npos || nestedIf > endif)
            break;
        if (int(spans.size()) == kMaxSiblingBlocks || depth + 1 >= TMLgTools::MaxConditionalDepth)
            return {};
        SkipBlock(text, int(nestedIf) + 4, scan, depth + 1);
        spans.push_back({ nestedIf, size_t(scan) - 1 });
    }
    end = int(endif) + 6;

    // The nearest "\ELIF(" or "\ELSE:" at or after `from` outside the nested blocks, or the
    // "\ENDIF". One pass up to the stop keeps a block with many branches linear.
    auto nextStop = [&](size_t from) {
        size_t span = 0;
        for (size_t p = from; p < endif; ++p) {
            while (span < spans.size() && spans[span].Last < p)
                ++span;
            if (span < spans.size() && p >= spans[span].First) {
                // Jumps to the last character of the nested block, and the loop's increment then
                // steps past it. Its own "\ELIF(" and "\ELSE:" are thus never taken for branches
                // of this block.
                p = spans[span].Last;
                continue;
            }
            if (text[p] == '\\' && (MatchAt(text, p, "\\ELIF(") || MatchAt(text, p, "\\ELSE:")))
                return p;
        }
        return endif;
    };

    size_t from = size_t(condEnd);
    for (;;) {
        const size_t stop = nextStop(from);
        // The first branch whose condition holds is returned, up to the next stop, and later
        // conditions are not evaluated. With argument 3,
        // "\IF(A=1)one\ELIF(A<5)few\ELSE:many\ENDIF" gives "few".
        if (branchStart != AnsiString::npos)
            return text.substr(branchStart, stop - branchStart);
        if (stop == endif)
            return {};
        // Needs no condition, since it is reached only when no earlier branch held. The next pass
        // finds where it stops and returns it.
        if (MatchAt(text, stop, "\\ELSE:")) {
            branchStart = stop + 6;
            from = stop + 6;
        } else {
            int elifEnd = 0;
            if (TMLgTools::CheckCondition(text, int(stop) + 6, arg, elifEnd))
                branchStart = size_t(elifEnd);
            from = size_t(elifEnd);
        }
    }
}

WideString DecodeText(const AnsiString& text, int arg, int depth)
{
    WideString out;
    out.reserve(text.size());
    const size_t len = text.size();
    size_t i = 0;
    while (i < len) {
        const char c = text[i];
        if (c != '\\') {
            out.push_back(char16_t(Cp1250ToUnicode(static_cast<unsigned char>(c))));
            // The escaped backslash is tested before the named escapes, so the characters
            // following such a pair are plain text even if they spell ENDL or TAB.
            ++i;
        } else if (i + 1 < len && text[i + 1] == '\\') {
            out.push_back(u'\\');
            i += 2;
        } else if (MatchAt(text, i, "\\ENDL")) {
            out += u"\r\n";
            i += 5;
        } else if (MatchAt(text, i, "\\TAB")) {
            out.push_back(u'\t');
            i += 4;
        } else if (MatchAt(text, i, "\\ARG")) {
            for (char d : IntToStr(arg))
                out.push_back(char16_t(d));
            i += 4;
        } else if (MatchAt(text, i, "\\HEX")) {
            unsigned value = 0;
            bool ok = i + 8 <= len;
            // Four hex digits are required. If one is wrong or the text is too short, nothing is
            // put out, yet the position still moves on by 8, which may pass the end and finish the
            // loop.
            for (size_t k = i + 4; ok && k < i + 8; ++k) {
                const int d = HexDigitValue(text[k]);
                ok = d >= 0;
                value = value * 16 + unsigned(d);
            }
            if (ok)
                out.push_back(char16_t(value));
            i += 8;
        } else if (MatchAt(text, i, "\\IF(")) {
            // Decoding stops at this depth and at an unknown escape below; what was decoded up to
            // there is still returned.
            if (depth >= TMLgTools::MaxConditionalDepth)
                break;
            int end = 0;
            const AnsiString branch = ExtractBlock(text, int(i) + 4, arg, end, depth);
            // The branch comes back still encoded, so it is decoded by a call of its own, one
            // level deeper, which also resolves the blocks nested in it.
            if (!branch.empty())
                out += DecodeText(branch, arg, depth + 1);
            i = size_t(end);
        } else {
            break;
        }
    }
    return out;
}

// --- formulas --------------------------------------------------------------------------------

struct Record {
    // The operand standing to the left of `Op`; in the last record it is the final operand.
    int32_t Value = 0;
    char Op = 0; // 0 for the last record
    // Decides the order of evaluation: 3 for each open parenthesis, plus 1 for '*', '/' and '%'.
    int64_t Strength = 0;
};

/// One operation on 32-bit integers with wrap-around; false for a division by 0.
bool Combine(int32_t a, char op, int32_t b, int32_t& result)
{
    // The sums and products are made on unsigned values because signed overflow is undefined in
    // C++. 2147483647 + 1 comes out as -2147483648.
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
    case '+':
        result = int32_t(ua + ub);
        return true;
    case '-':
        result = int32_t(ua - ub);
        return true;
    case '*':
        result = int32_t(ua * ub);
        return true;
    case '/':
    case '%':
        if (b == 0)
            return false;
        if (a == INT32_MIN && b == -1) // the only quotient that overflows: it wraps to itself
            result = op == '/' ? INT32_MIN : 0;
        else
            result = op == '/' ? a / b : a % b;
        return true;
    default:
        return false;
    }
}

// Reads operands and operators in turn and writes one record per operator, with no tree. "2*(A+1)"
// with argument 3 gives (2, '*', 1), (3, '+', 3) and (1, end, 0). Blanks are not accepted, so
// CheckCondition removes them beforehand.
bool ParseFormula(const AnsiString& f, int arg, std::vector<Record>& records)
{
    const size_t n = f.size();
    size_t i = 0;
    int64_t base = 0;
    bool expectOperand = true;
    int32_t operand = 0;
    auto add = [&](int32_t value, char op, int64_t strength) {
        if (int(records.size()) >= kMaxFormulaRecords)
            return false;
        records.push_back({ value, op, strength });
        return true;
    };
    for (;;) {
        if (expectOperand) {
            if (i >= n)
                return false;
            const char c = f[i];
            if (c == '(') {
                // The step of 3 is larger than the 1 added for '*', so an operator inside
                // parentheses is stronger than any outside them.
                base += 3;
                ++i;
            } else if (c == '-') {
                const char next = i + 1 < n ? f[i + 1] : '\0';
                if (next == '\0' || next == ')' || next == '+' || next == '-' || next == '*' || next == '/')
                    return false;
                // A leading minus is stored as a subtraction from 0, so "-5" becomes the records
                // (0, '-') and (5, end). An operand is still expected afterwards.
                if (!add(0, '-', base))
                    return false;
                ++i;
            } else if (c >= '0' && c <= '9') {
                int64_t value = 0;
                bool overflow = false;
                while (i < n && f[i] >= '0' && f[i] <= '9') {
                    if (!overflow) {
                        value = value * 10 + (f[i] - '0');
                        // Digits are still consumed after an overflow but no longer added, so
                        // `value` stays within 64 bits. A number above 2147483647 counts as 0 and
                        // does not make the formula fail.
                        overflow = value > INT32_MAX;
                    }
                    ++i;
                }
                operand = overflow ? 0 : int32_t(value);
                expectOperand = false;
            } else if (c == 'A' || c == 'a') {
                operand = arg;
                ++i;
                expectOperand = false;
            } else {
                return false;
            }
        } else {
            if (i >= n) {
                if (base != 0)
                    return false;
                // Strength 0 is never above that of the operator before it, so the last pair can
                // always be combined.
                return add(operand, 0, 0);
            }
            const char c = f[i];
            if (c == ')') {
                base -= 3;
                // A ")" without its "(" fails here; a "(" left open is caught by the test at the
                // end of the text.
                if (base < 0)
                    return false;
                ++i;
            } else if (c == '+' || c == '-') {
                if (!add(operand, c, base))
                    return false;
                expectOperand = true;
                ++i;
            } else if (c == '*' || c == '/' || c == '%') {
                if (!add(operand, c, base + 1))
                    return false;
                expectOperand = true;
                ++i;
            } else {
                return false;
            }
        }
    }
}

} // namespace

AnsiString TMLgTools::EcodeStringNoPar(const WideString& text)
{
    AnsiString out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        // Works on UTF-16 units, so a character outside the basic plane becomes two escapes. NUL
        // is escaped as well.
        if (c == 0 || c > 127) {
            out += "\\HEX";
            for (int shift = 12; shift >= 0; shift -= 4)
                out.push_back(kHexUpper[(c >> shift) & 0xF]);
        } else if (c == 9) {
            out += "\\TAB";
        } else if (c == 10 || c == 13) {
            out += "\\ENDL";
            // CR LF and LF CR count as one break, while two equal characters are two breaks.
            // Decoding gives CR LF in each case, so a lone LF does not come back as it was.
            const char16_t other = c == 10 ? 13 : 10;
            if (i + 1 < n && text[i + 1] == other)
                ++i;
        } else if (c == '\\') {
            // Doubled so that DecodeText does not read a backslash of the program text as the
            // start of an escape.
            out += "\\\\";
        } else if (c <= 15) {
            out += "\\HEX00";
            out.push_back(kHexUpper[(c >> 4) & 0xF]);
            out.push_back(kHexUpper[c & 0xF]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

WideString TMLgTools::DecodeString(const AnsiString& text, int arg)
{
    return DecodeText(text, arg, 0);
}

AnsiString TMLgTools::ExtractConditionalText(const AnsiString& text, int position, int arg, int& end)
{
    return ExtractBlock(text, position, arg, end, 0);
}

void TMLgTools::SkipConditionalText(const AnsiString& text, int position, int& end)
{
    SkipBlock(text, position, end, 0);
}

void TMLgTools::SkipCondition(const AnsiString& text, int position, int& end)
{
    ScanCondition(text, position, end, nullptr);
}

bool TMLgTools::CheckCondition(const AnsiString& text, int position, int arg, int& end)
{
    AnsiString raw;
    // `end` is set even when this fails, and the block functions continue from there.
    if (!ScanCondition(text, position, end, &raw))
        return false;

    AnsiString cond;
    for (char c : raw)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            cond.push_back(c);

    AnsiString left, right;
    char op = 0; // '<', 'l' (<=), '=', 'g' (>=), '>'
    for (size_t i = 0; i < cond.size(); ++i) {
        const char c = cond[i];
        if (c == '<' || c == '=' || c == '>') {
            // Only one comparison is allowed, so "1<A<5" and "A<>1" are false for every argument.
            if (op)
                return false;
            // An "=" behind any of the three signs is absorbed, so "==" means the same as "=".
            const bool withEq = i + 1 < cond.size() && cond[i + 1] == '=';
            if (withEq)
                ++i;
            op = c == '<' ? (withEq ? 'l' : '<') : c == '>' ? (withEq ? 'g' : '>') : '=';
            continue;
        }
        (op ? right : left).push_back(c);
    }
    if (left.empty())
        return false;
    // Without a comparison, any value other than 0 holds: "A%2" is true for 3 and false for 4.
    if (!op)
        return ComputeFormula(left, arg) != 0;
    if (right.empty())
        return false;
    // A formula that cannot be computed gives 0, and the comparison goes on with that value.
    const int a = ComputeFormula(left, arg);
    const int b = ComputeFormula(right, arg);
    switch (op) {
    case '<':
        return a < b;
    case 'l':
        return a <= b;
    case '=':
        return a == b;
    case 'g':
        return a >= b;
    default:
        return a > b;
    }
}

int TMLgTools::ComputeFormula(const AnsiString& formula, int arg)
{
    std::vector<Record> records;
    if (!ParseFormula(formula, arg, records) || records.empty())
        return 0;
    while (records.size() > 1) {
        size_t k = records.size();
        // Takes the first operator that is at least as strong as the next one. The `>=` makes
        // equal operators work from the left: "8-3-2" becomes 5-2 and then 3.
        for (size_t i = 0; i + 1 < records.size(); ++i)
            if (records[i].Strength >= records[i + 1].Strength) {
                k = i;
                break;
            }
        if (k == records.size()) {
            for (size_t i = records.size() - 1; i-- > 0;)
                if (records[i].Op) {
                    k = i;
                    break;
                }
        }
        int32_t value = 0;
        if (!Combine(records[k].Value, records[k].Op, records[k + 1].Value, value))
            return 0;
        // The result replaces the right operand, whose record keeps its own operator and strength,
        // and the left record goes. For "2*(3+1)" the records shrink to 2*4 and then to 8.
        records[k + 1].Value = value;
        records.erase(records.begin() + std::ptrdiff_t(k));
    }
    return records.front().Value;
}
