// The Download button when the transfer library cannot be loaded: the loader's own box, then
// the page as it was. No libFerrolink.so lies beside this test, nor in the lib folder beside it.
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"

#include "BinaryFolder.h"
#include "DialogFixture.h"
#include "DownloadSupport.h"
#include "GuiTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The loader's system text when no place holds the library: one line for each place looked at,
// beside the program first, then where an installation puts it.
std::string NowhereText()
{
    const std::string strInstalled =
        (std::filesystem::path(BinaryFolder()) / KX905_LIBRARY_FROM_PROGRAM / "libFerrolink.so")
            .lexically_normal()
            .string();
    return BinaryFolder() +
           "/libFerrolink.so: cannot open shared object file: No such file or directory\n" +
           strInstalled + ": cannot open shared object file: No such file or directory";
}

class DownloadNoLibraryTest : public DialogFixture {
protected:
    void SetUp() override
    {
        const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(4096));
        ShowModeless();
        CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue(strPath);
    }

    // Waits until the failed download has given the page back.
    bool PageBack()
    {
        return PumpUntil([&] { return !m_pDlg->m_bDownloading.load() && Ctrl(IDC_DOWNLOAD)->IsShown(); });
    }

    ScratchFolder m_folder;
};

TEST_F(DownloadNoLibraryTest, TheLoadersBoxNamesBothPlacesSearchedAndThePageComesBack)
{
    BoxRecorder boxes;

    ClickControl(IDC_DOWNLOAD);

    ASSERT_TRUE(PageBack()) << "the page did not come back after the failed load";
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << ::testing::PrintToString(boxes.Texts());
    const BoxRecorder::Box& box = boxes.m_boxes[0];
    // glibc leaves no errno after a failed load; the loader reports ELIBACC then.
    EXPECT_EQ(box.strText.ToStdString(),
              "libFerrolink.so, failed with error " + std::to_string(ELIBACC) + ": " + NowhereText())
        << "the user is not told both places where the library may go";
    EXPECT_EQ(box.strCaption, "Error");
    EXPECT_EQ(box.pParent, m_pDlg.get()) << "the loader's box can fall behind the dialog it blocks";
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:00");
    EXPECT_EQ(m_pDlg->m_ctrlDownloadLog.GetValue(), "") << "a failed load wrote into the log";
    EXPECT_TRUE(IsFileFree(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue().ToStdString()));
}

// The loader's box as GTK and the X server show it, looked at while its own loop runs: what it
// is made of, whether it stays above the dialog when the user clicks the dialog, and a real
// click on its OK button, as a user ends it.
class LoaderBoxWatcher {
public:
    explicit LoaderBoxWatcher(wxWindow& dialog) : m_dialog(dialog)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        m_timer.Start(10);
    }

    bool bSeen = false;
    bool bTransientForDialog = false;   // GTK's transient parent
    bool bXTransientForDialog = false;  // WM_TRANSIENT_FOR, which a window manager keeps it above by
    std::string strTitle;
    int nMessageType = -1;
    int nVisibleImages = -1;            // outside its buttons
    std::vector<int> responses;         // of the buttons it offers
    bool bAboveAfterDialogClick = false;
    bool bClosedByOk = false;
    bool bDone = false;  // the box has gone and what it showed is recorded

