// The Download, Stop, Convert and Create buttons of the real dialog, end to end: each click
// starts its worker, which runs the real download, conversion or image build and reports
// through the dialog's controls. The transfer library that the download loads is the simulated
// KX905 device, beside which this test sits.
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"
#include "ui/LocaleText.h"
#include "ui/UiCall.h"

#include "DialogFixture.h"
#include "DownloadSupport.h"
#include "GuiTest.h"
#include "LogViewWatch.h"
#include "SimDeviceAccess.h"
#include "TransferGate.h"
#include "VersionCaption.h"
#include "WavFiles.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/timer.h>
#include <wx/button.h>
#include <wx/checkbox.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kTitle = VersionCaption();

// With KX905_SCREENSHOT_DIR set, saves what the screen shows of the window there as a PNG,
// taken by ImageMagick's import from the X server the test runs on.
void SaveScreenshot(wxWindow& window, const std::string& strName)
{
    const char* pszFolder = std::getenv("KX905_SCREENSHOT_DIR");
    if (pszFolder == nullptr) {
        return;
    }
    PumpUntilIdle();
    const wxRect rect = window.GetScreenRect();
    const std::string strCommand = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                   std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                   std::to_string(rect.y) + " '" + pszFolder + "/" + strName + ".png'";
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
}

std::vector<uint8_t> ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WorkerButtonsTest : public DialogFixture {
protected:
    void SetUp() override
    {
        m_pDlg->SetFileChooser(&m_chooser);
        m_device.Reset(sim::Script{});
    }

    std::string Log(const CMyOutputEdit& log) const { return log.GetValue().ToStdString(); }
    std::string SizeLabel() const { return m_pDlg->m_ctrlProgressLabel.GetLabel().ToStdString(); }
    std::string TimeLabel() const { return m_pDlg->m_ctrlTimeLabel.GetLabel().ToStdString(); }
    bool Shown(int nId) const { return Ctrl(nId)->IsShown(); }

    // Puts a path into the Download page's field, as typed, and clears Verify with a click
    // unless bVerify.
    void PrepareDownload(const std::string& strPath, bool bVerify)
    {
        CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue(strPath);
        if (!bVerify) {
            ClickControl(IDC_VERIFY);
            ASSERT_EQ(m_pDlg->m_bVerify, 0) << "the Verify box did not clear its flag";
        }
    }

    // Waits until the running download has restored the page.
    void WaitForDownloadEnd()
    {
        ASSERT_TRUE(PumpUntil([&] { return !m_pDlg->m_bDownloading.load() && Shown(IDC_DOWNLOAD); }, 2 * kWaitMs))
            << "the download did not end, or did not bring the Download button back";
    }

    sim::IDevice& m_device = LoadedSimDevice();
    ScriptedChooser m_chooser;
    ScratchFolder m_folder;
};

// The transfers of a download without verification: the magic and its answer, the request and
// its answer, then one for each block.
constexpr size_t kFirstBlockTransfer = 4;

