#pragma once
// What the collections of named items of the controls share (status buttons, named pictures,
// filter chips, tool panel buttons): the name rule (trimmed, letters, digits and "_", no leading
// digit, unique ignoring case), renaming, lookup by index and by name, and their errors. Each
// collection passes its own error codes. An Item has Name(), HasName(), SetName() and a static
// ValidateName().

#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlObject.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace named_items {

/// The trimmed name; raises EMCtrlsError `codeIllegal` or `codeDigit` with the untrimmed name.
AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit);
/// Trimmed, compared ignoring case; an empty name matches nothing.
bool IsTheSameName(const AnsiString& a, const AnsiString& b);
/// A name made of a caption: Polish letters folded, every other character outside the name rule
/// dropped, "_" put before a leading digit.
AnsiString NameFromCaption(const AnsiString& caption);

/// The first item of `c` (may be null) bearing `name`, or null; a blank name finds nothing.
template <class Item>
Item* Find(const TCollection* c, const AnsiString& name)
{
    for (int i = 0; c && i < c->Count(); ++i) {
        auto* item = static_cast<Item*>(c->Items(i));
        if (IsTheSameName(item->Name(), name))
            return item;
    }
    return nullptr;
}

/// As Find; EMCtrlsError `codeMissing` with the name when no item bears it.
template <class Item>
Item* ByName(const TCollection* c, const AnsiString& name, int codeMissing)
{
    if (Item* item = Find<Item>(c, name))
        return item;
    throw EMCtrlsError::Create(codeMissing, name);
}

/// The item at `index`; EMCtrlsError `codeRange` with the index outside 0..Count-1.
template <class Item>
Item* At(const TCollection& c, int index, int codeRange)
{
    if (index < 0 || index >= c.Count())
        throw EMCtrlsError::Create(codeRange, IntToStr(index));
    return static_cast<Item*>(c.Items(index));
}

/// A new item at the end of `c`; EMCtrlsError `codeNotAdded` when none of type Item comes.
template <class Item>
Item* Add(TCollection& c, int codeNotAdded)
{
    auto* item = dynamic_cast<Item*>(c.Add());
    if (!item)
        throw EMCtrlsError::Create(codeNotAdded, "");
    return item;
}

/// The trimmed `value` checked as a new name of `item`: Item::ValidateName(value) raises for the
/// name rule, EMCtrlsError `codeUsed` with `value` when another item of its collection bears it.
template <class Item>
AnsiString CheckNewName(const Item* item, const AnsiString& value, int codeUsed)
{
    Item::ValidateName(value);
    const AnsiString trimmed = Trim(value);
    const TCollection* c = item->Collection();
    for (int i = 0; !trimmed.empty() && c && i < c->Count(); ++i) {
        auto* other = static_cast<const Item*>(c->Items(i));
        if (other != item && IsTheSameName(other->Name(), trimmed))
            throw EMCtrlsError::Create(codeUsed, value);
    }
    return trimmed;
}

/// Renames an item whose caption mirrors its name: `name` and `caption` are the item's fields.
/// Nothing happens when the trimmed `value` is the name already; otherwise the new name is
/// checked (CheckNewName) and, while the caption was empty with the name or equal to it, the
/// caption follows. True when the caption followed.
template <class Item>
bool RenameWithCaption(Item* item, AnsiString& name, AnsiString& caption, const AnsiString& value, int codeUsed)
{
    if (Trim(value) == name)
        return false;
    const AnsiString trimmed = CheckNewName(item, value, codeUsed);
    const bool follows = (caption.empty() && name.empty()) || IsTheSameName(caption, name);
    name = trimmed;
    if (follows)
        caption = trimmed;
    return follows;
}

/// Gives a nameless `item` the name made of its new caption, when no item of its collection
/// bears that name yet and it can be set.
template <class Item>
void TakeNameFromCaption(Item* item, const AnsiString& caption)
{
    const AnsiString derived = NameFromCaption(caption);
    if (Find<Item>(item->Collection(), derived))
        return;
    try {
        item->SetName(derived);
    } catch (const Exception&) {
    }
}

/// Gives `item` the name a copied item had: the name itself when no item of `c` bears it yet and it
/// passes the name rule, otherwise no name.
template <class Item>
void TakeFreeName(Item* item, TCollection* c, const AnsiString& name)
{
    for (int i = 0; c && i < c->Count(); ++i)
        if (static_cast<Item*>(c->Items(i))->HasName(name)) {
            item->SetName("");
            return;
        }
    try {
        item->SetName(name);
    } catch (const Exception&) {
        item->SetName("");
    }
}

} // namespace named_items
