// The progress bar: what it paints (read from a bitmap it paints into) and when it repaints
// (paints counted on a real window under Xvfb).
#include "controls/CTextProgressCtrl.h"
#include "ui/UiCall.h"

#include "GuiTest.h"
#include "PixelImage.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const wxColour kBar(0, 0, 0);
const wxColour kBk(255, 255, 0);
const wxColour kUntouched(255, 0, 255);  // what the target held before the paint
const wxSize kClient(100, 20);

wxColour TextColour()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
}

wxColour TextOnBarColour()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
}

// Which pixels carry ink of a text: those that differ from the fill under them.
using InkMask = std::vector<bool>;

// The bar's painting of its current state into a fresh bitmap.
wxImage Render(const CTextProgressCtrl& bar, const wxSize& size = kClient)
{
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kUntouched));
        dc.Clear();
        bar.PaintOn(dc, size);
    }
    return bitmap.ConvertToImage();
}

// The same text as the bar would centre it, drawn alone in a fresh context's default font.
InkMask ReferenceInk(const wxString& strText, const wxSize& size = kClient)
{
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetTextForeground(*wxBLACK);
        const wxSize sizeText = dc.GetTextExtent(strText);
        dc.DrawText(strText, (size.x - sizeText.x) / 2, (size.y - sizeText.y) / 2);
    }
    const wxImage image = bitmap.ConvertToImage();
    InkMask ink;
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            ink.push_back(PixelAt(image, x, y) != *wxWHITE);
        }
    }
    return ink;
}

InkMask PaintedInk(const wxImage& image, int nBarPixels)
{
    InkMask ink;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            ink.push_back(PixelAt(image, x, y) != (x < nBarPixels ? kBar : kBk));
        }
    }
    return ink;
}

int Differences(const InkMask& a, const InkMask& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

// Pixels of the painting within columns [nFromX, nToX) that are close to a colour.
int CountNear(const wxImage& image, int nFromX, int nToX, const wxColour& cr)
{
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = nFromX; x < nToX; ++x) {
            n += ColourDistance(PixelAt(image, x, y), cr) <= 40 ? 1 : 0;
        }
    }
    return n;
}

// The bar under test, counting the times it asks to be painted again. Whether a change paints
// is read from these requests, which are made at once, rather than from paints that the display
// server brings when it will: a wait for paints that do not come can only end on a timer.
class CountingProgressCtrl : public CTextProgressCtrl {
public:
    using CTextProgressCtrl::CTextProgressCtrl;

    void Refresh(bool bEraseBackground = true, const wxRect* pRect = nullptr) override
    {
        ++nInvalidations;
        bPaintDue = true;
        CTextProgressCtrl::Refresh(bEraseBackground, pRect);
    }

    int nInvalidations = 0;
    bool bPaintDue = false;  // asked for a paint that has not come yet
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pBar = new CountingProgressCtrl(m_window.Panel(), wxID_ANY, wxPoint(10, 10), wxDefaultSize,
                                       wxBORDER_NONE);
        m_pBar->SetClientSize(kClient);
        m_pBar->SetBarColour(kBar);
        m_pBar->SetBkColour(kBk);
        m_pBar->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++m_nPaints;
            m_pBar->bPaintDue = false;  // before the bar's own handler, which may ask again
            event.Skip();
        });
        m_window.Show();
        PumpUntil([this] { return m_nPaints > 0; });
    }

    // Waits until the bar has had the paint it asked for last, if any. False when it never
    // stops asking.
    bool Settle() { return PumpUntil([this] { return !m_pBar->bPaintDue; }); }

    // Whether the bar paints after fn, at least once, waiting for it as long as it takes.
    // pnWithin receives the paints that happened before fn returned.
    bool Repaints(const std::function<void()>& fn, int* pnWithin = nullptr)
    {
        Settle();
        m_nPaints = 0;
        fn();
        if (pnWithin != nullptr) {
            *pnWithin = m_nPaints;
        }
        return PumpUntil([this] { return m_nPaints > 0; });
    }

    // Whether the bar asks for no paint in fn, nor in the paints that follow it: a bar whose
    // paint asks for the next one never settles.
    bool PaintsNothing(const std::function<void()>& fn)
    {
        if (!Settle()) {
            return false;
        }
        m_pBar->nInvalidations = 0;
        fn();
        return Settle() && m_pBar->nInvalidations == 0;
    }

    TestWindow m_window{400, 200};
    CountingProgressCtrl* m_pBar = nullptr;
    int m_nPaints = 0;
};