TEST_F(WorkerButtonsTest, DownloadWritesTheFileWhileStopStandsInPlaceOfDownload)
{
    // The download waits in its first block until the running page has been looked at.
    TransferGate gate;
    sim::Script script;
    script.onTransfer = gate.HoldAt(kFirstBlockTransfer);
    m_device.Reset(script);
    const std::vector<uint8_t> data = TestPattern(300000);
    const std::string strPath = m_folder.WriteFile("data.bin", data);
    BoxRecorder boxes(wxID_YES);
    ShowModeless();
    ClickControl(IDC_NAND_FLASH);
    PrepareDownload(strPath, false);

    ClickControl(IDC_DOWNLOAD);

    ASSERT_TRUE(PumpUntil([&] { return gate.IsHeld(); })) << "the download never reached its first block";
    EXPECT_TRUE(Shown(IDC_STOP) && !Shown(IDC_DOWNLOAD))
        << "Stop did not take the place of Download while the download ran";
    EXPECT_EQ(wxWindow::FindFocus(), Ctrl(IDC_STOP))
        << "the clicked Download button went away with the focus, and Enter and Esc with it";
    SaveScreenshot(*m_pDlg, "download-running");
    gate.Release();
    WaitForDownloadEnd();
    EXPECT_FALSE(Shown(IDC_STOP));

    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nand, 0x00020000, static_cast<uint32_t>(data.size())), data)
        << "the NAND flash does not hold the file at the NAND address";
    EXPECT_TRUE(m_device.ProtocolErrors().empty());
    ASSERT_EQ(boxes.m_boxes.size(), 1u) << "boxes: " << ::testing::PrintToString(boxes.Texts());
    const std::string strAsked = boxes.Texts()[0];
    EXPECT_EQ(strAsked.rfind("Download Time: ", 0), 0u) << strAsked;
    EXPECT_TRUE((boxes.m_boxes[0].nStyle & wxYES_NO) == wxYES_NO);
    const std::vector<uint8_t> final = m_device.FinalPacket();
    ASSERT_FALSE(final.empty()) << "Yes did not send the final command";
    ASSERT_EQ(final.size(), 8u);
    EXPECT_EQ(final[0], 0x13);
    EXPECT_EQ(Hex(std::vector<uint8_t>(final.begin() + 4, final.end())),
              Hex(std::vector<uint8_t>(data.begin(), data.begin() + 4)));

    EXPECT_EQ(Log(m_pDlg->m_ctrlDownloadLog), "Func: Download\r\nFile: " + strPath +
                                                  "\r\nSize: 300000Byte\r\n" + strAsked + " = Complete =\r\n");
    EXPECT_EQ(SizeLabel(), "0 / 0Kbyte");
    EXPECT_EQ(TimeLabel(), "0:00");
    EXPECT_FALSE(m_device.IsOpen()) << "the device was left open";
    EXPECT_TRUE(IsFileFree(strPath)) << "the file was left open";
}

TEST_F(WorkerButtonsTest, StopEndsTheDownloadAtTheNextBlock)
{
    // The download waits at the start of block 1 until Stop has been clicked.
    TransferGate gate;
    sim::Script script;
    script.onTransfer = gate.HoldAt(kFirstBlockTransfer + 1);
    m_device.Reset(script);
    const std::vector<uint8_t> data = TestPattern(40 * 131072);
    const std::string strPath = m_folder.WriteFile("big.bin", data);
    BoxRecorder boxes;
    ShowModeless();
    PrepareDownload(strPath, false);

    ClickControl(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpUntil([&] { return gate.IsHeld(); })) << "the download never reached block 1";
    EXPECT_EQ(SizeLabel().rfind("128 / ", 0), 0u) << "the size label does not show block 0 sent: " << SizeLabel();
    SaveScreenshot(*m_pDlg, "download-progress");
    ClickControl(IDC_STOP);
    ASSERT_EQ(m_pDlg->m_nStopFlag.load(), 1) << "the click on Stop did not reach it";
    gate.Release();
    WaitForDownloadEnd();
    EXPECT_EQ(wxWindow::FindFocus(), Ctrl(IDC_DOWNLOAD)) << "the focus went away with the Stop button";

    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Stop, File Download!"});
    EXPECT_TRUE(m_device.StopReceived()) << "the device was not told to stop";
    EXPECT_EQ(m_device.DataBytes(), 2u * 131072) << "the download did not end at the block after Stop";
    EXPECT_EQ(m_pDlg->m_nStopFlag.load(), 0) << "the stop request was not cleared";
    EXPECT_EQ(Log(m_pDlg->m_ctrlDownloadLog),
              "Func: Download\r\nFile: " + strPath + "\r\nSize: " + std::to_string(data.size()) + "Byte\r\n");
    EXPECT_EQ(SizeLabel(), "0 / 0Kbyte");
}

TEST_F(WorkerButtonsTest, DownloadDoesNothingWhileADownloadRuns)
{
    m_pDlg->m_bDownloading = true;
    m_pDlg->m_nStopFlag = 1;
    m_pDlg->m_strDownloadPath = "/data/before.bin";
    CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue("/data/typed.bin");
    Press(IDC_DOWNLOAD);
    WaitForWorkers();
    EXPECT_EQ(m_pDlg->m_nStopFlag.load(), 1) << "a second click cleared the running download's stop";
    EXPECT_EQ(m_pDlg->m_strDownloadPath, "/data/before.bin") << "a second click took the dialog's data";
    EXPECT_TRUE(m_device.Calls().empty()) << "a second download reached the device";
    m_pDlg->m_bDownloading = false;
}

