// The dialog lays its controls out in dialog units, sized for the platform's classic controls:
// their check and radio buttons and edit fields need less room around their text than GTK's
// theme gives them, and a multi-line edit with scroll bars shows them all the time.
#pragma once

class wxWindow;

// Narrows, for the whole program, the room that GTK keeps around the text of check and radio
// buttons and inside edit fields, so that captions and addresses fit the template's sizes.
// Only the first call does anything.
void UseClassicControlSpacing();

// Shows a scrolled window's scroll bars beside its content whenever they are needed, as
// Windows does, rather than as GTK's overlay that appears only under the pointer and hides that
// there is more to see.
void KeepScrollBarsBeside(wxWindow& scrolled);

// Shows both scroll bars of a multi-line edit (CMyOutputEdit) all the time, beside the text.
void KeepScrollBarsShown(wxWindow& multiLineEdit);
