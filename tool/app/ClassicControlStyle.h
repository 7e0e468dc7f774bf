// The dialog lays its controls out in dialog units, sized for the platform's classic controls:
// their check and radio buttons and edit fields need less room around their text than GTK's
// theme gives them, and a multi-line edit with scroll bars shows them all the time.
#pragma once

class wxWindow;

// Narrows, for the whole program, the room that GTK keeps around the text of check and radio
// buttons and inside edit fields, so that captions and addresses fit the template's sizes.
// Only the first call does anything.
void UseClassicControlSpacing();

// Shows both scroll bars of a multi-line edit (CMyOutputEdit) all the time, as bars beside the
// text rather than over it.
void KeepScrollBarsShown(wxWindow& multiLineEdit);
