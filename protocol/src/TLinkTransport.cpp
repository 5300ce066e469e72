#include "linkor/TLinkTransport.h"

// Out of line: the class' vtable and type information live in the library.
TLinkTransport::~TLinkTransport() = default;
