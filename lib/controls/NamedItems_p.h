#pragma once
// What the collections of named items of the controls share (status buttons, named pictures,
// filter chips, tool panel buttons): the name rule (trimmed, letters, digits and "_", no leading
// digit, unique ignoring case: lib/foundation/ItemNames.h), renaming, lookup by index and by name,
// and their errors as EMCtrlsError. Each collection passes its own error codes. An Item has
// Name(), HasName(), SetName() and a static ValidateName().

#include "lib/foundation/ItemNames.h"
#include "lib/foundation/MCtrlErr.h"
#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlObject.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace named_items {

using item_names::IsTheSameName;

/// The trimmed name; raises EMCtrlsError `codeIllegal` or `codeDigit` with the untrimmed name.
inline AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit)
{
    return item_names::ValidateName<EMCtrlsError>(name, codeIllegal, codeDigit);
}

/// A name made of a caption (item_names::NameFromText).
inline AnsiString NameFromCaption(const AnsiString& caption) { return item_names::NameFromText(caption); }

using item_names::Find;

/// As Find; EMCtrlsError `codeMissing` with the name when no item bears it.
template <class Item>
Item* ByName(const TCollection* c, const AnsiString& name, int codeMissing)
{
    return item_names::ByName<EMCtrlsError, Item>(c, name, codeMissing);
}

/// The item at `index`; EMCtrlsError `codeRange` with the index outside 0..Count-1.
template <class Item>
Item* At(const TCollection& c, int index, int codeRange)
{
    return item_names::At<EMCtrlsError, Item>(c, index, codeRange);
}

/// A new item at the end of `c`; EMCtrlsError `codeNotAdded` when none of type Item comes.
template <class Item>
Item* Add(TCollection& c, int codeNotAdded)
{
    return item_names::Add<EMCtrlsError, Item>(c, codeNotAdded);
}

/// The trimmed `value` checked as a new name of `item`: Item::ValidateName(value) raises for the
/// name rule, EMCtrlsError `codeUsed` with `value` when another item of its collection bears it.
template <class Item>
AnsiString CheckNewName(const Item* item, const AnsiString& value, int codeUsed)
{
    Item::ValidateName(value);
    const AnsiString trimmed = Trim(value);
    item_names::CheckNameFree<EMCtrlsError>(item, trimmed, codeUsed, value);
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
    item_names::TakeNameFromText(item, caption);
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