private:
    enum class Step { Wait, ClickDialog, Restacked, ClickOk, Gone };

    static void CountImages(GtkWidget* pWidget, gpointer pCount)
    {
        if (GTK_IS_BUTTON(pWidget)) {
            return;
        }
        if (GTK_IS_IMAGE(pWidget) && gtk_widget_get_visible(pWidget)) {
            ++*static_cast<int*>(pCount);
        }
        if (GTK_IS_CONTAINER(pWidget)) {
            gtk_container_forall(GTK_CONTAINER(pWidget), CountImages, pCount);
        }
    }

    // Where the X server stacks the window among the root's children, bottom first; -1 when
    // it is none of them.
    static int StackingIndex(Display* pDisplay, Window window)
    {
        Window root = 0;
        Window parent = 0;
        Window* pChildren = nullptr;
        unsigned nChildren = 0;
        int nIndex = -1;
        if (XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &nChildren) != 0) {
            for (unsigned i = 0; i < nChildren; ++i) {
                if (pChildren[i] == window) {
                    nIndex = static_cast<int>(i);
                }
            }
            XFree(pChildren);
        }
        return nIndex;
    }

    static wxPoint CentreOf(GtkWidget* pWidget)
    {
        gint x = 0;
        gint y = 0;
        gdk_window_get_origin(gtk_widget_get_window(pWidget), &x, &y);
        GtkAllocation allocation{};
        gtk_widget_get_allocation(pWidget, &allocation);
        return wxPoint(x + allocation.x + allocation.width / 2, y + allocation.y + allocation.height / 2);
    }

    void Record(GtkWidget* pBox)
    {
        bSeen = true;
        auto* pDialogWidget = static_cast<GtkWidget*>(m_dialog.GetHandle());
        bTransientForDialog = gtk_window_get_transient_for(GTK_WINDOW(pBox)) == GTK_WINDOW(pDialogWidget);
        Window transientFor = None;
        bXTransientForDialog =
            XGetTransientForHint(m_pDisplay, BoxWindow(pBox), &transientFor) != 0 &&
            transientFor == GDK_WINDOW_XID(gtk_widget_get_window(pDialogWidget));
        const gchar* pszTitle = gtk_window_get_title(GTK_WINDOW(pBox));
        strTitle = pszTitle != nullptr ? pszTitle : "";
        GtkMessageType type = GTK_MESSAGE_INFO;
        g_object_get(pBox, "message-type", &type, nullptr);
        nMessageType = static_cast<int>(type);
        nVisibleImages = 0;
        gtk_container_forall(GTK_CONTAINER(pBox), CountImages, &nVisibleImages);
        for (int nResponse : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_CLOSE, GTK_RESPONSE_YES,
                              GTK_RESPONSE_NO, GTK_RESPONSE_APPLY, GTK_RESPONSE_HELP}) {
            if (gtk_dialog_get_widget_for_response(GTK_DIALOG(pBox), nResponse) != nullptr) {
                responses.push_back(nResponse);
            }
        }
    }

    static Window BoxWindow(GtkWidget* pBox) { return GDK_WINDOW_XID(gtk_widget_get_window(pBox)); }

    // Steps through the user's part, one look every 10 ms; each step goes on once what the step
    // before sent has arrived. A box that never ends is ended after a while, so that the test
    // fails instead of hanging.
    void Look()
    {
        GtkWidget* pBox = ShownMessageBox();
        const wxPoint ptDialog = m_dialog.GetScreenPosition() + wxPoint(20, 20);  // the banner
        ++m_nLooks;
        switch (m_step) {
        case Step::Wait:
            if (pBox != nullptr) {
                Record(pBox);
                wxUIActionSimulator().MouseMove(ptDialog);
                m_step = Step::ClickDialog;
            }
            break;
        case Step::ClickDialog:
            if (pBox != nullptr && wxGetMousePosition() == ptDialog) {
                wxUIActionSimulator().MouseClick();
                m_nClickedAt = m_nLooks;
                m_step = Step::Restacked;
            }
            break;
        case Step::Restacked:
            // A window manager raises what is clicked as the click arrives; 200 ms is ample.
            if (pBox != nullptr && m_nLooks - m_nClickedAt >= 20) {
                XSync(m_pDisplay, False);
                auto* pDialogWidget = static_cast<GtkWidget*>(m_dialog.GetHandle());
                bAboveAfterDialogClick =
                    StackingIndex(m_pDisplay, BoxWindow(pBox)) >
                    StackingIndex(m_pDisplay, GDK_WINDOW_XID(gtk_widget_get_window(pDialogWidget)));
                GtkWidget* pOk = gtk_dialog_get_widget_for_response(GTK_DIALOG(pBox), GTK_RESPONSE_OK);
                if (pOk == nullptr) {
                    gtk_dialog_response(GTK_DIALOG(pBox), GTK_RESPONSE_DELETE_EVENT);
                    m_step = Step::Gone;
                    break;
                }
                m_ptOk = CentreOf(pOk);
                wxUIActionSimulator().MouseMove(m_ptOk);
                m_step = Step::ClickOk;
            }
            break;
        case Step::ClickOk:
            if (pBox != nullptr && wxGetMousePosition() == m_ptOk) {
                wxUIActionSimulator().MouseClick();
                m_step = Step::Gone;
            }
            break;
        case Step::Gone:
            if (pBox == nullptr) {
                bClosedByOk = m_nLooks < kGiveUpLooks;
                bDone = true;
                m_timer.Stop();
            }
            break;
        }
        if (pBox != nullptr && m_nLooks == kGiveUpLooks) {
            gtk_dialog_response(GTK_DIALOG(pBox), GTK_RESPONSE_DELETE_EVENT);
            m_step = Step::Gone;
        }
    }

    static constexpr int kGiveUpLooks = 1000;  // 10 s

    wxWindow& m_dialog;
    Display* m_pDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    wxTimer m_timer;
    Step m_step = Step::Wait;
    int m_nLooks = 0;
    int m_nClickedAt = 0;
    wxPoint m_ptOk;
};

TEST_F(DownloadNoLibraryTest, TheLoadersBoxStaysAboveTheDialogWithItsCaptionItsOkAndNoIcon)
{
    LoaderBoxWatcher box(*m_pDlg);

    ClickControl(IDC_DOWNLOAD);

    ASSERT_TRUE(PageBack()) << "the page did not come back after the loader's box";
    // The page can come back before the watcher's next look sees the box gone.
    PumpUntil([&] { return box.bDone; });
    ASSERT_TRUE(box.bSeen) << "no message box came on the screen";
    EXPECT_TRUE(box.bTransientForDialog)
        << "the box has no owner: a click on the disabled dialog can raise it over the box";
    EXPECT_TRUE(box.bXTransientForDialog)
        << "the window manager is not told to keep the box above the dialog";
    EXPECT_TRUE(box.bAboveAfterDialogClick) << "a click on the dialog put it over the box";
    EXPECT_EQ(box.strTitle, "Error");
    EXPECT_EQ(box.responses, std::vector<int>{GTK_RESPONSE_OK}) << "the box offers other buttons than OK";
    EXPECT_EQ(box.nMessageType, static_cast<int>(GTK_MESSAGE_OTHER)) << "the box is of a kind that GTK gives an icon";
    EXPECT_EQ(box.nVisibleImages, 0) << "the box shows an icon";
    EXPECT_TRUE(box.bClosedByOk) << "a click on OK did not end the box";
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
}

}  // namespace
