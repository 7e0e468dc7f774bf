// The keyboard focus as a top-level window keeps it for its controls.
#pragma once

class wxWindow;

// Whether control, or no control at all, holds the focus of its top-level window. The window
// keeps its focus control also while another window has the keyboard, as a message box has
// until the window manager gives the keyboard back: wx then knows of no focus, GTK still does.
bool HoldsFocusOrNone(wxWindow& control);
