// The main dialog on screen: what the first display shows, page switching by the tabs, the
// data exchange, the address fields' editing, Upload, Enter and Esc, and workers reaching the
// dialog through the user-interface thread, also while it closes.
#include "app/AppMessageBox.h"
#include "app/CKX905Dlg.h"
#include "app/DialogTemplate.h"
#include "app/DialogViews.h"
#include "app/ResourceIds.h"
#include "VersionCaption.h"
#include "ui/UiCall.h"

#include "DialogFixture.h"
#include "GuiTest.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The page groups as the page switching shows them.
const std::set<int> kShared = {IDC_TAB, IDC_PROGRESS, IDC_PROGRESS_LABEL, IDC_TIME_LABEL};
// The Download page's own controls as every switch to it shows them: IDC_DOWNLOAD is added by each
// test that expects it, since Stop takes its place while a download runs, and CH and the channel
// list are left out, since they show only with SPI Flash chosen.
const std::set<int> kDownloadAlways = {IDC_DOWNLOAD_PATH, IDC_DOWNLOAD_OPEN, IDC_NOR_FLASH,
                                       IDC_NAND_FLASH,    IDC_SPI_FLASH,     IDC_ADDRESS_LABEL,
                                       IDC_DOWNLOAD_ADDRESS, IDC_DOWNLOAD_LOG, IDC_VERIFY};
// The Upload page as it shows without SPI Flash chosen on it.
const std::set<int> kUploadAlways = {IDC_RECORD_PATH,      IDC_RECORD_OPEN,       IDC_UPLOAD,
                                     IDC_UPLOAD_NOR_FLASH, IDC_UPLOAD_NAND_FLASH, IDC_UPLOAD_SPI_FLASH,
                                     IDC_START_ADDRESS_LABEL, IDC_UPLOAD_START,  IDC_END_ADDRESS_LABEL,
                                     IDC_UPLOAD_END,       IDC_UPLOAD_LOG,        IDC_UPLOAD_VERIFY};
// Shown with the Upload page only while the Upload page's own SPI flag is set, whatever the
// Download page has chosen.
const std::set<int> kUploadSpi = {IDC_UPLOAD_CHANNEL_LABEL, IDC_UPLOAD_DEVICE_LABEL, IDC_UPLOAD_DEVICE,
                                  IDC_UPLOAD_CHANNEL};
const std::set<int> kAdpcmPage = {IDC_ADPCM_LIST, IDC_ADPCM_ADD, IDC_ADPCM_REMOVE, IDC_CONVERT,
                                  IDC_AUTO_MOVE_TO_FILESYSTEM, IDC_ADPCM, IDC_ADPCM_LOG};
const std::set<int> kFileSystemPage = {IDC_FILESYSTEM_LIST, IDC_FILESYSTEM_ADD, IDC_FILESYSTEM_REMOVE,
                                       IDC_CREATE,          IDC_AUTO_MOVE,      IDC_OFFSET_LABEL,
                                       IDC_IMAGE_OFFSET,    IDC_FILE_LABEL,     IDC_IMAGE_PATH,
                                       IDC_IMAGE_OPEN,      IDC_FILESYSTEM_LOG};

// Merges the groups into one set; an id in two groups appears once, so Union({kShared,
// {IDC_DOWNLOAD}}) holds five ids.
std::set<int> Union(std::initializer_list<std::set<int>> sets)
{
    std::set<int> result;
    for (const auto& s : sets) {
        result.insert(s.begin(), s.end());
    }
    return result;
}

// The dialog tests compare whole sets of shown controls, so a control shown by mistake fails a
// test as surely as one that is missing.
class DialogTest : public DialogFixture {
protected:
    // The ids of the template's controls that are shown, the banner left out.
    std::set<int> ShownIds() const
    {
        // Walks the dialog template rather than the dialog's children, so the sets name only
        // controls the template declares; items with IDC_STATIC are skipped, and each other id is
        // expected to find a control the dialog built.
        std::set<int> shown;
        size_t nCount = 0;
        const DlgItemTemplate* pItems = Kx905DialogItems(nCount);
        for (size_t i = 0; i < nCount; ++i) {
            if (pItems[i].nId != IDC_STATIC && Ctrl(pItems[i].nId)->IsShown()) {
                shown.insert(pItems[i].nId);
            }
        }
        return shown;
    }
};

