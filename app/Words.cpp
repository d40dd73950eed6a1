#include "app/Words.h"

int TLJWords::Split(std::string_view text)
{
    Error = false;
    FText.assign(text);
    FWords.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t sep = text.find(Separator, start);
        if (sep == std::string_view::npos) {
            FWords.push_back({start, text.size() - start});
            break;
        }
        FWords.push_back({start, sep - start});
        start = sep + 1;
    }
    FCount = int(FWords.size());
    return FCount;
}

std::string_view TLJWords::View(int i)
{
    if (i < 0)
        return {};
    if (i >= FCount) {
        Error = true;
        return {};
    }
    const TSpan& span = FWords[size_t(i)];
    return std::string_view(FText).substr(span.Start, span.Size);
}

AnsiString TLJWords::Get(int i)
{
    return AnsiString(View(i));
}

int TLJWords::Count() const { return FCount; }
