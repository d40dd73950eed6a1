#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "lib/foundation/MDtError.h"
#include "lib/foundation/Uodbcerr.h"
#include "lib/odbc/MOdbcFDt.h"
#include "lib/odbc/OdbcValues_p.h"
#include "platform/rtl/RtlText.h"

namespace {

TMOdbcParamDef* DefOf(TMParam* p) { return dynamic_cast<TMOdbcParamDef*>(p->ParamDef()); }

// A buffer of a class derived from the ODBC one; kept out of the per-row path.
[[gnu::noinline]] TMOdbcParamBuf* DerivedBufOf(TMCustomParamBuf* buf)
{
    return dynamic_cast<TMOdbcParamBuf*>(buf);
}

// Runs for every parameter of every row of a batch: a buffer of exactly the ODBC class is
// recognised without the cost of a dynamic cast.
inline TMOdbcParamBuf* BufOf(TMParam* p)
{
    TMCustomParamBuf* buf = p->ParamBuf();
    if (!buf)
        return nullptr;
    if (typeid(*buf) == typeid(TMOdbcParamBuf))
        return static_cast<TMOdbcParamBuf*>(buf);
    return DerivedBufOf(buf);
}

// A bigint takes a value whole from where it is held: an integer as it is, a text as a 64-bit
// integer (351 when it is none), any other number through extended, never through int32.
template <class Source>
void SetBigint(TMOdbcParamBuf* buf, int row, Source& source, TMFieldType held, const AnsiString& name)
{
    if (held == mftInteger) {
        buf->SetInteger(row, source.GetAsInteger());
    } else if (held == mftString) {
        int64_t v = 0;
        if (!TryStrToInt64(Trim(source.GetAsString()), v))
            throw EMDataError::Create(351, name);
        buf->SetInt64(row, v);
    } else {
        buf->SetExtended(row, source.GetAsExtended());
    }
}

// A numeric or decimal takes a value in the form it is held: a plain number text digit for
// digit, an integer as its digits, any other number converted to text once.
template <class Source> void SetNumeric(TMOdbcParamBuf* buf, int row, Source& source, TMFieldType held)
{
    if (held == mftString && buf->SetNumericText(row, source.GetAsString()))
        return;
    if (held == mftInteger)
        buf->SetInteger(row, source.GetAsInteger());
    else
        buf->SetExtended(row, source.GetAsExtended());
}

// A date/time takes a text in a form the drivers write ("12:34:56.789", "2024-05-06", the two
// together) as that value; any other text as its source converts it (the compressed form).
template <class Source> void SetDateTimeValue(TMOdbcParamBuf* buf, int row, Source& source, TMFieldType held)
{
    if (held == mftString) {
        odbc_detail::TDateTimeText t;
        TDateTime date = 0, time = 0;
        if (odbc_detail::ParseDateTimeText(source.GetAsString(), t)
            && (!t.HasDate || TryEncodeDate(t.Year, t.Month, t.Day, date))
            && TryEncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond, time)) {
            buf->SetDateTime(row, ComposeDateTime(date, time));
            return;
        }
    }
    buf->SetDateTime(row, source.GetAsDateTime());
}

// Writes the value of a field or a parameter (Source) into a row by the buffer's kind.
template <class Source>
void SetValue(TMOdbcParamBuf* buf, int row, Source& source, TMFieldType held, const AnsiString& name)
{
    if (buf->IsBigint()) {
        SetBigint(buf, row, source, held, name);
        return;
    }
    if (buf->IsNumeric()) {
        SetNumeric(buf, row, source, held);
        return;
    }
    switch (buf->FieldKind()) {
    case mftString:
        if constexpr (std::is_same_v<Source, TMParam>)
            buf->SetString(row, source.AsStringRef());
        else
            buf->SetString(row, source.GetAsString());
        break;
    case mftInteger: buf->SetInteger(row, source.GetAsInteger()); break;
    case mftFloat: buf->SetFloat(row, source.GetAsFloat()); break;
    case mftExtended: buf->SetExtended(row, source.GetAsExtended()); break;
    case mftDateTime: SetDateTimeValue(buf, row, source, held); break;
    }
}

} // namespace

void OdbcCreateParamBuffers(TMParams* params, TJuvListOfIntegers* used, int rows, bool longDataHandlerPresent,
                            bool textEndsAtNul)
{
    if (!params)
        return;
    TMCustomParamBuf::ResetParamBuffers(params);
    if (!used)
        return;
    for (int i = 0; i < used->GetCount(); ++i) {
        TMParam* p = params->GetParams(used->GetValues(i));
        if (p->ParamBuf())
            continue;
        if (!DefOf(p))
            throw EMOdbcError::Create(457, 0);
        const bool longData = p->LongDataOption != plongdataNone;
        if (longData && (rows != 1 || !longDataHandlerPresent))
            throw EMOdbcError::Create(450, 0);
        auto buf = std::make_unique<TMOdbcParamBuf>(p, longData, rows, textEndsAtNul);
        buf.release()->AssignBufToParam();
    }
}