// Set equality: an extra control shown, such as CH with the channel list, fails as a missing one
// does. The size is given in dialog units and converted, so it holds at any font size.
TEST_F(DialogTest, FirstDisplayShowsTheDownloadPageOnly)
{
    EXPECT_EQ(ShownIds(), Union({kShared, kDownloadAlways, {IDC_DOWNLOAD}}))
        << "the first display shows another set of controls (CH and the channel list must be hidden)";
    EXPECT_EQ(m_pDlg->GetTitle(), VersionCaption());
    // 180 by 283 dialog units, turned into pixels by the dialog's own font.
    EXPECT_EQ(m_pDlg->GetClientSize(), m_pDlg->ConvertDialogToPixels(wxSize(180, 283)));
    EXPECT_FALSE(m_pDlg->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(m_pDlg->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_TRUE(m_pDlg->m_hIcon.IsOk()) << "the dialog has no icon of its own";
    EXPECT_EQ(m_pDlg->m_hIcon.GetWidth(), 32);
}

TEST_F(DialogTest, FirstDisplayHoldsTheDefaults)
{
    // The focus is only given once the dialog is on the screen, so the dialog is shown before it
    // is asked for.
    ShowModeless();
    EXPECT_EQ(wxWindow::FindFocus(), Ctrl(IDC_DOWNLOAD_PATH)) << "the Download path field has no focus";

    // The two pages start with different flash types: NOR on Download, NAND on Upload.
    const std::vector<std::pair<int, bool>> checks = {
        {IDC_NOR_FLASH, true},         {IDC_NAND_FLASH, false},       {IDC_SPI_FLASH, false},
        {IDC_UPLOAD_NOR_FLASH, false}, {IDC_UPLOAD_NAND_FLASH, true}, {IDC_UPLOAD_SPI_FLASH, false},
    };
    for (const auto& [nId, bChecked] : checks) {
        EXPECT_EQ(CtrlAs<wxRadioButton>(nId)->GetValue(), bChecked) << "radio button " << nId;
    }
    for (const int nId : {IDC_AUTO_MOVE_TO_FILESYSTEM, IDC_ADPCM, IDC_AUTO_MOVE, IDC_VERIFY, IDC_UPLOAD_VERIFY}) {
        EXPECT_TRUE(CtrlAs<wxCheckBox>(nId)->GetValue()) << "option box " << nId << " is not set";
    }
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0 Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:00");
    EXPECT_EQ(m_pDlg->m_ctrlDownloadAddress.GetValue(), "0x0000C000");
    EXPECT_EQ(m_pDlg->m_ctrlUploadStart.GetValue(), "0x00020000");
    EXPECT_EQ(m_pDlg->m_ctrlUploadEnd.GetValue(), "0x00120000");
    EXPECT_EQ(m_pDlg->m_ctrlImageOffset.GetValue(), "0x00000000");

    // An assertion, because the loop below reads four tab texts.
    ASSERT_EQ(m_pDlg->m_ctrlTab.GetItemCount(), 4);
    const char* const tabs[] = {"Download", "Upload", "ADPCM", "FileSystem"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_pDlg->m_ctrlTab.GetItemText(i), tabs[i]);
    }
    const wxArrayString devices = m_pDlg->m_ctrlUploadDeviceCombo.GetStrings();
    EXPECT_EQ(std::vector<wxString>(devices.begin(), devices.end()),
              (std::vector<wxString>{"AT25080", "AT26F004", "M45PE10", "SST25VF040A", "W25X32"}))
        << "the device list does not offer the parts in sorted order";
    // Both channel lists, Download's and Upload's, offer the same two entries and start with none
    // chosen.
    for (wxComboBox* pCombo : {&m_pDlg->m_ctrlChannelCombo, &m_pDlg->m_ctrlUploadSpiChannelCombo}) {
        const wxArrayString channels = pCombo->GetStrings();
        EXPECT_EQ(std::vector<wxString>(channels.begin(), channels.end()), (std::vector<wxString>{"CH0", "CH1"}));
        EXPECT_EQ(pCombo->GetSelection(), wxNOT_FOUND) << "a channel is chosen before the user chose one";
    }
    EXPECT_EQ(m_pDlg->m_ctrlUploadDeviceCombo.GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pDlg->m_ctrlAdpcmList.GetColumnCount(), 2);
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetColumnCount(), 2);
}

TEST_F(DialogTest, ClickedTabsShowTheirPagesOverTheTabControl)
{
    ShowModeless();
    // Download comes last, so the clicks below land on the Download page's controls.
    const struct {
        Page nTab;
        std::set<int> shown;
    } pages[] = {
        {kPageUpload, Union({kShared, kUploadAlways})},
        {kPageAdpcm, Union({kShared, kAdpcmPage})},
        {kPageFileSystem, Union({kShared, kFileSystemPage})},
        {kPageDownload, Union({kShared, kDownloadAlways, {IDC_DOWNLOAD}})},
    };
    for (const auto& page : pages) {
        ClickTab(page.nTab);
        EXPECT_EQ(ShownIds(), page.shown) << "page " << page.nTab << " shows another set of controls";
        EXPECT_EQ(m_pDlg->m_ctrlTab.GetCurSel(), page.nTab);
    }

    // The page controls lie over the tab control's page area and take the mouse and the keys.
    ClickControl(IDC_VERIFY);
    EXPECT_FALSE(CtrlAs<wxCheckBox>(IDC_VERIFY)->GetValue()) << "a click on Verify did not reach it";
    ClickControl(IDC_DOWNLOAD_PATH);
    EXPECT_EQ(wxWindow::FindFocus(), Ctrl(IDC_DOWNLOAD_PATH));
    Type("abc");
    EXPECT_EQ(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue(), "abc") << "typing did not reach the path field";
}

