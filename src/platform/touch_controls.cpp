#include "platform/touch_controls.h"

// Everything lives in the header: the controls are flags the window reads and writes.