struct PaintCase {
    const char* pszName;
    int nMin, nMax, nPos;
    int nBarPixels;        // columns in the bar colour from the left edge
    const char* pszText;   // the percentage shown
};

const PaintCase kPaintCases[] = {
    {"OneThird", 0, 3, 1, 33, "33%"},
    {"TwoThirds", 0, 3, 2, 66, "66%"},
    {"TwentyNineShowsTwentyEight", 0, 100, 29, 28, "28%"},
    {"FiftySevenShowsFiftySix", 0, 100, 57, 56, "56%"},
    {"FiftyEightShowsFiftySeven", 0, 100, 58, 57, "57%"},
    {"Empty", 0, 100, 0, 0, "0%"},
    {"Full", 0, 100, 100, 100, "100%"},
    {"BelowTheRange", 0, 100, -10, 0, "-10%"},
    {"AboveTheRange", 0, 100, 150, 100, "150%"},
    {"RangeNotFromZero", 10, 20, 15, 50, "50%"},
};

class ProgressPaintTest : public ProgressTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(ProgressPaintTest, FillsTheBarAndCentresThePercentage)
{
    const PaintCase& c = GetParam();
    m_pBar->SetRange(c.nMin, c.nMax);
    m_pBar->SetPos(c.nPos);
    m_pBar->SetShowText(true);
    const wxImage image = Render(*m_pBar);

    // Row 0 lies above the text: bar colour up to the bar's edge, background after it.
    for (int x = 0; x < kClient.x; ++x) {
        EXPECT_EQ(PixelAt(image, x, 0), x < c.nBarPixels ? kBar : kBk)
            << "column " << x << ": the bar should end after " << c.nBarPixels << " pixels";
    }