// The flags are set on the members and written to the controls, as the handlers do, so what is
// tested is the page switch alone.
TEST_F(DialogTest, SpiControlsFollowTheirFlagAcrossTabChanges)
{
    ShowModeless();
    // What the flash-type handlers leave behind after a click on SPI Flash.
    m_pDlg->m_bSpiFlash = 1;
    m_pDlg->m_bNorFlash = 0;
    m_pDlg->UpdateData(false);
    ClickTab(kPageUpload);
    // The Upload page follows its own flag, not the Download page's SPI choice.
    EXPECT_EQ(ShownIds(), Union({kShared, kUploadAlways})) << "the Upload page shows SPI controls without SPI";
    ClickTab(kPageDownload);
    EXPECT_TRUE(Ctrl(IDC_CHANNEL)->IsShown() && Ctrl(IDC_CHANNEL_LABEL)->IsShown())
        << "the channel list and CH are hidden on coming back with SPI chosen";

    // Set without an exchange: the page switch reads the member, not the radio button.
    m_pDlg->m_bUploadSpiFlash = 1;
    ClickTab(kPageUpload);
    EXPECT_EQ(ShownIds(), Union({kShared, kUploadAlways, kUploadSpi}));
    m_pDlg->m_bUploadSpiFlash = 0;
    // A detour through another page, so that Upload is shown afresh and reads the cleared flag.
    ClickTab(kPageAdpcm);
    ClickTab(kPageUpload);
    EXPECT_EQ(ShownIds(), Union({kShared, kUploadAlways})) << "the SPI lists stay after NAND was chosen";
}

TEST_F(DialogTest, StopKeepsThePlaceOfDownloadAcrossTabChanges)
{
    ShowModeless();
    // Set directly, as a running download leaves it; the page switch reads it on each change.
    m_pDlg->m_bDownloading = true;
    ClickTab(kPageFileSystem);
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
    EXPECT_FALSE(Ctrl(IDC_DOWNLOAD)->IsShown());
    ClickTab(kPageDownload);
    EXPECT_TRUE(Ctrl(IDC_STOP)->IsShown()) << "Stop is not shown while a download runs";
    EXPECT_FALSE(Ctrl(IDC_DOWNLOAD)->IsShown()) << "Download is shown while a download runs";
    // Stop stands where Download stood, so the button seems to change its face in place.
    EXPECT_EQ(Ctrl(IDC_STOP)->GetRect(), Ctrl(IDC_DOWNLOAD)->GetRect());

    m_pDlg->m_bDownloading = false;
    ClickTab(kPageUpload);
    ClickTab(kPageDownload);
    EXPECT_TRUE(Ctrl(IDC_DOWNLOAD)->IsShown());
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
}

TEST_F(DialogTest, PageNumberOutOfRangeChangesNothing)
{
    // IsShown reads each control's own flag, so the page groups can be compared before the dialog
    // is on the screen.
    const std::set<int> before = ShownIds();
    m_pDlg->ShowPage(4);
    m_pDlg->ShowPage(-1);
    EXPECT_EQ(ShownIds(), before);
}

TEST_F(DialogTest, TypedPathReachesItsMemberOnlyByAnExchangeFromTheControls)
{
    auto* pPath = CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH);
    m_pDlg->m_strDownloadPath = "/data/old.bin";
    m_pDlg->UpdateData(false);
    // ChangeValue sends no change event, so the typed text reaches no member until an exchange
    // from the controls.
    pPath->ChangeValue("/data/typed.bin");
    // An exchange to the controls writes the member back over the unexchanged typing.
    m_pDlg->UpdateData(false);
    EXPECT_EQ(pPath->GetValue(), "/data/old.bin") << "an exchange to the controls kept the typing";

    pPath->ChangeValue("/data/typed.bin");
    CtrlAs<wxTextCtrl>(IDC_IMAGE_PATH)->ChangeValue("/data/sfs.bin");
    CtrlAs<wxTextCtrl>(IDC_RECORD_PATH)->ChangeValue("/data/record.bin");
    m_pDlg->UpdateData(true);
    EXPECT_EQ(m_pDlg->m_strDownloadPath, "/data/typed.bin");
    EXPECT_EQ(m_pDlg->m_strImagePath, "/data/sfs.bin");
    EXPECT_EQ(m_pDlg->m_strRecordPath, "/data/record.bin");
}

