/*
 * Copies, rethrows and converts exceptions. CurrentExceptionAsPlatform rethrows the one being
 * handled to sort it by type, and the virtual CloneException keeps a platform exception's class.
 */
#include "platform/rtl/RtlExceptions.h"

#include <new>

std::unique_ptr<Exception> Exception::CloneException() const
{
    return std::make_unique<Exception>(*this);
}

void Exception::Throw() const
{
    throw Exception(*this);
}

void Abort()
{
    throw EAbort("Operation aborted");
}

std::unique_ptr<Exception> CurrentExceptionAsPlatform()
{
    try {
        // Handlers go from specific to general: std::exception is a base of both types before it
        // and would catch them first.
        throw;
    } catch (const Exception& e) {
        return e.CloneException();
    } catch (const std::bad_alloc&) {
        return std::make_unique<EOutOfMemory>("Out of memory");
    } catch (const std::exception& e) {
        return std::make_unique<Exception>(e.what());
    } catch (...) {
        return std::make_unique<Exception>("Unknown exception");
    }
}

AnsiString ExceptionMessage(const std::exception& e)
{
    if (const auto* p = dynamic_cast<const Exception*>(&e))
        return p->Message;
    return e.what();
}
