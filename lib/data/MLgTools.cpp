// The translation dictionary: its sorted entry list, ids and the process-wide look-up.

#include "lib/data/MLgTools.h"

#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlStrings.h"

// Keeps a sorted list of encoded strings in memory and answers look-ups by binary search on
// module, then id. Names pass through ValidateId before they are searched for or stored, so
// differently written forms of one name meet in one entry. Public entry methods take the lock
// themselves and hand out copies; the private search relies on its caller holding that lock. The
// listing methods walk by index and take the lock anew for each step, so the list may change while
// they run. The static look-up sits on top: it asks the attached dictionary and can add a string
// it did not find.
TMLgTools* TMLgTools::LgDB = nullptr;
bool TMLgTools::IsPrintingDocInLg = false;
// GetString compares this with IsPrintingDocInLg: when set, the dictionary answers only during
// printing, and when clear, only outside it.
bool TMLgTools::LgDBPrintDocOnly = false;

// Files written with this key are read by every installation, so it only changes together with
// the files already in use. It hides the texts from a casual look and nothing more.
const char* const TMLgTools::DefaultScrambleKey = "TvrMlgKx";

namespace {

// Polish letters in cp1250 and their base letters, at the same places.
const char kPolishLetters[] = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż";
const char kPolishBases[] = "AaCcEeLlNnOoSsZzZz";

// Plain ASCII ranges, so the answer does not depend on the locale.
bool IsIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Negative when the entry sorts before the key. The id decides only between equal modules, which
// keeps a module's entries side by side; EnumModules and EnumStringsInModule rely on that.
int CompareEntry(const TMLgString& entry, const AnsiString& module, const AnsiString& id)
{
    const int byModule = AnsiCompareText(entry.Module, module);
    return byModule != 0 ? byModule : AnsiCompareText(entry.Id, id);
}

// Shared by both getters for the not-found case. It leaves module and id out because
// GetEncodedString takes those as inputs.
void EmptyOutputs(AnsiString& context, bool& argUsed, bool& dfm, TMLgToolsStringStatus& status,
    AnsiString& originalText, AnsiString& translatedText)
{
    argUsed = false;
    dfm = false;
    context.clear();
    status = mlgssN;
    originalText.clear();
    translatedText.clear();
}

/// The text without trailing "_" + `digits` digits when it is longer than `digits` and ends so.
AnsiString NumberBase(const AnsiString& text, size_t digits)
{
    // At least digits + 1 characters are needed from here on, otherwise the unsigned subtraction
    // below would wrap.
    if (text.size() <= digits)
        return text;
    // The place where the underscore must stand: "Main_004" with 3 digits has 8 characters, so
    // start is 4 and the result is "Main".
    const size_t start = text.size() - digits - 1;
    if (text[start] != '_')
        return text;
    for (size_t k = start + 1; k < text.size(); ++k)
        if (!IsDigit(text[k]))
            return text;
    return text.substr(0, start);
}

/// Numbers `name` base_1.. base_max (zero-padded to `digits`) until `taken` does not hold it.
bool MakeUnique(AnsiString& name, size_t digits, int maxNumber, const TStringList& taken)
{
    // An old number is dropped first, so a taken "Main_004" is followed by "Main_001" and not by
    // "Main_004_001".
    const AnsiString base = NumberBase(name, digits);
    AnsiString candidate = name;
    // Round 0 tries the name as given; finding it free returns false, meaning unchanged.
    for (int n = 0; n <= maxNumber; ++n) {
        if (n > 0)
            candidate = base + "_" + Format("%0*d", int(digits), n);
        int where = 0;
        if (!taken.Find(candidate, where)) {
            name = candidate;
            return n > 0;
        }
    }
    name = candidate;
    return true;
}

} // namespace

TMLgTools::TMLgTools(TComponent* owner)
    : TComponent(owner)
    , FScrambleKey(DefaultScrambleKey)
{
}

// LgDB is not touched here, so a dictionary attached there has to be detached before it is
// destroyed.
TMLgTools::~TMLgTools()
{
    ClearStrings();
}

// --- properties ------------------------------------------------------------------------------

void TMLgTools::SetProduct(const AnsiString& value)
{
    FProduct = ValidateDescriptionText(value);
}