TEST_F(WorkerButtonsTest, ADownloadIsOverOnlyOnceDownloadIsBackInPlaceOfStop)
{
    // Every state between the worker's calls, as a click on Download would find it: the dialog
    // serves the worker's calls one at a time and looks at the page before each.
    const struct {
        const char* pszName;
        bool bRefuseOpen;
    } ends[] = {{"failure", true}, {"completion", false}};
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(1000));
    BoxRecorder boxes(wxID_NO);
    ShowModeless();
    for (const auto& end : ends) {
        SCOPED_TRACE(end.pszName);
        sim::Script script;
        script.bRefuseOpen = end.bRefuseOpen;
        m_device.Reset(script);
        CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue(strPath);
        std::string strBroken;
        Press(IDC_DOWNLOAD);
        ServeUiCallsUntil([&] {
            if (!m_pDlg->m_bDownloading.load() && !Shown(IDC_DOWNLOAD) && strBroken.empty()) {
                strBroken = "the download counted as over while Stop still stood in place of Download: a "
                            "click there would start a second download whose Stop then goes away";
            }
            return m_pDlg->RunningWorkers() == 0;
        });
        EXPECT_EQ(strBroken, "");
        EXPECT_TRUE(Shown(IDC_DOWNLOAD));
        EXPECT_FALSE(Shown(IDC_STOP));
    }
}

// Answers each message box with a real Return once it is on the screen and has the keyboard, as
// a user does. It looks every few milliseconds, also while the box's own loop runs. When the box
// goes, the keyboard goes back to the root window, from where no window manager here hands it
// back to the dialog: the dialog sees keys again, but never learns that it has the focus.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        m_timer.Start(10);
    }

    int Answered() const { return m_nAnswered; }

private:
    void Look()
    {
        GtkWidget* pBox = ShownMessageBox();
        if (pBox == nullptr) {
            m_bSent = false;
            return;
        }
        if (m_bSent) {
            return;
        }
        // A window manager gives the box the keyboard, which takes it from the dialog; the key
        // goes once the dialog has seen it go.
        Display* pDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        const Window box = GDK_WINDOW_XID(gtk_widget_get_window(pBox));
        Window focus = None;
        int nRevert = 0;
        XGetInputFocus(pDisplay, &focus, &nRevert);
        if (focus != box) {
            XSetInputFocus(pDisplay, box, RevertToParent, CurrentTime);
            XSync(pDisplay, False);
            return;
        }
        if (wxWindow::FindFocus() != nullptr) {
            return;
        }
        m_bSent = true;
        ++m_nAnswered;
        UserInput().SendKey(WXK_RETURN);
    }

    wxTimer m_timer;
    bool m_bSent = false;
    int m_nAnswered = 0;
};

TEST_F(WorkerButtonsTest, AfterADownloadsBoxEscStillEndsTheProgram)
{
    constexpr int kRuns = 20;
    const std::string strPath = m_folder.WriteFile("data.bin", TestPattern(1000));
    BoxAnswerer answerer;
    for (int nRun = 0; nRun < kRuns; ++nRun) {
        SCOPED_TRACE("run " + std::to_string(nRun) + (nRun % 2 == 0 ? ", failure box" : ", completion box"));
        m_pDlg = std::make_unique<CKX905Dlg>();
        sim::Script script;
        script.bRefuseOpen = nRun % 2 == 0;
        m_device.Reset(script);
        const int nAnsweredBefore = answerer.Answered();
        bool bPageBack = false;
        const int nResult = RunModal([&] {
            CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue(strPath);
            ClickControl(IDC_DOWNLOAD);
            bPageBack = PumpUntil([&] {
                return answerer.Answered() > nAnsweredBefore && m_pDlg->RunningWorkers() == 0;
            });
            m_input.SendKey(WXK_ESCAPE);
            if (!PumpUntil([&] { return !m_pDlg->IsModal(); })) {
                m_pDlg->EndModal(wxID_ABORT);
            }
        });
        ASSERT_TRUE(bPageBack) << "the download's box was not answered, or the page did not come back";
        ASSERT_EQ(nResult, wxID_CANCEL) << "Esc after the box did nothing: no widget of the dialog held the focus";
    }
}

