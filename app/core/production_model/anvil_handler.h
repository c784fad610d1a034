#pragma once
// The program's face to disc writing: burner drives, texts of the writing component, the state of the
// disc in a drive, write speeds and the write operations. The program ships no disc writer, so the one
// implementation is a null object that reports no drives and no disc and fails every operation.
#include <cstdint>

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med {

// The disc state of a drive in which a usable (empty) disc lies.
constexpr std::int32_t kAnvilDiscUsable = 2;

// A drive is named by its index in getDriveNames.
struct IAnvilHandler : virtual peru::IBase
{
    virtual wxArrayString getDriveNames() = 0;
    virtual void openDrive(std::int32_t drive) = 0;
    virtual void closeDrive(std::int32_t drive) = 0;
    // Name and version of the writing component, for the start-up log and problem reports.
    virtual wxString getComponentText() = 0;
    virtual wxString getComponentStatusText() = 0;
    virtual std::int32_t getDvdDiscState(std::int32_t drive) = 0;
    virtual std::int32_t getBluRayDiscState(std::int32_t drive) = 0;
    virtual bool isDriveReady(std::int32_t drive) = 0;
    virtual bool canWriteDvd(std::int32_t drive) = 0;
    virtual bool canWriteBluRay(std::int32_t drive) = 0;
    virtual bool isDiscErasable(std::int32_t drive) = 0;
    // Bytes that fit on the disc in the drive.
    virtual std::int64_t getDiscCapacity(std::int32_t drive) = 0;
    virtual std::int32_t getDiscSessionCount(std::int32_t drive) = 0;
    // Speed factors the drive offers for the disc it holds.
    virtual wxArrayDouble getWriteSpeeds(std::int32_t drive) = 0;
    virtual bool eraseDisc(std::int32_t drive, bool quick, double speed, bool eject) = 0;
    virtual bool writeDvd(std::int32_t drive, const wxString& sourceFolder, const wxString& volumeLabel, double speed,
                          bool finalize, bool eject) = 0;
    virtual bool writeBluRay(std::int32_t drive, const wxString& sourceFolder, const wxString& volumeLabel,
                             double speed, bool finalize, bool eject) = 0;
};

class CAnvilDummyHandler : public IAnvilHandler, public peru::CObject
{
public:
    static peru::P<IAnvilHandler> create();

    wxArrayString getDriveNames() override { return {}; }
    void openDrive(std::int32_t) override {}
    void closeDrive(std::int32_t) override {}
    wxString getComponentText() override { return {}; }
    wxString getComponentStatusText() override { return {}; }
    std::int32_t getDvdDiscState(std::int32_t) override { return 0; }
    std::int32_t getBluRayDiscState(std::int32_t) override { return 0; }
    bool isDriveReady(std::int32_t) override { return false; }
    bool canWriteDvd(std::int32_t) override { return false; }
    bool canWriteBluRay(std::int32_t) override { return false; }
    bool isDiscErasable(std::int32_t) override { return false; }
    std::int64_t getDiscCapacity(std::int32_t) override { return 0; }
    std::int32_t getDiscSessionCount(std::int32_t) override { return 0; }
    wxArrayDouble getWriteSpeeds(std::int32_t) override { return {}; }
    bool eraseDisc(std::int32_t, bool, double, bool) override { return false; }
    bool writeDvd(std::int32_t, const wxString&, const wxString&, double, bool, bool) override { return false; }
    bool writeBluRay(std::int32_t, const wxString&, const wxString&, double, bool, bool) override { return false; }

private:
    CAnvilDummyHandler() = default;
};

} // namespace med
