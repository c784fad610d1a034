#pragma once
// Producing a show into a file or onto a disc, apart from any window: the media-graph context, the graph builder
// the factory makes for the chosen format, the encoder records, the run of the encode and the removal of what a
// failed or cancelled production leaves. The window that asks for a production answers through IProduceHost;
// a production made by the same controller later starts from nothing of the one before.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/filename.h>
#include <wx/string.h>

#include "app/project/main_frame/produce_plan.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"
#include "render/encode/encoder.h"
#include "render/encode/graph_builder.h"
#include "render/encode/status_node.h"

struct nvx_context;
namespace brm::discmenuxml {
class CContent;
}

namespace med {

// The file URI of a path the user chose or the program made, for the engine and the system.
peru::P<peru::IURI> productionUri(const wxString& path);

// The status of producing one file, shown from before the graphs are built until it is destroyed.
class IProduceStatus
{
public:
    virtual ~IProduceStatus() = default;
    // The listener the encode reports its position and pictures to; duration: the show's length in seconds.
    virtual peru::P<kestrel::nvxstatus::IProcessListener> createListener(bool twoPass, double duration) = 0;
    // Runs the encode to its end; true when the file was made. The controller removes the files of a run that
    // did not succeed, whatever the status did with them.
    virtual bool run(const peru::P<mge::IGraphBuilder>& builder, const peru::P<mge::IEncoder>& encoder,
                     const peru::P<peru::IURI>& target, std::int64_t estimatedSize, bool twoPass, bool upload) = 0;
    // Where the upload put the file; empty without one.
    virtual wxString getUploadedAddress() = 0;
};

// What a production asks of the window it runs for.
class IProduceHost
{
public:
    // Loads one plug-in module into the production's media-graph context; a failure shows when the builder is
    // made.
    virtual void loadProduceModule(nvx_context* context, const std::string& name) = 0;
    // Opens the status of a file production.
    virtual std::unique_ptr<IProduceStatus> openProduceStatus() = 0;
    // Tells the user that the player the WMV encoder stands for is missing or older than version 9.
    virtual void showOldPlayerNotice() = 0;
    // Hands the disc content to the burn run; its answer.
    virtual bool burnDisc(int drive, double speed, const peru::P<brm::discmenuxml::CContent>& content,
                          const wxString& label, bool bluray) = 0;

protected:
    ~IProduceHost() = default;
};

// The program's side of a production, read when it starts.
struct ProduceEnvironment
{
    // The video and the audio render description of the show, written from it before the production starts.
    wxString videoDescription;
    wxString audioDescription;
    // The passes' temporary files go here.
    wxFileName workFolder;
    wxFileName filterFolder;
    wxFileName animationsFolder;
    // The show's length in seconds, for the progress.
    double showLength = 0.0;
    // Whether the disc's pictures are 16:9.
    bool wide = true;
    // Each may be empty.
    std::function<void(const wxString&)> log;
    // A new folder for one disc production; it goes with all it holds when the production ends.
    std::function<wxFileName()> makeDiscFolder;
    // Keeps the disc label and the menu choice for the next production.
    std::function<void(const wxString& label, bool addMenu)> rememberDiscChoice;
};

struct ProduceFileResult
{
    bool succeeded = false;
    wxString uploadedAddress;
};

class CProduceController
{
public:
    CProduceController(IProduceHost& host, ProduceEnvironment environment);

    // Produces the file the wizard chose. A production that fails or is cancelled leaves neither the file nor
    // the passes' files behind. Raises med::CError code 2 when the choice names no format or no builder is
    // made, and the builders' errors.
    ProduceFileResult produceFile(const ProduceChoice& choice);
    // Makes the disc content of the show, with a menu when chosen, and hands it to the burn run. The
    // production's own folder goes on every path.
    void produceDisc(const ProduceChoice& choice);

private:
    void log(const wxString& line) const;

    IProduceHost& m_host;
    ProduceEnvironment m_environment;
};

} // namespace med
