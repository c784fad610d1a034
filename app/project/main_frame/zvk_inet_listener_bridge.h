#pragma once
// Lets the online-services library ask the main window to close the program.
#include "app/core/online/zvk_inet_manager.h"
#include "framework/core/object/object.h"

namespace med {

class CSlideshowMovieEditorFrame;

class CSlideshowMovieEditorFrameZvkInetListenerBridge : public peru::CObject,
                                                        public zvk_manager2::CZvkInetManager::IListener
{
public:
    explicit CSlideshowMovieEditorFrameZvkInetListenerBridge(CSlideshowMovieEditorFrame* frame);

    void onCloseApplication() override;

private:
    CSlideshowMovieEditorFrame* m_frame;
};

} // namespace med