void OdbcBindParamBuffers(TMParams* params, TJuvListOfIntegers* used, void* statement)
{
    if (!params || !used)
        return;
    for (int i = 0; i < used->GetCount(); ++i) {
        TMParam* p = params->GetParams(used->GetValues(i));
        TMOdbcParamDef* def = DefOf(p);
        TMOdbcParamBuf* buf = BufOf(p);
        if (!def || !buf)
            continue;
        const TMOdbcTypeLayout layout = def->Layout();
        SQLRETURN rc;
        if (!buf->LongData()) {
            rc = SQLBindParameter(statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, layout.CType, def->SQLType(),
                                  SQLULEN(layout.BoundSize), layout.DecimalDigits, buf->Values(),
                                  layout.ElementLength, buf->Indicators());
        } else {
            buf->Indicators()[0] = SQL_DATA_AT_EXEC;
            TMParam** token = buf->AddToken();
            rc = SQLBindParameter(statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT,
                                  p->LongDataOption == plongdataBinary ? SQL_C_BINARY : SQL_C_CHAR, def->SQLType(),
                                  SQLULEN(def->ColumnSize()), def->DecimalDigits(), token, 0, buf->Indicators());
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            EMOdbcError::GenerateOdbcDriverErrors(462, rc, SQL_HANDLE_STMT, statement);
    }
}

void OdbcCopyParamRow(TMParams* params, int row)
{
    if (!params)
        return;
    const int count = params->Count();
    for (int i = 0; i < count; ++i) {
        auto* p = static_cast<TMParam*>(params->Items(i));
        // Runs for every row of a batch: the buffer knows its layout, the definition is not
        // asked again.
        TMOdbcParamBuf* buf = BufOf(p);
        if (!buf || !buf->HasDefinition() || !p->ParamDef())
            continue;
        if (buf->LongData()) {
            if (p->IsNull())
                buf->SetNull(row);
            else
                buf->SetLongDataLength(row, p->GetLongDataLength());
            continue;
        }
        if (TMField* f = p->ValueField) {
            if (f->GetIsNull())
                buf->SetNull(row);
            else
                SetValue(buf, row, *f, f->AccessType(), p->Name());
        } else {
            if (p->IsNull())
                buf->SetNull(row);
            else
                SetValue(buf, row, *p, p->DataType, p->Name());
        }
    }
}

int16_t OdbcPutLongData(TMParams* params, void* statement, const TMParamGetLongDataEvent& handler)
{
    SQLPOINTER token = nullptr;
    SQLRETURN r = SQLParamData(statement, &token);
    if (r != SQL_NEED_DATA || !params)
        return r;

    // The token is the address of one of our cells, or of the value array of a text too long
    // for its element; find its parameter without trusting it.
    TMParam* param = nullptr;
    int usage = -1;
    for (int i = 0; i < params->Count() && !param; ++i) {
        TMParam* p = params->GetParams(i);
        TMOdbcParamBuf* buf = BufOf(p);
        if (!buf)
            continue;
        if (buf->LongData()) {
            int idx = buf->TokenIndex(token);
            if (idx >= 0) {
                param = p;
                usage = idx;
            }
        } else if (const AnsiString* text = buf->Overflow(); text && token && token == buf->Values()) {
            SQLRETURN rc = SQLPutData(statement, SQLPOINTER(text->data()), SQLLEN(text->size()));
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
                EMOdbcError::GenerateOdbcDriverErrors(449, rc, SQL_HANDLE_STMT, statement);
            return SQL_NEED_DATA;
        }
    }

    const bool isNull = !param || param->IsNull();
    const int length = isNull ? 0 : param->GetLongDataLength();
    static char empty = 0;
    int sent = 0;
    for (int j = 0;; ++j) {
        void* portion = nullptr;
        int portionLength = 0;
        if (!isNull && param && handler)
            handler(param, &portion, &portionLength, j, sent, usage);
        if (!portion)
            portionLength = 0;
        portionLength = std::max(std::min(portionLength, length - sent), 0);
        if (j > 0 && (isNull || portionLength == 0))
            return SQL_NEED_DATA;
        SQLRETURN rc = SQLPutData(statement, portionLength > 0 ? portion : &empty,
                                  isNull ? SQL_NULL_DATA : SQLLEN(portionLength));
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            EMOdbcError::GenerateOdbcDriverErrors(449, rc, SQL_HANDLE_STMT, statement);
        if (isNull || portionLength == 0)
            return SQL_NEED_DATA;
        sent += portionLength;
    }
}