void TMLgTools::SetVersion(const AnsiString& value)
{
    FVersion = ValidateDescriptionText(value);
}

void TMLgTools::SetLanguage(const AnsiString& value)
{
    FLanguage = ValidateDescriptionText(value);
}

void TMLgTools::SetFilePath(const AnsiString& value)
{
    FFilePath = Trim(value);
}

void TMLgTools::SetBackupExtension(const AnsiString& value)
{
    AnsiString ext = Trim(value);
    // Trimming again after each dot also handles blanks between dots: ". .bak" becomes ".bak",
    // then "bak".
    while (!ext.empty() && ext[0] == '.')
        ext = Trim(std::string_view(ext).substr(1));
    FBackupExtension = ext;
}

void TMLgTools::SetScrambleKey(const AnsiString& value)
{
    FScrambleKey = value.empty() ? AnsiString(DefaultScrambleKey) : value;
}

// --- entries ---------------------------------------------------------------------------------

bool TMLgTools::Search(const AnsiString& module, const AnsiString& id, int& index) const
{
    // Signed bounds, because hi becomes -1 for an empty list or a key that sorts before the first
    // entry.
    int lo = 0;
    int hi = int(FEntries.size()) - 1;
    while (lo <= hi) {
        const int middle = (lo + hi) / 2;
        const int c = CompareEntry(*FEntries[size_t(middle)], module, id);
        if (c > 0) {
            hi = middle - 1;
        } else if (c < 0) {
            lo = middle + 1;
        } else {
            index = middle;
            return true;
        }
    }
    // Here lo is the first entry that sorts after the key, or the list's size. With three entries
    // and a key between the second and third, lo goes from 0 to 2, then hi drops to 1, and the key
    // belongs at 2.
    index = lo;
    return false;
}

void TMLgTools::ClearStrings()
{
    TCriticalSectionGuard guard(FLock);
    while (!FEntries.empty())
        FEntries.pop_back();
}

int TMLgTools::GetStringCount() const
{
    TCriticalSectionGuard guard(FLock);
    // The count can be out of date once the lock is released, so the listing loops stop on a false
    // GetEncodedStringByIdx instead of on this number.
    return int(FEntries.size());
}

bool TMLgTools::GetEncodedStringByIdx(int index, AnsiString& module, AnsiString& id, bool& argUsed, bool& dfm,
    AnsiString& context, TMLgToolsStringStatus& status, AnsiString& originalText,
    AnsiString& translatedText) const
{
    TCriticalSectionGuard guard(FLock);
    // The negative test comes first, as the cast would turn a negative index into a huge one.
    if (index < 0 || size_t(index) >= FEntries.size()) {
        module.clear();
        id.clear();
        EmptyOutputs(context, argUsed, dfm, status, originalText, translatedText);
        return false;
    }
    // The fields are copied while the lock is held; a reference kept after it could outlive the
    // entry.
    const TMLgString& e = *FEntries[size_t(index)];
    module = e.Module;
    id = e.Id;
    argUsed = e.ArgUsed;
    dfm = e.Dfm;
    context = e.Context;
    status = e.Status;
    originalText = e.OriginalText;
    translatedText = e.TranslatedText;
    return true;
}

bool TMLgTools::GetEncodedString(const AnsiString& module, const AnsiString& id, bool& argUsed, bool& dfm,
    AnsiString& context, TMLgToolsStringStatus& status, AnsiString& originalText,
    AnsiString& translatedText) const
{
    const AnsiString m = ValidateId(module);
    const AnsiString i = ValidateId(id);
    TCriticalSectionGuard guard(FLock);
    int index = 0;
    if (!Search(m, i, index)) {
        EmptyOutputs(context, argUsed, dfm, status, originalText, translatedText);
        return false;
    }
    const TMLgString& e = *FEntries[size_t(index)];
    argUsed = e.ArgUsed;
    dfm = e.Dfm;
    context = e.Context;
    status = e.Status;
    originalText = e.OriginalText;
    translatedText = e.TranslatedText;
    return true;
}

