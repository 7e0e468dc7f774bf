// The Download button when the transfer library cannot be loaded: the loader's own box, then
// the page as it was. No libFerrolink.so lies beside this test.
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"

#include "BinaryFolder.h"
#include "DialogFixture.h"
#include "DownloadSupport.h"
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

class DownloadNoLibraryTest : public DialogFixture {};

TEST_F(DownloadNoLibraryTest, TheLoadersBoxNamesTheMissingLibraryAndThePageComesBack)
{
    ScratchFolder folder;
    const std::string strPath = folder.WriteFile("data.bin", TestPattern(4096));
    BoxRecorder boxes;
    ShowModeless();
    CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue(strPath);

    ClickControl(IDC_DOWNLOAD);

    ASSERT_TRUE(PumpUntil([&] { return !m_pDlg->m_bDownloading.load() && Ctrl(IDC_DOWNLOAD)->IsShown(); }))
        << "the page did not come back after the failed load";
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << ::testing::PrintToString(boxes.Texts());
    const BoxRecorder::Box& box = boxes.m_boxes[0];
    // glibc leaves no errno after a failed load; the loader reports ELIBACC then.
    EXPECT_EQ(box.strText, "libFerrolink.so, failed with error " + std::to_string(ELIBACC) + ": " +
                               BinaryFolder() +
                               "/libFerrolink.so: cannot open shared object file: No such file or directory");
    EXPECT_EQ(box.strCaption, "Error");
    EXPECT_EQ(box.pParent, nullptr) << "the loader's box has an owner";
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:00");
    EXPECT_EQ(m_pDlg->m_ctrlDownloadLog.GetValue(), "") << "a failed load wrote into the log";
    EXPECT_TRUE(IsFileFree(strPath));
}

}  // namespace