TEST_F(WorkerButtonsTest, ClosingTheDialogStopsARunningDownloadAndWaitsForIt)
{
    // The download waits at the start of block 1 until Esc has ended the dialog. Its next call
    // of the dialog then waits for the closing dialog to serve it.
    TransferGate gate;
    sim::Script script;
    script.onTransfer = gate.HoldAt(kFirstBlockTransfer + 1);
    m_device.Reset(script);
    const std::string strPath = m_folder.WriteFile("big.bin", TestPattern(40 * 131072));
    BoxRecorder boxes;
    const int nResult = RunModal([&] {
        PrepareDownload(strPath, false);
        ClickControl(IDC_DOWNLOAD);
        EXPECT_TRUE(PumpUntil([&] { return gate.IsHeld(); })) << "the download never reached block 1";
        Key(WXK_ESCAPE);
    });
    EXPECT_EQ(nResult, wxID_CANCEL) << "Esc did not end the program while a download ran";

    gate.Release();
    m_pDlg.reset();
    EXPECT_TRUE(m_device.StopReceived()) << "closing did not stop the download";
    EXPECT_FALSE(m_device.IsOpen()) << "closing left the device open";
    EXPECT_TRUE(IsFileFree(strPath)) << "closing left the file open";
    EXPECT_TRUE(boxes.m_boxes.empty()) << "a box came up after the dialog had gone: "
                                       << ::testing::PrintToString(boxes.Texts());
    m_pDlg = std::make_unique<CKX905Dlg>();
}

// Sets the character type of the C library's locale for the life of the object.
class LocaleScope {
public:
    explicit LocaleScope(const char* pszLocale) : m_strBefore(std::setlocale(LC_CTYPE, nullptr))
    {
        m_bSet = std::setlocale(LC_CTYPE, pszLocale) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_CTYPE, m_strBefore.c_str()); }
    bool IsSet() const { return m_bSet; }

private:
    std::string m_strBefore;
    bool m_bSet = false;
};

TEST_F(WorkerButtonsTest, PathsThatAreNoTextOfTheLocaleReachTheirFilesByteForByte)
{
    const struct {
        const char* pszLocale;
        const char* pszName;       // the bytes of a file name that the locale cannot show
        const char* pszRewritten;  // what those bytes would become after a round through the field
    } cases[] = {
        {"C.UTF-8", "caf\xe9", "caf\xef\xbf\xbd"},  // a Latin-1 e-acute under UTF-8
        {"C", "caf\xc3\xa9", "caf??"},                // a UTF-8 e-acute under the C locale
    };
    BoxRecorder boxes(wxID_NO);
    ShowModeless();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLocale);
        const LocaleScope locale(c.pszLocale);
        ASSERT_TRUE(locale.IsSet());
        m_device.Reset(sim::Script{});
        const std::vector<uint8_t> data = TestPattern(5000, 7);
        const std::string strName = c.pszName;
        const std::string strPath = m_folder.WriteFile(strName + ".bin", data);
        // The file a rewritten path would name, there to be flashed by mistake.
        m_folder.WriteFile(std::string(c.pszRewritten) + ".bin", TestPattern(5000, 9));

        ClickTab(kPageDownload);
        m_chooser.answers.push_back(std::vector<std::string>{strPath});
        ClickControl(IDC_DOWNLOAD_OPEN);
        EXPECT_FALSE(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue().empty()) << "the field shows nothing";
        ClickControl(IDC_NAND_FLASH);  // an exchange from the controls and back
        EXPECT_EQ(m_pDlg->m_strDownloadPath, strPath) << "the exchange rewrote the chosen path";
        ClickControl(IDC_DOWNLOAD);
        WaitForDownloadEnd();
        EXPECT_TRUE(m_device.ReadFlash(sim::Flash::Nand, 0x00020000, static_cast<uint32_t>(data.size())) == data)
            << "another file than the chosen one went into the flash";

        ClickTab(kPageFileSystem);
        const std::string strImage = m_folder.PathOf(strName + "-sfs.bin");
        m_chooser.answers.push_back(std::vector<std::string>{strImage});
        ClickControl(IDC_IMAGE_OPEN);
        m_pDlg->m_ctrlFileSystemList.AddItem(strPath);
        ClickControl(IDC_AUTO_MOVE);  // an exchange from the controls
        ClickControl(IDC_AUTO_MOVE);
        EXPECT_EQ(m_pDlg->m_strImagePath, strImage) << "the exchange rewrote the image path";
        ClickControl(IDC_CREATE);
        WaitForWorkers();
        EXPECT_FALSE(ReadFile(strImage).empty()) << "the image was not written at the chosen path";
        EXPECT_TRUE(ReadFile(m_folder.PathOf(std::string(c.pszRewritten) + "-sfs.bin")).empty())
            << "the image was written under a rewritten name";
        EXPECT_EQ(m_pDlg->m_strDownloadPath, strImage) << "the hand-over rewrote the image path";
    }
    EXPECT_EQ(boxes.m_boxes.size(), 2u) << ::testing::PrintToString(boxes.Texts());
}

