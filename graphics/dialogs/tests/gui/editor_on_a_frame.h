#pragma once
// A graphic editor on a shown frame with an empty 200 x 150 document, whose commands the element dialogs' cases run
// as the editor's menu would; each case adds and selects the element it edits.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor.h"

namespace graphics::components {

class CCommandSlotEditor : public CEditor
{
public:
    using CEditor::CEditor;
    using CEditor::RunCommand;
};

class EditorOnAFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(500, 400));
        auto* panel = new wxPanel(frame);
        editor = new CCommandSlotEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        frame->Show();
        DispatchPendingEvents();
        document = CGraphicDocument::Create();
        document->SetContentBox(CDoubleRect(0, 0, 200, 150));
        editor->SetDocument(document);
    }
    void TearDown() override
    {
        frame->Destroy();
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Adds the element to the document and makes it the editor's only selection.
    void addSelected(const peru::P<CGraphicElement>& element)
    {
        document->AddElement(element);
        editor->ClearSelection(false);
        editor->AddToSelection(element, true);
    }

    wxFrame* frame = nullptr;
    CCommandSlotEditor* editor = nullptr;
    peru::P<CGraphicDocument> document;
};

} // namespace graphics::components