bool TMLgTools::FindEncodedString(
    AnsiString& translatedText, const AnsiString& module, const AnsiString& id) const
{
    bool argUsed, dfm;
    AnsiString context, original;
    TMLgToolsStringStatus status;
    return GetEncodedString(module, id, argUsed, dfm, context, status, original, translatedText);
}

bool TMLgTools::SetEncodedString(const AnsiString& module, const AnsiString& id, bool setFlags, bool argUsed,
    bool dfm, const AnsiString& context, bool setStatus, TMLgToolsStringStatus status, bool setOriginal,
    const AnsiString& originalText, bool setTranslated, const AnsiString& translatedText)
{
    const AnsiString m = ValidateId(module);
    const AnsiString i = ValidateId(id);
    if (m.empty() || i.empty())
        return false;
    // Held from the search to the last assignment, since another thread's insert or removal would
    // make the index and the entry pointer stale.
    TCriticalSectionGuard guard(FLock);
    int index = 0;
    const bool existed = Search(m, i, index);
    TMLgString* e;
    if (existed) {
        // A match ignores case, and the entry keeps the spelling of module and id it was first
        // stored with.
        e = FEntries[size_t(index)].get();
    } else {
        auto entry = std::make_unique<TMLgString>();
        entry->Module = m;
        entry->Id = i;
        e = entry.get();
        // Inserting at the place Search gave keeps the list sorted. The pointer e stays good,
        // because the move hands over ownership and the entry itself does not move.
        FEntries.insert(FEntries.begin() + index, std::move(entry));
    }
    if (setFlags || !existed) {
        e->ArgUsed = argUsed;
        e->Dfm = dfm;
        e->Context = context;
    }
    // Unlike the other parts, a new entry does not take the given status without setStatus; it
    // keeps mlgssN.
    if (setStatus)
        e->Status = status;
    if (setOriginal || !existed)
        e->OriginalText = originalText;
    if (setTranslated || !existed)
        e->TranslatedText = translatedText;
    return existed;
}

bool TMLgTools::RemoveString(const AnsiString& module, const AnsiString& id, bool& found)
{
    found = false;
    const AnsiString m = ValidateId(module);
    const AnsiString i = ValidateId(id);
    if (m.empty() || i.empty())
        return false;
    TCriticalSectionGuard guard(FLock);
    int index = 0;
    if (!Search(m, i, index))
        return false;
    found = true;
    // found is already true here, so a caller can tell a finished entry that stays from one that
    // does not exist.
    if (FEntries[size_t(index)]->Status == mlgssL)
        return false;
    FEntries.erase(FEntries.begin() + index);
    return true;
}

int TMLgTools::MustUpdate(const AnsiString& module, const AnsiString& id, bool argUsed, bool dfm,
    const AnsiString& context, const WideString& currentText, TMLgToolsStringStatus& status) const
{
    bool entryArgUsed, entryDfm;
    AnsiString entryContext, original, translated;
    if (!GetEncodedString(module, id, entryArgUsed, entryDfm, entryContext, status, original, translated)) {
        status = mlgssN;
        return 1;
    }
    // The answer for any difference found below, fixed by the status alone.
    const int r = status == mlgssL ? 2 : 3;
    if (entryArgUsed != argUsed || entryDfm != dfm || entryContext != context)
        return r;
    // Both sides are brought to the same encoded form before comparing, so two spellings of one
    // text, such as a raw byte and its escape, do not count as a change. Conditional blocks are
    // compared by their branch for argument 0.
    const AnsiString current = EcodeStringNoPar(currentText);
    if (EcodeStringNoPar(DecodeString(original, 0)) != current)
        return r;
    // A finished entry skips this test: its translation may differ from the current text and the
    // answer is still 0.
    if (r == 3 && EcodeStringNoPar(DecodeString(translated, 0)) != current)
        return 3;
    return 0;
}

// --- listing ---------------------------------------------------------------------------------