// Two short 16-bit mono WAV files in the scratch folder, listed in the ADPCM page's list.
std::vector<std::string> ListTwoWavFiles(CMyListCtrl& list, const ScratchFolder& folder)
{
    std::vector<std::string> paths;
    const std::vector<std::vector<int>> sounds = {{0, 1000, -1000, 32767, -32768, 5}, {7, 7, 7, 7}};
    for (size_t i = 0; i < sounds.size(); ++i) {
        paths.push_back(folder.PathOf("sound" + std::to_string(i) + ".wav"));
        soundtest::WriteBytes(paths.back(), soundtest::CanonicalWav(soundtest::Samples16(sounds[i])));
        list.AddItem(paths.back());
    }
    return paths;
}

std::string WithExtension(const std::string& strPath, const char* pszExtension)
{
    return strPath.substr(0, strPath.rfind('.')) + pszExtension;
}

TEST_F(WorkerButtonsTest, ConvertWithAutoMoveMovesTheOutputsIntoTheFileSystemList)
{
    const std::vector<std::string> inputs = ListTwoWavFiles(m_pDlg->m_ctrlAdpcmList, m_folder);
    ShowModeless();
    ClickTab(kPageAdpcm);

    ClickControl(IDC_CONVERT);
    WaitForWorkers();

    ASSERT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 2) << "the converted files did not reach the FileSystem list";
    EXPECT_EQ(m_pDlg->m_ctrlAdpcmList.GetItemCount(), 0) << "converted rows stayed in the ADPCM list";
    const std::vector<FileListRow> rows = m_pDlg->m_ctrlFileSystemList.TakeRows();
    ASSERT_EQ(rows.size(), 2u);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(rows[i].strPath, WithExtension(inputs[i], ".adm"));
        EXPECT_FALSE(ReadFile(rows[i].strPath).empty()) << rows[i].strPath << " was not written";
        EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemText(static_cast<long>(i), 0), std::to_string(i));
    }
    EXPECT_EQ(Log(m_pDlg->m_ctrlAdpcmLog), " >> sound0.wav  Encoded!!\r\n\r\n --> Completed!!\r\n"
                                           " >> sound1.wav  Encoded!!\r\n\r\n --> Completed!!\r\n");
    EXPECT_EQ(TimeLabel(), "0:00");
    EXPECT_EQ(m_pDlg->GetTitle(), kTitle) << "the worker's moves marked the caption";
}

TEST_F(WorkerButtonsTest, ConvertDoesNothingWhileAConversionRuns)
{
    // The first row cannot be opened: its box holds the run while Convert is clicked again.
    const std::string strMissing = m_folder.PathOf("missing.wav");
    m_pDlg->m_ctrlAdpcmList.AddItem(strMissing);
    const std::vector<std::string> inputs = ListTwoWavFiles(m_pDlg->m_ctrlAdpcmList, m_folder);
    BoxRecorder boxes;
    int nSecondClicks = 0;
    boxes.onBox = [&](const BoxRecorder::Box&) {
        if (nSecondClicks++ == 0) {
            Press(IDC_CONVERT);
        }
    };
    ShowModeless();
    ClickTab(kPageAdpcm);

    ClickControl(IDC_CONVERT);
    WaitForWorkers();

    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Can not open \"" + strMissing + "\""})
        << "the second click converted the rows again";
    std::vector<std::string> moved;
    for (const FileListRow& row : m_pDlg->m_ctrlFileSystemList.TakeRows()) {
        moved.push_back(row.strPath);
    }
    EXPECT_EQ(moved, (std::vector<std::string>{WithExtension(inputs[0], ".adm"), WithExtension(inputs[1], ".adm")}))
        << "an image made from this list would hold a sound twice";
    EXPECT_EQ(m_pDlg->m_ctrlAdpcmList.GetItemCount(), 1);

    // Once the run is over, Convert converts again.
    boxes.onBox = nullptr;
    m_pDlg->m_ctrlAdpcmList.AddItem(inputs[0]);
    ClickControl(IDC_CONVERT);
    WaitForWorkers();
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 3) << "Convert did nothing after the run";
}