    const InkMask ink = PaintedInk(image, c.nBarPixels);
    const int nOwn = Differences(ink, ReferenceInk(c.pszText));
    EXPECT_LE(nOwn, 2) << "the text painted is not \"" << c.pszText << "\" centred";
    const int nText = std::stoi(c.pszText);
    for (int nOther : {nText - 1, nText + 1}) {
        const int nDiff = Differences(ink, ReferenceInk(wxString::Format("%d%%", nOther)));
        EXPECT_GT(nDiff, nOwn + 10) << "the text painted reads like " << nOther << "%";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPaintTest, ::testing::ValuesIn(kPaintCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

struct ColourCase {
    const char* pszName;
    int nPos;            // in 0..100 on a 100-pixel bar
    bool bOnBarColour;   // ink in the text-on-bar colour somewhere
    bool bTextColour;    // ink in the text colour somewhere
};

const ColourCase kColourCases[] = {
    {"AtZeroOnlyTheTextColour", 0, false, true},
    {"BelowTheRangeOnlyTheTextColour", -20, false, true},
    {"FullOnlyTheOnBarColour", 100, true, false},
    {"AboveTheRangeOnlyTheOnBarColour", 130, true, false},
};

class ProgressColourTest : public ProgressTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ProgressColourTest, TextTakesTheColourOfItsSide)
{
    ASSERT_GT(ColourDistance(TextColour(), TextOnBarColour()), 100);
    const ColourCase& c = GetParam();
    m_pBar->SetPos(c.nPos);
    m_pBar->SetShowText(true);
    const wxImage image = Render(*m_pBar);
    EXPECT_EQ(CountNear(image, 0, kClient.x, TextOnBarColour()) > 0, c.bOnBarColour);
    EXPECT_EQ(CountNear(image, 0, kClient.x, TextColour()) > 0, c.bTextColour);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressColourTest, ::testing::ValuesIn(kColourCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST_F(ProgressTest, GlyphOverTheBarsEdgeChangesColourThere)
{
    // "50%" centred on 100 pixels puts the middle glyph across the bar's edge at x = 50.
    m_pBar->SetPos(50);
    m_pBar->SetShowText(true);
    const wxImage image = Render(*m_pBar);
    EXPECT_GT(CountNear(image, 44, 50, TextOnBarColour()), 0) << "left half of the glyph";
    EXPECT_EQ(CountNear(image, 0, 50, TextColour()), 0) << "text colour over the bar";
    EXPECT_GT(CountNear(image, 50, 56, TextColour()), 0) << "right half of the glyph";
    EXPECT_EQ(CountNear(image, 50, kClient.x, TextOnBarColour()), 0) << "on-bar colour off the bar";
}

TEST_F(ProgressTest, NoTextUnlessSwitchedOn)
{
    m_pBar->SetPos(50);
    const wxImage image = Render(*m_pBar);
    for (int y = 0; y < kClient.y; ++y) {
        for (int x = 0; x < kClient.x; ++x) {
            ASSERT_EQ(PixelAt(image, x, y), x < 50 ? kBar : kBk) << x << "," << y;
        }
    }
}

TEST_F(ProgressTest, EmptyOrInvertedRangePaintsNothing)
{
    for (const auto& range : {std::pair<int, int>{5, 5}, std::pair<int, int>{10, 0}}) {
        m_pBar->SetRange(range.first, range.second);
        m_pBar->SetPos(5);
        m_pBar->SetShowText(true);
        const wxImage image = Render(*m_pBar);
        for (int y = 0; y < kClient.y; ++y) {
            for (int x = 0; x < kClient.x; ++x) {
                ASSERT_EQ(PixelAt(image, x, y), kUntouched)
                    << "range " << range.first << ".." << range.second << " painted at " << x << "," << y;
            }
        }
    }
}

TEST_F(ProgressTest, EmptyRangeRepaintsOnceAndThenNeverAgain)
{
    m_pBar->SetRange(3, 3);
    EXPECT_TRUE(Repaints([this] { m_pBar->SetPos(3); }));
    EXPECT_TRUE(PaintsNothing([] {})) << "the empty range keeps asking for paints";
    EXPECT_TRUE(PaintsNothing([this] { m_pBar->SetPos(7); }));
}

// A new width is painted with the window's next frame: painting at once would draw every other
// change waiting in the window too, once per pixel of the bar.
TEST_F(ProgressTest, RepaintsWithTheNextFrameOnlyWhenThePixelWidthChanges)
{
    m_pBar->SetRange(0, 1000);
    m_pBar->SetPos(0);
    m_pBar->SetShowText(true);

    // 0..9 of 1000 on 100 pixels all give a bar of 0 pixels.
    EXPECT_TRUE(PaintsNothing([this] {
        for (int nPos = 1; nPos < 10; ++nPos) {
            m_pBar->SetPos(nPos);
        }
    }));

    int nPaintsWithinSetPos = -1;
    EXPECT_TRUE(Repaints([this] { m_pBar->SetPos(10); }, &nPaintsWithinSetPos))
        << "the new width was never painted";
    EXPECT_EQ(nPaintsWithinSetPos, 0) << "SetPos forced a paint of the window";
    EXPECT_TRUE(PaintsNothing([this] { m_pBar->StepIt(); }));
    EXPECT_TRUE(Repaints([this] { m_pBar->SetPos(25); }, &nPaintsWithinSetPos));
    EXPECT_EQ(nPaintsWithinSetPos, 0);
}

// What the paint at once was for: a worker that steps the bar as fast as the user-interface
// thread carries its calls still sees the bar painted while it goes on, not only once it ends.
TEST_F(ProgressTest, AWorkerSteppingWithoutPauseSeesTheBarPaintedAsItGoes)
{
    constexpr int kSteps = 100000;  // a pixel every thousand steps on 100 pixels
    constexpr int kPaintsWanted = 3;
    m_pBar->SetRange(0, kSteps);
    m_pBar->SetPos(0);
    ASSERT_TRUE(Settle());
    m_nPaints = 0;

    // The worker reads the paints in the same carried call as its step, on the user-interface
    // thread, which counts them.
    std::atomic<bool> bDone{false};
    int nPaintsWhileStepping = 0;
    int nStepsTaken = 0;
    std::thread worker([&] {
        for (; nStepsTaken < kSteps && nPaintsWhileStepping < kPaintsWanted; ++nStepsTaken) {
            CallOnUiThread([&] {
                m_pBar->StepIt();
                nPaintsWhileStepping = m_nPaints;
            });
        }
        bDone = true;
    });
    PumpUntil([&] { return bDone.load(); }, 60000);
    worker.join();
    EXPECT_GE(nPaintsWhileStepping, kPaintsWanted)
        << "the bar stood still for all " << nStepsTaken << " steps of the worker";
}

TEST_F(ProgressTest, RepaintsAfterASizeChangeEvenAtTheSameWidth)
{
    m_pBar->SetPos(50);  // 50 of 100 pixels
    m_pBar->SetClientSize(wxSize(200, kClient.y));
    ASSERT_TRUE(PumpUntil([this] { return m_pBar->GetClientSize().x == 200; }));
    EXPECT_TRUE(Repaints([this] { m_pBar->SetPos(25); })) << "25 of 200 pixels is 50 pixels again";
    EXPECT_TRUE(PaintsNothing([this] { m_pBar->SetPos(25); }));
}

TEST_F(ProgressTest, ShowTextRepaintsLaterAndOnlyWhenItChanges)
{
    EXPECT_TRUE(PaintsNothing([this] { m_pBar->SetShowText(false); }));
    int nPaintsWithinCall = -1;
    EXPECT_TRUE(Repaints([this] { m_pBar->SetShowText(true); }, &nPaintsWithinCall));
    EXPECT_EQ(nPaintsWithinCall, 0) << "switching the text should only invalidate";
    EXPECT_TRUE(PaintsNothing([this] { m_pBar->SetShowText(true); }));
}

TEST_F(ProgressTest, SettersRepaintNothing)
{
    EXPECT_TRUE(PaintsNothing([this] {
        m_pBar->SetRange(0, 7);
        m_pBar->SetStep(3);
        m_pBar->SetBarColour(*wxRED);
        m_pBar->SetBkColour(*wxGREEN);
    }));
}

TEST_F(ProgressTest, StepItMovesByTheStepAndTheSettersGiveTheOldValue)
{
    EXPECT_EQ(m_pBar->SetStep(5), 1);
    EXPECT_EQ(m_pBar->SetPos(10), 0);
    EXPECT_EQ(m_pBar->StepIt(), 10);
    EXPECT_EQ(m_pBar->SetStep(-2), 5);
    EXPECT_EQ(m_pBar->StepIt(), 15);
    EXPECT_EQ(m_pBar->SetPos(0), 13);
}

TEST(ProgressWithoutWindow, SetPosReturnsMinusOneAndStoresNothing)
{
    TestWindow window;
    auto* pBar = new CTextProgressCtrl;
    pBar->SetStep(4);  // the setters work before the window exists
    EXPECT_EQ(pBar->SetPos(40), -1);
    EXPECT_EQ(pBar->StepIt(), -1);

    ASSERT_TRUE(pBar->Create(window.Panel(), wxID_ANY));  // the window owns it from here on
    EXPECT_EQ(pBar->StepIt(), 0) << "the position moved before the window existed";
    EXPECT_EQ(pBar->SetPos(1), 4);
}

TEST(ProgressWithoutWindow, DefaultColoursComeFromTheSystem)
{
    TestWindow window;
    auto* pBar = new CTextProgressCtrl(window.Panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    pBar->SetPos(50);
    const wxImage image = Render(*pBar);
    EXPECT_EQ(PixelAt(image, 10, 0), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    EXPECT_EQ(PixelAt(image, 90, 0), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

}  // namespace
