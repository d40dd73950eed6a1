#pragma once
// The rules of named items in a collection, for every library that keeps such items (window
// controls, grid sections and configuration parameters, data fields, query parameters, report
// band items): a name is trimmed, made of ASCII letters, digits and "_", does not start with a
// digit and is unique in its collection ignoring case. Each library raises its own error class
// with its own codes: the helpers that raise take the class as `Error` (anything with
// Error::Create(int code, AnsiString argument)) and the codes as arguments. An Item has
// HasName(name), true when its name is the same as `name` (IsTheSameName).

#include <optional>
#include <string_view>

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlStrings.h"
#include "platform/rtl/RtlText.h"

namespace item_names {

/// What a trimmed name breaks of the name rule.
enum TNameFault { nfNone, nfIllegalChar, nfLeadingDigit };

/// `s` without the bytes 0..32 at both ends, without a copy.
std::string_view TrimmedView(std::string_view s);
/// A character a name may hold: an ASCII letter, a digit or "_".
bool IsNameChar(char c);
TNameFault NameFault(std::string_view trimmed);
/// Trimmed, compared ignoring case in the Polish order; an empty name matches nothing.
bool IsTheSameName(std::string_view a, std::string_view b);
/// A name made of a text (a caption, a title): Polish letters folded, every other character
/// outside the name rule dropped, "_" put before a leading digit. May be "".
AnsiString NameFromText(std::string_view text);

/// The trimmed name; Error `codeIllegal` or `codeDigit` with `name` as given when it breaks the
/// name rule. "" passes.
template <class Error>
AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit)
{
    AnsiString trimmed = Trim(name);
    switch (NameFault(trimmed)) {
    case nfIllegalChar:
        throw Error::Create(codeIllegal, name);
    case nfLeadingDigit:
        throw Error::Create(codeDigit, name);
    default:
        return trimmed;
    }
}

/// Error `codeUsed` with `argument` when an item of `self`'s collection other than `self` bears
/// `name` already. A blank name clashes with none.
template <class Error, class Item>
void CheckNameFree(const Item* self, std::string_view name, int codeUsed, const AnsiString& argument)
{
    const TCollection* c = self->Collection();
    for (int i = 0; c && i < c->Count(); ++i) {
        auto* other = dynamic_cast<const Item*>(c->Items(i));
        if (other && other != self && other->HasName(AnsiString(name)))
            throw Error::Create(codeUsed, argument);
    }
}

/// `value` checked as the new name of `item`, whose name is `current`: trimmed, then
/// Item::ValidateName and CheckNameFree (Error `codeUsed` with `value`). Nothing when the trimmed
/// value is the name already.
template <class Error, class Item>
std::optional<AnsiString> NewName(const Item* item, const AnsiString& current, const AnsiString& value, int codeUsed)
{
    const AnsiString trimmed = Trim(value);
    if (trimmed == current)
        return std::nullopt;
    AnsiString name = Item::ValidateName(trimmed);
    CheckNameFree<Error>(item, name, codeUsed, value);
    return name;
}

/// The first item of `c` (may be null) bearing `name`, or null; a blank name finds nothing.
template <class Item>
Item* Find(const TCollection* c, const AnsiString& name)
{
    for (int i = 0; c && i < c->Count(); ++i) {
        auto* item = static_cast<Item*>(c->Items(i));
        if (item->HasName(name))
            return item;
    }
    return nullptr;
}

/// As Find; Error `codeMissing` with the name when no item bears it.
template <class Error, class Item>
Item* ByName(const TCollection* c, const AnsiString& name, int codeMissing)
{
    if (Item* item = Find<Item>(c, name))
        return item;
    throw Error::Create(codeMissing, name);
}

/// The item at `index`; Error `codeRange` with the index outside 0..Count-1.
template <class Error, class Item>
Item* At(const TCollection& c, int index, int codeRange)
{
    if (index < 0 || index >= c.Count())
        throw Error::Create(codeRange, IntToStr(index));
    return static_cast<Item*>(c.Items(index));
}

/// A new item at the end of `c`; Error `codeNotAdded` when none of type Item comes.
template <class Error, class Item>
Item* Add(TCollection& c, int codeNotAdded)
{
    auto* item = dynamic_cast<Item*>(c.TCollection::Add());
    if (!item)
        throw Error::Create(codeNotAdded, "");
    return item;
}

/// Gives a nameless `item` the name made of `text` (NameFromText) when no item of its collection
/// bears that name yet and the item takes it; otherwise the item stays nameless.
template <class Item>
void TakeNameFromText(Item* item, std::string_view text)
{
    const AnsiString derived = NameFromText(text);
    if (Find<Item>(item->Collection(), derived))
        return;
    try {
        item->SetName(derived);
    } catch (const Exception&) {
        // A text need not yield a usable name.
    }
}

} // namespace item_names