TEST_F(DialogTest, LabelsShowTheirTextOfTheLastExchangeFromTheControls)
{
    // Takes the labels' first texts into their members; later exchanges to the controls write
    // those back.
    m_pDlg->UpdateData(true);
    // Set on the control alone, so the next exchange to the controls replaces it with the member's
    // text.
    m_pDlg->m_ctrlProgressLabel.SetLabel("128 / 292 Kbyte");  // a worker's write
    m_pDlg->m_ctrlTimeLabel.SetLabel(" 1:05");
    m_pDlg->UpdateData(false);
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0 Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:00");

    // Whatever text the label holds at an exchange from the controls becomes the member's, and
    // that is what later exchanges to the controls restore.
    m_pDlg->m_ctrlProgressLabel.SetLabel("0 / 0Kbyte");
    m_pDlg->UpdateData(true);
    EXPECT_EQ(m_pDlg->m_strProgressLabel, "0 / 0Kbyte");
    m_pDlg->m_ctrlProgressLabel.SetLabel("1 / 2 File");
    m_pDlg->UpdateData(false);
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0Kbyte");
}

TEST_F(DialogTest, ExchangeLeavesLogPanesAndAddressFieldsAlone)
{
    // The log pane and address field are not in the exchange, so a round trip in both directions
    // must leave them as they were.
    m_pDlg->m_ctrlDownloadLog.Append("Func: Download\r\n");
    m_pDlg->m_ctrlDownloadAddress.ChangeValue("0x12345678");
    m_pDlg->UpdateData(false);
    m_pDlg->UpdateData(true);
    m_pDlg->UpdateData(false);
    EXPECT_EQ(m_pDlg->m_ctrlDownloadLog.GetValue(), "Func: Download\r\n") << "an exchange changed a log pane";
    EXPECT_EQ(m_pDlg->m_ctrlDownloadAddress.GetValue(), "0x12345678") << "an exchange changed an address field";
}

TEST_F(DialogTest, ExchangeToTheControlsLeavesOneFlashTypeCheckedPerPage)
{
    // What the flash-type handlers do: the clicked type's flag 1, the others 0, then the
    // members written back into the controls.
    const struct {
        // Pointers to the flag members, so one loop drives both pages' three flags.
        int CKX905Dlg::*pFlags[3];
        int nIds[3];
    } pages[] = {
        {{&CKX905Dlg::m_bNorFlash, &CKX905Dlg::m_bNandFlash, &CKX905Dlg::m_bSpiFlash},
         {IDC_NOR_FLASH, IDC_NAND_FLASH, IDC_SPI_FLASH}},
        {{&CKX905Dlg::m_bUploadNorFlash, &CKX905Dlg::m_bUploadNandFlash, &CKX905Dlg::m_bUploadSpiFlash},
         {IDC_UPLOAD_NOR_FLASH, IDC_UPLOAD_NAND_FLASH, IDC_UPLOAD_SPI_FLASH}},
    };
    for (const auto& page : pages) {
        // Each type is chosen at least once, and SPI (2) twice, so switching away from it and back
        // is covered.
        for (const int nChosen : {1, 2, 0, 2}) {
            for (int i = 0; i < 3; ++i) {
                (*m_pDlg).*page.pFlags[i] = i == nChosen ? 1 : 0;
            }
            m_pDlg->UpdateData(false);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(CtrlAs<wxRadioButton>(page.nIds[i])->GetValue(), i == nChosen)
                    << "after choosing " << page.nIds[nChosen] << ", radio button " << page.nIds[i];
            }
        }
    }
}

