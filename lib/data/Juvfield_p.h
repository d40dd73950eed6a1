#pragma once
// The conversion table between the five value kinds, shared by the field and the in-memory data
// set (whose typed operations convert a value of another kind into the column's own kind), and the
// data error that fields and data sets raise.

#include "lib/data/Juvfield.h"
#include "lib/foundation/MDtError.h"

namespace juvfield_detail {

/// Throws the data error with the code and the detail its text names.
[[noreturn]] inline void Raise(int code, const AnsiString& argument = AnsiString())
{
    throw EMDataError::Create(code, argument);
}

} // namespace juvfield_detail

template <TMFieldType K> struct TMKind;
template <> struct TMKind<mftString> {
    using Type = AnsiString;
};
template <> struct TMKind<mftInteger> {
    using Type = int;
};
template <> struct TMKind<mftFloat> {
    using Type = double;
};
template <> struct TMKind<mftExtended> {
    using Type = long double;
};
template <> struct TMKind<mftDateTime> {
    using Type = TDateTime;
};

template <TMFieldType K> using TMKindType = typename TMKind<K>::Type;

/// The value of kind From converted to kind To by the field's conversion of that pair (its error
/// code and name on failure). `Column` is the kind the column stores: text and date-time meet in
/// the form fmt4YDateTime at a date-time column and in the compressed form at a text column.
template <TMFieldType From, TMFieldType To, TMFieldType Column>
TMKindType<To> MFieldConvert(const TMField* f, const TMKindType<From>& v)
{
    if constexpr (From == To) {
        return v;
    } else if constexpr (From == mftString) {
        if constexpr (To == mftInteger)
            return f->StringToInteger(v);
        else if constexpr (To == mftFloat)
            return f->StringToFloat(v);
        else if constexpr (To == mftExtended)
            return f->StringToExtended(v);
        else if constexpr (Column == mftDateTime)
            return f->StringToDateTime(v);
        else
            return f->StringFieldToDateTime(v);
    } else if constexpr (From == mftInteger) {
        if constexpr (To == mftString)
            return f->IntegerToString(v);
        else if constexpr (To == mftFloat)
            return f->IntegerToFloat(v);
        else if constexpr (To == mftExtended)
            return f->IntegerToExtended(v);
        else
            return f->IntegerToDateTime(v);
    } else if constexpr (From == mftFloat) {
        if constexpr (To == mftString)
            return f->FloatToString(v);
        else if constexpr (To == mftInteger)
            return f->FloatToInteger(v);
        else if constexpr (To == mftExtended)
            return f->FloatToExtended(v);
        else
            return f->FloatToDateTime(v);
    } else if constexpr (From == mftExtended) {
        if constexpr (To == mftString)
            return f->ExtendedToString(v);
        else if constexpr (To == mftInteger)
            return f->ExtendedToInteger(v);
        else if constexpr (To == mftFloat)
            return f->ExtendedToFloat(v);
        else
            return f->ExtendedToDateTime(v);
    } else {
        if constexpr (To == mftString) {
            if constexpr (Column == mftDateTime)
                return f->DateTimeToString(v);
            else
                return f->DateTimeToStringField(v);
        } else if constexpr (To == mftInteger)
            return f->DateTimeToInteger(v);
        else if constexpr (To == mftFloat)
            return f->DateTimeToFloat(v);
        else
            return f->DateTimeToExtended(v);
    }
}

/// Calls fn.template operator()<K>() for the runtime kind `type`.
template <class Fn> decltype(auto) MFieldDispatch(TMFieldType type, Fn&& fn)
{
    switch (type) {
    case mftInteger:
        return fn.template operator()<mftInteger>();
    case mftFloat:
        return fn.template operator()<mftFloat>();
    case mftExtended:
        return fn.template operator()<mftExtended>();
    case mftDateTime:
        return fn.template operator()<mftDateTime>();
    case mftString:
    default:
        return fn.template operator()<mftString>();
    }
}

/// A value read from a column of kind Column, converted to the kind To asked for.
template <TMFieldType Column, TMFieldType To>
TMKindType<To> MFieldReadConvert(const TMField* f, const TMKindType<Column>& v)
{
    return MFieldConvert<Column, To, Column>(f, v);
}

/// A value of kind From converted for storing in a column of kind Column.
template <TMFieldType From, TMFieldType Column>
TMKindType<Column> MFieldWriteConvert(const TMField* f, const TMKindType<From>& v)
{
    return MFieldConvert<From, Column, Column>(f, v);
}
