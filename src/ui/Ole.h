// OLE for the pictures and the document view: started by the first of them,
// on the window thread, and ended once the setup's run is over. A silent
// install never starts it (under Wine that start alone costs tens of
// milliseconds).
#pragma once

namespace anz {

// Starts OLE on this thread unless it was started already.
void EnsureOle();
// Ends what EnsureOle started; nothing when it never ran.
void EndOle();

}  // namespace anz