TEST_F(DialogTest, UploadParsesBothFieldsAndChangesNothingElse)
{
    // The temporary folder gives the record file a path that surely does not exist beforehand, so
    // its absence afterwards shows Upload created nothing.
    const TempFolder folder("kx905-upload");
    ASSERT_TRUE(folder.Ok());
    const std::string strRecord = folder / "record.bin";
    m_pDlg->m_strRecordPath = strRecord;
    m_pDlg->UpdateData(false);
    m_pDlg->m_ctrlUploadLog.Append("kept\r\n");
    // A range on the bar, so a stray reset of the progress by Upload would show.
    m_pDlg->m_ctrlProgress.SetRange(0, 10);

    const struct {
        const char* pszStart;
        const char* pszEnd;
        uint32_t dwStart, dwEnd;
    } cases[] = {
        {"0x00020000", "0x00120000", 0x00020000u, 0x00120000u},
        {"0x0000A000", "0x00020000", 0x0000A000u, 0x00020000u},  // after Internal NOR Flash
        {"0x1234____", "0x0000c000", 0x1234FFFFu, 0x0000C000u},
        {"0xabcdef00", "0x00000000", 0xABCDEF00u, 0u},
    };
    for (const auto& c : cases) {
        m_pDlg->m_ctrlUploadStart.ChangeValue(c.pszStart);
        m_pDlg->m_ctrlUploadEnd.ChangeValue(c.pszEnd);
        // Press sends the button's event straight to its handler, so Upload runs without the
        // dialog on the screen.
        Press(IDC_UPLOAD);
        EXPECT_EQ(m_pDlg->m_dwUploadStart, c.dwStart) << c.pszStart;
        EXPECT_EQ(m_pDlg->m_dwUploadEnd, c.dwEnd) << c.pszEnd;
    }
    EXPECT_NE(access(strRecord.c_str(), F_OK), 0) << "Upload created the record file";
    EXPECT_EQ(m_pDlg->m_ctrlUploadLog.GetValue(), "kept\r\n") << "Upload wrote into the Upload log";
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 0 Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:00");
    // The field keeps the last case's text as typed, lower case and all.
    EXPECT_EQ(m_pDlg->m_ctrlUploadStart.GetValue(), "0xabcdef00") << "Upload changed its own field";
}

TEST_F(DialogTest, AddressFieldTakesOnlyHexDigitsAndKeepsItsTenCharacters)
{
    ShowModeless();
    CXTMaskEdit& field = m_pDlg->m_ctrlDownloadAddress;
    ClickControl(IDC_DOWNLOAD_ADDRESS);
    ASSERT_EQ(wxWindow::FindFocus(), &field);

    // Typing overwrites from the insertion point instead of inserting: at 0 it skips the fixed 0x,
    // so "1a" replaces the first two zeros of "0x0000C000".
    field.SetInsertionPoint(0);
    Type("1a");
    EXPECT_EQ(field.GetValue(), "0x1a00C000") << "typed digits did not land after the fixed 0x";
    // Letters beyond f, signs and spaces are dropped and the insertion point stays.
    Type("g-Z ");
    EXPECT_EQ(field.GetValue(), "0x1a00C000") << "the field took characters that are no hex digits";

    // Backspace from the end turns each digit it meets into an underscore, so the text never
    // shortens.
    field.SetInsertionPoint(10);
    Key(WXK_BACK);
    Key(WXK_BACK);
    EXPECT_EQ(field.GetValue(), "0x1a00C0__");
    field.SetInsertionPoint(2);
    Key(WXK_DELETE);
    EXPECT_EQ(field.GetValue(), "0x_a00C0__");

    // Characters 4 to 7, "00C0", go to the clipboard; their places become underscores, giving
    // "0x_a______".
    field.SetSelection(4, 8);
    Key('X', wxMOD_CONTROL);
    EXPECT_EQ(field.GetValue(), "0x_a______") << "cutting shortened the text";
    // Selecting all and deleting clears every digit place but keeps the fixed 0x.
    field.SetSelection(0, 10);
    Key(WXK_DELETE);
    EXPECT_EQ(field.GetValue(), "0x________");
    field.SetInsertionPoint(2);
    // Pasting at 2 overwrites the first four places with the cut "00C0".
    Key('V', wxMOD_CONTROL);
    EXPECT_EQ(field.GetValue(), "0x00C0____") << "the cut digits were not pasted back";

    Key('Z', wxMOD_CONTROL);
    EXPECT_EQ(field.GetValue(), "0x________") << "undo did not bring the text before the paste back";
    EXPECT_EQ(field.GetValue().length(), 10u);
}

// The three ways a user ends the dialog: Esc and the close box drop what was typed, Enter in
// the path field takes it.
enum class Ending { Esc, CloseBox, EnterInThePathField };

// One way of ending the dialog and what each must leave. The name also serves as the test's name,
// so it must be a valid identifier.
struct EndingCase {
    const char* name;
    Ending ending;
    int nResult;                // how the dialog ends
    const char* pszPath;        // the Download path the dialog holds afterwards
    const char* pszResultFailure;
    const char* pszPathFailure;
};