TEST_F(WorkerButtonsTest, ConvertFollowsTheOptionBoxesAsClicked)
{
    const std::vector<std::string> inputs = ListTwoWavFiles(m_pDlg->m_ctrlAdpcmList, m_folder);
    ShowModeless();
    ClickTab(kPageAdpcm);
    ClickControl(IDC_ADPCM);
    ClickControl(IDC_AUTO_MOVE_TO_FILESYSTEM);

    ClickControl(IDC_CONVERT);
    WaitForWorkers();

    ASSERT_NE(Log(m_pDlg->m_ctrlAdpcmLog).find("sound1.wav"), std::string::npos) << "the conversion did not finish";
    EXPECT_EQ(m_pDlg->m_ctrlAdpcmList.GetItemCount(), 2) << "rows moved with Auto Move cleared";
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 0);
    // Raw mode: the .snd file is the WAV file's samples unchanged.
    const std::vector<uint8_t> wav = ReadFile(inputs[0]);
    EXPECT_EQ(ReadFile(WithExtension(inputs[0], ".snd")), std::vector<uint8_t>(wav.begin() + 44, wav.end()))
        << "the ADPCM box, cleared by a click, did not give raw output";
}

TEST_F(WorkerButtonsTest, CreateWritesTheImageAndHandsItToTheDownloadPage)
{
    const std::vector<uint8_t> one = TestPattern(1000, 3);
    const std::vector<uint8_t> two = TestPattern(300, 4);
    m_pDlg->m_ctrlFileSystemList.AddItem(m_folder.WriteFile("one.bin", one));
    m_pDlg->m_ctrlFileSystemList.AddItem(m_folder.WriteFile("two.snd", two));
    const std::string strImage = m_folder.PathOf("image.bin");
    BoxRecorder boxes(wxID_NO);
    ShowModeless();
    ClickTab(kPageFileSystem);
    m_chooser.answers.push_back(std::vector<std::string>{strImage});
    ClickControl(IDC_IMAGE_OPEN);
    m_pDlg->m_ctrlImageOffset.ChangeValue("0x00020000");

    ClickControl(IDC_CREATE);

    ASSERT_TRUE(
        PumpUntil([&] { return Log(m_pDlg->m_ctrlFileSystemLog).find("Completed") != std::string::npos; }))
        << "the image was not completed; boxes: " << ::testing::PrintToString(boxes.Texts());
    WaitForWorkers();
    SaveScreenshot(*m_pDlg, "create-done");
    EXPECT_TRUE(boxes.m_boxes.empty()) << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(Log(m_pDlg->m_ctrlFileSystemLog),
              " >> one.bin Add!!\r\n >> two.snd Add!!\r\n\r\n -> Completed!!\r\n");
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 0) << "Auto Move left written rows in the list";
    EXPECT_EQ(SizeLabel(), "0 / 0 File");
    EXPECT_EQ(TimeLabel(), "0:00");

    const std::vector<uint8_t> image = ReadFile(strImage);
    ASSERT_GT(image.size(), one.size() + two.size()) << "the image was not written at the chosen path";
    EXPECT_EQ(std::vector<uint8_t>(image.end() - 300, image.end()), two)
        << "the last file's data is not at the image's end";
    EXPECT_EQ(m_pDlg->m_strDownloadPath, strImage);
    EXPECT_EQ(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue(), strImage);
    EXPECT_EQ(m_pDlg->m_ctrlDownloadAddress.GetValue(), "0x00020000");
    EXPECT_EQ(m_pDlg->m_nCurTab, kPageFileSystem) << "the hand-over changed the visible page";

    // The whole road: the handed-over image goes into the NOR flash at its base address.
    ClickTab(kPageDownload);
    ClickControl(IDC_DOWNLOAD);
    WaitForDownloadEnd();
    EXPECT_EQ(m_device.ReadFlash(sim::Flash::Nor, 0x00020000, static_cast<uint32_t>(image.size())), image)
        << "the handed-over image did not reach the flash at its base address";
}

