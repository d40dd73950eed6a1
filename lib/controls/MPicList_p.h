#pragma once
// The name rule that the named collection items of the controls share (status buttons,
// named pictures): trimmed, letters, digits and "_", no leading digit, unique ignoring case.

#include "platform/rtl/RtlClasses.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlObject.h"

namespace ctrl_names {

/// The trimmed name; raises EMCtrlsError `codeIllegal` or `codeDigit` with the untrimmed name.
AnsiString ValidateName(const AnsiString& name, int codeIllegal, int codeDigit);
/// Trimmed, compared ignoring case; an empty name matches nothing.
bool IsTheSameName(const AnsiString& a, const AnsiString& b);

/// Gives `item` the name a copied item had: the name itself when no item of `c` bears it yet and it
/// passes the name rule, otherwise no name. Item has HasName and SetName.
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

} // namespace ctrl_names