// Makes the test framework print a case by its name instead of its bytes.
void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Esc and the close box find the path put in by ChangeValue, which only an exchange from the
// controls could carry into the member; Enter types the path with real keys into the focused
// field.
const EndingCase kEndingCases[] = {
    {"EscEndsTheDialogWithoutAnExchange", Ending::Esc, wxID_CANCEL, "",
     "Esc did not end the program", "Esc took the typed path"},
    {"CloseBoxEndsTheDialogWithoutAnExchange", Ending::CloseBox, wxID_CANCEL, "",
     "the close box did not end the program", "the close box took the typed path"},
    {"EnterInThePathFieldEndsTheDialogAfterAnExchange", Ending::EnterInThePathField, wxID_OK, "/d.bin",
     "Enter in the path field did not end the program", "Enter ended without taking the typed path"},
};

// The ending tests run on the same fixture as the others, one test per case.
class DialogEndingTest : public DialogTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(DialogEndingTest, EndsTheDialog)
{
    const EndingCase& c = GetParam();
    // RunModal calls the lambda once the dialog is painted; a way that fails to end the dialog
    // leaves it to the fail-safe, which ends it with wxID_ABORT and so fails the result check.
    const int nResult = RunModal([this, &c] {
        switch (c.ending) {
        case Ending::Esc:
            CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue("/data/typed.bin");
            Key(WXK_ESCAPE);
            break;
        case Ending::CloseBox:
            CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue("/data/typed.bin");
            m_pDlg->Close();
            break;
        case Ending::EnterInThePathField:
            FocusOn(IDC_DOWNLOAD_PATH);
            Type("/d.bin");
            Key(WXK_RETURN);
            break;
        }
    });
    EXPECT_EQ(nResult, c.nResult) << c.pszResultFailure;
    EXPECT_EQ(m_pDlg->m_strDownloadPath, c.pszPath) << c.pszPathFailure;
}

// Names each instance after its case instead of by its index.
INSTANTIATE_TEST_SUITE_P(Ways, DialogEndingTest, ::testing::ValuesIn(kEndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

TEST_F(DialogTest, EnterOnAFocusedButtonPressesItAndLogPanesSwallowEnterAndEsc)
{
    bool bStillRunning = false;
    const int nResult = RunModal([&] {
        ClickTab(kPageUpload);
        // A start address that differs from the default, so that only a press of Upload moves it
        // into m_dwUploadStart.
        m_pDlg->m_ctrlUploadStart.ChangeValue("0x0000A000");
        FocusOn(IDC_UPLOAD);
        // Enter on a focused button presses that button instead of ending the dialog.
        Key(WXK_RETURN);

        FocusOn(IDC_UPLOAD_LOG);
        Key(WXK_RETURN);
        Key(WXK_ESCAPE);
        // Read before the dialog is ended, since after EndModal it would no longer be modal.
        bStillRunning = m_pDlg->IsModal() && m_pDlg->IsShown();
        // wxID_IGNORE sets this ending apart from Esc's wxID_CANCEL and the fail-safe's
        // wxID_ABORT.
        m_pDlg->EndModal(wxID_IGNORE);
    });
    EXPECT_EQ(m_pDlg->m_dwUploadStart, 0x0000A000u) << "Enter on the focused Upload button did not press it";
    EXPECT_TRUE(bStillRunning) << "Enter or Esc in a log pane ended the program";
    EXPECT_EQ(nResult, wxID_IGNORE);
}

TEST_F(DialogTest, WorkerMessageBoxesAreApplicationBoxesOverTheDialog)
{
    ShowModeless();
    DialogDownloadView view(*m_pDlg);
    // The first answer is Yes; the worker switches it to No before the second question, so both
    // answers of AskYesNo are tested.
    BoxRecorder boxes(wxID_YES);
    bool bYes = false;
    OnWorker([&] {
        view.ShowMessage("KX905 USB Not Connect");
        bYes = view.AskYesNo("Download Time: 3 sec\r\n");
        boxes.m_nAnswer = wxID_NO;
        EXPECT_FALSE(view.AskYesNo("Download Time: 3 sec\r\n"));
        view.ShowLoaderError("libFerrolink.so, failed with error 2: No such file");
    });
    EXPECT_TRUE(bYes);
    // A message, two questions and the loader's error: four boxes, in the order the worker showed
    // them.
    ASSERT_EQ(boxes.m_boxes.size(), 4u);

    // The program's name is its file's name without extension: here the test binary's.
    EXPECT_EQ(wxTheApp->GetAppName(), "app_dialog_test");
    const auto& message = boxes.m_boxes[0];
    EXPECT_EQ(message.strCaption, "app_dialog_test");
    EXPECT_EQ(message.strText, "KX905 USB Not Connect");
    EXPECT_EQ(message.pParent, m_pDlg.get()) << "the box is not modal over the dialog";
    EXPECT_TRUE((message.nStyle & wxOK) && (message.nStyle & wxICON_EXCLAMATION));
    EXPECT_TRUE(message.bOnUiThread) << "a worker showed a box on its own thread";
    const auto& question = boxes.m_boxes[1];
    EXPECT_EQ(question.strCaption, "app_dialog_test");
    EXPECT_TRUE((question.nStyle & wxYES_NO) == wxYES_NO && (question.nStyle & wxICON_QUESTION));
    EXPECT_EQ(question.pParent, m_pDlg.get());
    // The second question is only checked by its answer above; the loader's box is the fourth.
    const auto& loader = boxes.m_boxes[3];
    EXPECT_EQ(loader.strCaption, "Error");
    EXPECT_EQ(loader.pParent, m_pDlg.get()) << "the loader's box can fall behind the dialog it blocks";
    EXPECT_TRUE(loader.nStyle & wxICON_NONE) << "the loader's box shows an icon";
}

TEST_F(DialogTest, WorkerCallsReachTheControlsOnTheUserInterfaceThread)
{
    ShowModeless();
    DialogDownloadView view(*m_pDlg);
    // Each call is made from another thread; OnWorker keeps serving them until the worker ends, so
    // by the checks all of them have reached the controls.
    OnWorker([&] {
        view.SetProgressRange(0, 3);
        view.SetProgressStep(1);
        view.SetProgress(0);
        view.StepProgress();
        view.ShowPercentage(true);
        view.ShowAmount("128 / 292 Kbyte");
        view.ShowElapsed(" 1:05");
        view.Log("Func: Download\r\n");
        view.Started();
    });
    // After SetProgress(0) and one step of 1 the bar stands at 1; the test reads that from what
    // SetPos returns.
    EXPECT_EQ(m_pDlg->m_ctrlProgress.SetPos(0), 1) << "StepIt from the worker did not reach the bar";
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "128 / 292 Kbyte");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), " 1:05");
    EXPECT_EQ(m_pDlg->m_ctrlDownloadLog.GetValue(), "Func: Download\r\n");
    // Started puts Stop in Download's place on the Download page.
    EXPECT_TRUE(Ctrl(IDC_STOP)->IsShown());
    EXPECT_FALSE(Ctrl(IDC_DOWNLOAD)->IsShown());

    // On another page the worker hides its button and shows none.
    ClickTab(kPageAdpcm);
    // Called on the ADPCM page, where neither button belongs, so Ended must hide Stop without
    // showing Download there.
    OnWorker([&] { view.Ended(m_pDlg->m_bDownloading); });
    EXPECT_FALSE(Ctrl(IDC_DOWNLOAD)->IsShown()) << "the Download button shows on the ADPCM page";
    EXPECT_FALSE(Ctrl(IDC_STOP)->IsShown());
    // Back on the Download page the switch shows Download, since the download has ended.
    ClickTab(kPageDownload);
    EXPECT_TRUE(Ctrl(IDC_DOWNLOAD)->IsShown());
}