int TMLgTools::EnumModules(TStrings* list) const
{
    list->Clear();
    AnsiString module, previous, id, context, original, translated;
    bool argUsed, dfm;
    TMLgToolsStringStatus status;
    int index = 0;
    while (GetEncodedStringByIdx(index, module, id, argUsed, dfm, context, status, original, translated)) {
        // Compared with case, unlike the sort order, so a change of spelling between two visited
        // entries lists the module again.
        if (index == 0 || module != previous)
            list->Add(module);
        previous = module;
        // Skip the middle of a long run of one module.
        AnsiString ahead;
        // The list is sorted, so if the entry 19 places on has the same module, all those between
        // do too. A module with 45 entries from index 0 is visited at 0, 20 and 40, then one by
        // one. The name goes into its own variable because module is still needed for the
        // comparison.
        if (GetEncodedStringByIdx(index + 19, ahead, id, argUsed, dfm, context, status, original, translated)
            && AnsiSameText(ahead, module))
            index += 20;
        else
            ++index;
    }
    return list->Count();
}

int TMLgTools::EnumStringsInModule(TStrings* list, const AnsiString& module) const
{
    list->Clear();
    const AnsiString m = ValidateId(module);
    int index = 0;
    {
        TCriticalSectionGuard guard(FLock);
        if (FEntries.empty())
            return 0;
        // Stored ids are not empty, so an empty id sorts before them and the search lands on the
        // module's first entry, or where it would stand.
        Search(m, AnsiString(), index);
        if (size_t(index) >= FEntries.size())
            index = int(FEntries.size()) - 1;
    }
    AnsiString entryModule, id, context, original, translated;
    bool argUsed, dfm;
    TMLgToolsStringStatus status;
    // Steps back to just before the module's first entry, which also covers entries added since
    // the lock was released. If the module starts at 0, index ends at -1 and the next loop raises
    // it to 0.
    while (index >= 0
        && GetEncodedStringByIdx(index, entryModule, id, argUsed, dfm, context, status, original, translated)
        && AnsiSameText(entryModule, m))
        --index;
    for (++index;
         GetEncodedStringByIdx(index, entryModule, id, argUsed, dfm, context, status, original, translated)
         && AnsiSameText(entryModule, m);
         ++index)
        list->Add(id);
    return list->Count();
}

int TMLgTools::EnumModulesWithStringId(TStrings* list, const AnsiString& id) const
{
    list->Clear();
    const AnsiString i = ValidateId(id);
    TStringList modules;
    EnumModules(&modules);
    bool argUsed, dfm;
    AnsiString context, original, translated;
    TMLgToolsStringStatus status;
    // Each module is a separate look-up under its own lock, and the names come out in the order
    // EnumModules gave them.
    for (int k = 0; k < modules.Count(); ++k)
        if (GetEncodedString(modules[k], i, argUsed, dfm, context, status, original, translated))
            list->Add(modules[k]);
    return list->Count();
}

bool TMLgTools::MakeModuleIdUnique(AnsiString& module) const
{
    module = ValidateId(module);
    TStringList taken;
    // MakeUnique looks names up with Find, which needs a sorted list; dupIgnore drops a module
    // that EnumModules lists more than once.
    taken.SetSorted(true);
    taken.SetDuplicates(dupIgnore);
    EnumModules(&taken);
    return MakeUnique(module, 3, 999, taken);
}

bool TMLgTools::MakeStringIdUniqueInModule(AnsiString& id, const AnsiString& module) const
{
    id = ValidateId(id);
    TStringList taken;
    taken.SetSorted(true);
    taken.SetDuplicates(dupIgnore);
    EnumStringsInModule(&taken, module);
    return MakeUnique(id, 5, 99999, taken);
}

// --- ids -------------------------------------------------------------------------------------

AnsiString TMLgTools::ValidateId(const AnsiString& text)
{
    // Folding has to come before the filter, which would otherwise drop the Polish letters instead
    // of keeping their base letters.
    const AnsiString folded = TxTools(text).Chars2Chars(kPolishLetters, kPolishBases);
    AnsiString out;
    out.reserve(folded.size() + 1);
    for (char c : folded)
        if (IsIdChar(c))
            out.push_back(c);
    // "3rd-row" becomes "_3rdrow". A second pass changes nothing, so callers may normalise a name
    // that is already in this form.
    if (!out.empty() && IsDigit(out[0]))
        out.insert(out.begin(), '_');
    return out;
}

AnsiString TMLgTools::ValidateDescriptionText(const AnsiString& text)
{
    AnsiString out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The blank is code 32 and is dropped too: "My App 2" becomes "MyApp2".
        if (u >= 33 && u <= 126)
            out.push_back(c);
    }
    return out;
}

