#include "app/Words.h"

int TLJWords::Split(const AnsiString& text)
{
    Error = false;
    FCount = 0;
    auto add = [this](const char* data, size_t size) {
        if (size_t(FCount) == FWords.size())
            FWords.emplace_back();
        FWords[size_t(FCount++)].assign(data, size);
    };
    size_t start = 0;
    while (start < text.size()) {
        const size_t sep = text.find(Separator, start);
        if (sep == AnsiString::npos) {
            add(text.data() + start, text.size() - start);
            break;
        }
        add(text.data() + start, sep - start);
        start = sep + 1;
    }
    return FCount;
}

AnsiString TLJWords::Get(int i)
{
    if (i < 0)
        return AnsiString();
    if (i >= FCount) {
        Error = true;
        return AnsiString();
    }
    return FWords[size_t(i)];
}

int TLJWords::Count() const { return FCount; }
