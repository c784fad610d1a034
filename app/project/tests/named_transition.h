#pragma once
// A transition descriptor of a given name for tests, written to a file of its own and read as the plug-in manager
// reads one.
#include <fstream>
#include <string>

#include <wx/filename.h>

#include "render/model/plugin_items.h"

namespace projecttest {

inline peru::P<med::CPluginItem> namedTransition(const std::string& name)
{
    const wxString folder = wxFileName::CreateTempFileName("transition");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const std::string path = (folder + "/transition_" + name + ".xml").ToStdString();
    std::ofstream(path) << "<transitionfile><name text=\"" << name << "\"/><sequence src=\"" << name
                        << ".kseq\"/><icon-menu src=\"none.png\"/><params hide=\"false\"/></transitionfile>";
    peru::P<med::CPluginItem> item = peru::adoptPtr(new med::CAnimationItem);
    EXPECT_TRUE(item->load(path));
    return item;
}

} // namespace projecttest