AnsiString TMLgTools::MakeStringIdFromOriginalText(const WideString& text, int maxLength)
{
    if (maxLength < 1)
        maxLength = 1;
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= 32)
        ++first;
    while (last > first && text[last - 1] <= 32)
        --last;
    const AnsiString folded = TxTools(WideToAnsi(text.substr(first, last - first))).NoPl();
    AnsiString out;
    for (char c : folded)
        if (IsIdChar(c))
            out.push_back(c);
    // The cut counts only characters that survived the filter. No "_" is put before a leading
    // digit here; ValidateId adds it when the id is used.
    if (out.size() > size_t(maxLength))
        out.resize(size_t(maxLength));
    return Trim(out);
}

AnsiString TMLgTools::MakeStringIdFromDFMProperty(const AnsiString& ownerName,
    const AnsiString& componentName, int itemIndex, const AnsiString& itemName,
    const AnsiString& propertyName, int maxPartLength)
{
    const size_t maxPart = size_t(maxPartLength <= 0 ? 1 : maxPartLength);
    auto part = [maxPart](const AnsiString& s) {
        AnsiString t = Trim(s);
        if (t.size() > maxPart)
            t.resize(maxPart);
        // Trimmed again because the cut can leave a blank at the end: "abc def" cut to 4 is "abc
        // ", then "abc".
        return Trim(t);
    };
    AnsiString id = part(ownerName);
    if (!Trim(componentName).empty()) {
        id += part(componentName);
        // An index of 0 or more wins over the item's name and is not shortened. "Form1", "Grid", 2
        // and "Title" with parts of up to 10 give "Form1Grid2Title". Without a component name,
        // index and item name are both ignored.
        id += itemIndex >= 0 ? IntToStr(itemIndex) : part(itemName);
    }
    id += part(propertyName);
    return id;
}

AnsiString TMLgTools::MakeStringIdFromContext(const AnsiString& context, int wordLength, int maxLength)
{
    if (wordLength < 1)
        wordLength = 1;
    if (maxLength < wordLength)
        maxLength = wordLength;
    std::vector<size_t> starts;
    for (size_t i = 0; i < context.size(); ++i)
        if (IsIdChar(context[i]) && (i == 0 || !IsIdChar(context[i - 1])))
            starts.push_back(i);
    AnsiString id;
    // Runs from the last word to the first, so the end of the context is kept when space runs out.
    // "TForm1.Button.Caption" with words of 3 and a limit of 8 gives "Cap", then "ButCap", then
    // "FoButCap".
    for (size_t w = starts.size(); w-- > 0 && id.size() < size_t(maxLength);) {
        size_t end = starts[w];
        while (end < context.size() && IsIdChar(context[end]) && end - starts[w] < size_t(wordLength))
            ++end;
        AnsiString piece = context.substr(starts[w], end - starts[w]);
        // The word that no longer fits loses characters from its front: "TFo" before the six of
        // "ButCap" is cut to "Fo".
        while (!piece.empty() && piece.size() + id.size() > size_t(maxLength))
            piece.erase(0, 1);
        id = piece + id;
    }
    return id;
}

// --- the process-wide dictionary --------------------------------------------------------------

WideString TMLgTools::GetString(
    const AnsiString& module, const AnsiString& id, int arg, const WideString& defaultText)
{
    // Read once, so that the null test and the calls below use the same pointer.
    TMLgTools* db = LgDB;
    if (!db || LgDBPrintDocOnly != IsPrintingDocInLg)
        return defaultText;
    AnsiString translated;
    if (db->FindEncodedString(translated, module, id))
        return DecodeString(translated, arg);
    // A miss with any other argument adds nothing.
    if (arg == 0) {
        const AnsiString encoded = EcodeStringNoPar(defaultText);
        // Both texts get the encoded default, so the next look-up finds the entry and decodes it
        // back to the same wording. Nothing is stored when module or id normalises to nothing.
        db->SetEncodedString(
            module, id, true, false, true, AnsiString(), true, mlgssN, true, encoded, true, encoded);
    }
    return defaultText;
}
