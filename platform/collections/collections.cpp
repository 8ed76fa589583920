/*
 * Gives the fatal error report its throwing body and instantiates the collections of void* and
 * int, so that this library carries their code.
 */
#include <vyr/collections.h>

// The text is copied, but source stays a bare pointer and must outlive the exception, as a literal
// does.
VyrFatalErrorException::VyrFatalErrorException(const char* text, const char* source, int line)
    : std::logic_error(text == nullptr ? "" : text), source_(source == nullptr ? "" : source), line_(line) {}

VyrFatalErrorException::~VyrFatalErrorException() = default;

void VyrFatalError(const char* text, const void*, const void*, const void*, const char* source, int line) {
  throw VyrFatalErrorException(text, source, line);
}

VyrCollecRoot::~VyrCollecRoot() = default;

template class VyrRawColl<void*>;
template class VyrRawColl<int>;
