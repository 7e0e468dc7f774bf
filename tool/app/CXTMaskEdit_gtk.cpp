#include "app/CXTMaskEdit.h"

#include <gtk/gtk.h>

namespace {

// GTK's overwrite mode deletes the character after the caret before the typed one reaches
// OnChar, which would shift every digit behind it. The field never enters it.
extern "C" void StopOverwriteToggle(GtkEntry* pEntry, gpointer)
{
    g_signal_stop_emission_by_name(pEntry, "toggle-overwrite");
}

}  // namespace

void CXTMaskEdit::RefuseOverwriteMode()
{
    if (GTK_IS_ENTRY(GetHandle())) {
        g_signal_connect(GetHandle(), "toggle-overwrite", G_CALLBACK(StopOverwriteToggle), nullptr);
    }
}
