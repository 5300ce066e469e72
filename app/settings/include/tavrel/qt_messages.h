// Qt's own messages on stderr, less the one that is no fault of the program or the user: started
// outside a desktop login (sudo, ssh, a service), the session has no XDG_RUNTIME_DIR, and Qt says
// so while it makes its own private folder instead (/tmp/runtime-USER, mode 0700, owner
// checked). Every other message, of that category too, still reaches the previous handler.
#pragma once

namespace tavrel {

// Installs the filter; call once before the application object is made.
void QuietQtNoise();

}  // namespace tavrel