TEST_F(DialogTest, CreateWorkerHandsTheImageToTheDownloadPage)
{
    DialogCreateView view(*m_pDlg);
    // Hands over the image and its address first; the box is cleared between the two calls so
    // Completed's exchange from the controls has a change to pick up.
    OnWorker([&] { view.HandOverImage("/data/sfs.bin", "0xabcdef00"); });
    CtrlAs<wxCheckBox>(IDC_AUTO_MOVE)->SetValue(false);
    OnWorker([&] { view.Completed(); });
    EXPECT_EQ(m_pDlg->m_strDownloadPath, "/data/sfs.bin");
    EXPECT_EQ(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue(), "/data/sfs.bin");
    EXPECT_EQ(m_pDlg->m_ctrlDownloadAddress.GetValue(), "0xabcdef00");
    // m_bAutoMove takes the box's cleared state only through an exchange from the controls, so 0
    // shows that Completed ran one.
    EXPECT_EQ(m_pDlg->m_bAutoMove, 0) << "the exchange from the controls did not run";
}

// What a Create reports of one file, as the run brackets it: the controls show all of it by the
// bracket's end, and a box in the middle comes after what the run reported before it.
TEST_F(DialogTest, AFilesReportInOneBatchReachesTheControlsInItsOrder)
{
    ShowModeless();
    ClickTab(kPageFileSystem);
    m_pDlg->m_ctrlFileSystemList.AddItem("/data/a.snd");
    m_pDlg->m_ctrlFileSystemList.AddItem("/data/b.snd");
    DialogCreateView view(*m_pDlg);
    BoxRecorder boxes;
    std::string strLogAtBox;
    long nRowsAtBox = -1;
    // Runs while the box is up, recording what the controls show at that moment, to compare with
    // what the worker had reported before the box.
    boxes.onBox = [&](const BoxRecorder::Box&) {
        strLogAtBox = m_pDlg->m_ctrlFileSystemLog.GetValue().ToStdString();
        nRowsAtBox = m_pDlg->m_ctrlFileSystemList.GetItemCount();
    };
    OnWorker([&] {
        // The rows are taken before the batch; the first one's id removes a.snd from the list.
        const std::vector<FileListRow> rows = view.Sources().TakeRows();
        view.SetProgressRange(0, 2);
        view.SetProgress(0);
        view.BeginBatch();
        view.Log(" >> a.snd Add!!\r\n");
        view.Sources().RemoveRow(rows[0].nId);
        view.StepProgress();
        view.ShowAmount("0 / 2 File");
        view.ShowElapsed("0:01");
        view.ShowMessage("Failed to open /data/b.snd");
        view.Log("after the box\r\n");
        view.EndBatch();
    });
    // The log line written before the box shows when the box comes up, though the batch has not
    // ended.
    EXPECT_EQ(strLogAtBox, " >> a.snd Add!!\r\n") << "the box came before the log line written ahead of it";
    EXPECT_EQ(nRowsAtBox, 1) << "the box came before the row removed ahead of it";
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemLog.GetValue(), " >> a.snd Add!!\r\nafter the box\r\n");
    ASSERT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 1);
    // The remaining row shows "0" in its first column and keeps b.snd's path.
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemText(0, 0), "0");
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetPath(0), "/data/b.snd");
    EXPECT_EQ(m_pDlg->m_ctrlProgress.SetPos(0), 1) << "the step did not reach the bar";
    EXPECT_EQ(m_pDlg->m_ctrlProgressLabel.GetLabel(), "0 / 2 File");
    EXPECT_EQ(m_pDlg->m_ctrlTimeLabel.GetLabel(), "0:01");
}

