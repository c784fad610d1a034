#pragma once
// A shown table grid on a frame, editing a small table whose state the tests read back as one line of text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "graphics/dialogs/table/table_ctrl.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/toolkit_helpers.h"
#include "tests/support/window_checks.h"

namespace tabletest {

using namespace graphics;
using namespace graphics::components;

inline void setCellText(CGraphicTable& table, int column, int row, const wxString& text)
{
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
    buffer->AddParagraph(text);
    table.GetCell(column, row)->SetRichTextBuffer(buffer.get());
}

inline wxString cellText(const CGraphicTable& table, int column, int row)
{
    const wxRichTextBuffer* buffer = table.GetCell(column, row)->GetRichTextBuffer();
    return buffer ? "'" + buffer->GetText() + "'" : wxString("-");
}

// Columns with widths and visibility, rows with heights and cell texts ("-" for a cell without text), and the
// element's own place and size.
inline std::string tableState(const CGraphicTable& table)
{
    wxString out;
    for (int c = 0; c < table.GetColCount(); ++c)
        out << (c ? "," : "cols ") << table.GetCol(c)->GetWidth() << (table.GetCol(c)->IsVisible() ? "" : "h");
    for (int r = 0; r < table.GetRowCount(); ++r) {
        out << " | " << table.GetRow(r)->GetHeight() << ":";
        for (int c = 0; c < table.GetColCount(); ++c)
            out << " " << cellText(table, c, r);
    }
    const CDoublePoint topLeft = table.GetTopLeft();
    const CDoubleSize size = table.GetSize();
    out << " | at " << topLeft.x << "," << topLeft.y << " size " << size.width << "x" << size.height;
    return out.utf8_string();
}

// Three columns 30, 40 and 50 mm wide, three rows of 10 mm; texts in the first two rows' outer cells and the
// middle cell, the rest empty.
inline peru::P<CGraphicTable> makeTable(int columns = 3, int rows = 3)
{
    peru::P<CGraphicTable> table = peru::adoptPtr(new CGraphicTable());
    table->Resize(columns, rows);
    for (int c = 0; c < columns; ++c)
        table->GetCol(c)->SetSize(30 + 10 * c);
    for (int r = 0; r < rows; ++r)
        table->GetRow(r)->SetSize(10);
    if (columns >= 3 && rows >= 3) {
        setCellText(*table, 0, 0, "A0");
        setCellText(*table, 2, 0, "C0");
        setCellText(*table, 1, 1, "B1");
        setCellText(*table, 0, 2, "A2");
    }
    table->SetSize(table->GetVisibleWidth(), 10.0 * rows);
    table->SetTopLeft(10, 20);
    return table;
}

inline std::string rectText(const CDoubleRect& rect)
{
    return wxString::Format("%g,%g %gx%g", rect.x, rect.y, rect.width, rect.height).utf8_string();
}

class TableCtrlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Table", wxPoint(0, 0), wxSize(800, 600));
        ctrl =
            new CTableCtrl(peru::P<peru::IHelp>(), frame, CTableCtrl::kDefaultId, wxDefaultPosition, wxSize(780, 560));
        frame->Show();
        frame->Raise();
        // A window manager places the frame a moment after it shows: a test that turns a point of the window into one
        // of the screen and the table back again must not see it move in between.
        testsupport::settledOnScreen(*frame, false);
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
        load(makeTable());
    }
    void TearDown() override
    {
        frame->Destroy();
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }
    void load(const peru::P<CGraphicTable>& source)
    {
        ctrl->SetTable(source.get());
        ctrl->UpdateLayout();
    }
    CGraphicTable& table() { return *ctrl->GetTable(); }
    std::string state() { return tableState(table()); }
    std::string current()
    {
        const CDoublePoint at = ctrl->GetCurrentPosition();
        return wxString::Format("%g,%g", at.x, at.y).utf8_string();
    }

    void key(int code, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_shiftDown = shift;
        event.SetEventObject(ctrl);
        ctrl->GetEventHandler()->ProcessEvent(event);
    }
    void character(int code)
    {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = code;
        event.m_uniChar = code;
        event.SetEventObject(ctrl);
        ctrl->GetEventHandler()->ProcessEvent(event);
        // A letter opens the cell's editor once the key's handling is over.
        wxTheApp->ProcessPendingEvents();
    }
    // Queues the answer of the text editor that the next action opens: the step sees the shown editor, then
    // the run ends with the code. Until an editor shows, the answer waits its turn again, a bounded number of
    // times. Answers the number of editors seen.
    std::shared_ptr<int> answerTextEditor(int code, std::function<void(CEditTextDialog&)> step = {}, int tries = 200)
    {
        auto seen = std::make_shared<int>(0);
        auto answer = std::make_shared<std::function<void(int)>>();
        *answer = [seen, code, step, weak = std::weak_ptr<std::function<void(int)>>(answer)](int left) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<CEditTextDialog*>(window);
                // An editor that has ended waits for its deletion until idle time; the toolkit counts it as shown
                // again when the window manager's late word that it mapped the window arrives meanwhile.
                if (!dialog || !dialog->IsShown() || wxPendingDelete.Member(dialog))
                    continue;
                ++*seen;
                if (step)
                    step(*dialog);
                dialog->EndModal(code);
            }
            if (*seen == 0 && left > 0)
                if (auto again = weak.lock()) {
                    wxMilliSleep(5);
                    wxTheApp->CallAfter([again, left] { (*again)(left - 1); });
                }
        };
        m_answers.push_back(answer);
        wxTheApp->CallAfter([answer, tries] { (*answer)(tries); });
        return seen;
    }

    wxFrame* frame = nullptr;
    CTableCtrl* ctrl = nullptr;

private:
    std::vector<std::shared_ptr<std::function<void(int)>>> m_answers;
};

} // namespace tabletest