// A run that logs many lines faster than frames come, on its page: Create writes a line a file,
// Convert three.
struct LoggingRun {
    const char* name;
    Page nPage;
    int nButton;
    CMyOutputEdit CKX905Dlg::*pLog;
    // Lists the run's files and gives the number of lines the run will log.
    int (*prepare)(CKX905Dlg& dlg, const ScratchFolder& folder);
};

void PrintTo(const LoggingRun& c, std::ostream* os)
{
    *os << c.name;
}

// Enough files for a log many times the pane's height, done as fast as the disk takes them.
constexpr int kLoggedFiles = 400;

const LoggingRun kLoggingRuns[] = {
    {"Create", kPageFileSystem, IDC_CREATE, &CKX905Dlg::m_ctrlFileSystemLog,
     [](CKX905Dlg& dlg, const ScratchFolder& folder) {
         for (int i = 0; i < kLoggedFiles; ++i) {
             dlg.m_ctrlFileSystemList.AddItem(
                 folder.WriteFile("f" + std::to_string(i) + ".bin", TestPattern(64, static_cast<uint32_t>(i))));
         }
         dlg.m_strImagePath = folder.PathOf("image.bin");
         return kLoggedFiles;
     }},
    // The end of a Convert redraws the bar, the labels and the list at once.
    {"Convert", kPageAdpcm, IDC_CONVERT, &CKX905Dlg::m_ctrlAdpcmLog,
     [](CKX905Dlg& dlg, const ScratchFolder& folder) {
         for (int i = 0; i < kLoggedFiles; ++i) {
             const std::string strPath = folder.PathOf("s" + std::to_string(i) + ".wav");
             soundtest::WriteBytes(strPath, soundtest::CanonicalWav(soundtest::Samples16({i, -i, 7, 7})));
             dlg.m_ctrlAdpcmList.AddItem(strPath);
         }
         return 3 * kLoggedFiles;
     }},
};

class LogPaceTest : public WorkerButtonsTest, public ::testing::WithParamInterface<LoggingRun> {};

TEST_P(LogPaceTest, ShowsTheLastLineWholeAtEveryDraw)
{
    const LoggingRun& c = GetParam();
    const int nLines = c.prepare(*m_pDlg, m_folder);
    CMyOutputEdit& log = (*m_pDlg).*c.pLog;
    BoxRecorder boxes(wxID_NO);
    ShowModeless();
    ClickTab(c.nPage);
    ASSERT_TRUE(PumpUntilDrawn(log));
    LogViewWatch watch(log);

    ClickControl(c.nButton);
    WaitForWorkers();
    EXPECT_THAT(boxes.Texts(), ::testing::IsEmpty());
    // The frame after the run's last line, and whatever the text view still measures.
    ASSERT_TRUE(PumpUntilDrawn(log));
    ASSERT_TRUE(PumpUntilIdle());

    std::string strBehind;
    for (const LogViewWatch::Draw& draw : watch.Draws()) {
        if (draw.nLinesBehind > 0 && strBehind.size() < 400) {
            strBehind += " line " + std::to_string(draw.nEndLine) + " lay " + std::to_string(draw.nLinesBehind) +
                         " lines below the view" + (draw.bInFrame ? "," : " (painted on the spot),");
        }
    }
    EXPECT_EQ(strBehind, "") << "the log's last line was not in view at each draw";
    ASSERT_FALSE(watch.Draws().empty()) << "the pane was never drawn";
    EXPECT_GE(watch.Draws().back().nEndLine, nLines) << "the last draw did not show the whole log";
}

INSTANTIATE_TEST_SUITE_P(Runs, LogPaceTest, ::testing::ValuesIn(kLoggingRuns),
                         [](const ::testing::TestParamInfo<LoggingRun>& p) { return std::string(p.param.name); });

}  // namespace