// A worker that keeps calling the dialog, as a download does block after block, until the
// stop flag asks it to stop. It gives up only long after anything the test waits for, so that a
// dialog that never asks shows as a worker that never saw the stop rather than as a test that
// never ends.
std::atomic<int> g_nWorkerCalls{0};
// Shared through atomics, since the worker receives only the dialog's pointer and runs on its own
// thread while the test reads these.
std::atomic<bool> g_bWorkerSawStop{false};

// Runs as a worker of the dialog: it calls the dialog in a loop and checks the stop flag before
// each round; the one call after the loop reaches the dialog while it is closing.
unsigned BusyWorker(void* pParam)
{
    auto& dlg = *static_cast<CKX905Dlg*>(pParam);
    DialogDownloadView view(dlg);
    // Six times the usual wait, so the deadline ends the loop only long after the test has given
    // up waiting for the stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(6 * kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (dlg.m_nStopFlag.load() != 0) {
            g_bWorkerSawStop = true;
            break;
        }
        view.ShowAmount("1 / 2 Kbyte");
        view.SetProgress(g_nWorkerCalls.load() % 100);
        view.Log("x");
        ++g_nWorkerCalls;
    }
    view.ShowElapsed("0:00");
    return 0;
}

// The dialog is closed with Esc while the worker is still calling it; the closing has to ask the
// worker to stop and keep serving its calls until it ends.
TEST_F(DialogTest, ClosingWhileAWorkerCallsTheDialogNeitherCrashesNorHangs)
{
    g_nWorkerCalls = 0;
    g_bWorkerSawStop = false;
    const int nResult = RunModal([this] {
        ASSERT_TRUE(m_pDlg->BeginWorker(BusyWorker));
        // More than 20 calls show the worker is well inside its loop, and being served, when Esc
        // arrives.
        EXPECT_TRUE(PumpUntil([] { return g_nWorkerCalls.load() > 20; })) << "the worker's calls were not served";
        Key(WXK_ESCAPE);
    });
    EXPECT_EQ(nResult, wxID_CANCEL);
    // Anything else waiting for the user-interface thread, user input among it, waits until
    // the dialog is gone.
    bool bOtherEventRan = false;
    // Queued before the dialog is destroyed; it must wait until the destruction, which serves only
    // the worker's calls, is over.
    wxTheApp->CallAfter([&] { bOtherEventRan = true; });
    m_pDlg.reset();  // waits for the worker, serving its calls
    EXPECT_TRUE(g_bWorkerSawStop) << "closing did not ask the running worker to stop";
    EXPECT_GT(g_nWorkerCalls.load(), 20);
    EXPECT_FALSE(bOtherEventRan) << "the closing dialog handled more than its workers' calls";
    // Once the dialog is gone, the queued call runs at the next handling of events.
    EXPECT_TRUE(PumpUntil([&] { return bOtherEventRan; }));
    // A fresh dialog, because TearDown reads m_pDlg and would otherwise find it empty.
    m_pDlg = std::make_unique<CKX905Dlg>();
}

}  // namespace
